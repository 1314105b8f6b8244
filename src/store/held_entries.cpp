#include "store/held_entries.h"

#include <set>

#include "platform/book_file.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "store/book_log.h"
#include "store/old_entries.h"
#include "text/text.h"

namespace vellumo {
namespace {

// Takes, for each identity of the list, the first entry that has it, once.
class FirstOfEach {
 public:
  explicit FirstOfEach(const std::vector<std::string>& identities)
      : wanted_(identities.begin(), identities.end()) {}
  bool operator()(const Entry& entry) { return Take(entry.identity); }
  bool Take(const std::string& identity) {
    const auto at = wanted_.find(identity);
    if (at == wanted_.end()) return false;
    wanted_.erase(at);
    return true;
  }

 private:
  std::multiset<std::string> wanted_;
};

// The identities asked for that the entries taken do not account for.
std::vector<std::string> GoneOf(const std::vector<std::string>& asked,
                                const std::vector<Entry>& taken) {
  std::vector<std::string> identities;
  for (const Entry& entry : taken) identities.push_back(entry.identity);
  FirstOfEach found(identities);
  std::vector<std::string> gone;
  for (const std::string& identity : asked) {
    if (!found.Take(identity)) gone.push_back(identity);
  }
  return gone;
}

// The temporary files of a replacement of the file at the path (its name,
// a dot and six characters, as ReplaceFile makes them). The journal's name
// has that shape too ("Family.pending" + ".moving") and is never one.
void RemoveReplacementsOf(const BookPaths& paths, const std::string& path,
                          const std::vector<std::string>& names) {
  const std::string_view name = FileNameOf(path);
  for (const std::string& other : names) {
    if (other.size() == name.size() + 7 && other.compare(0, name.size(), name) == 0 &&
        other[name.size()] == '.' && paths.directory + other != paths.moving) {
      DeleteFile(paths.directory + other);
    }
  }
}

// What a killed run left of its replacements of the held entries' file
// (and, for a decision, of the journal): called with the file's exclusive
// lock held, under which every replacement of it is made, so none found is
// under way.
void RemoveLeftReplacements(const BookPaths& paths, bool journalToo) {
  std::vector<std::string> names;
  if (!ListDirectory(paths.directory, names)) return;
  RemoveReplacementsOf(paths, paths.pending, names);
  if (journalToo) RemoveReplacementsOf(paths, paths.moving, names);
}

bool IsOldHeldFile(std::string_view bytes) { return !bytes.empty() && bytes[0] != kHeldMagic[0]; }

// The entries of a held entries' file. wholeEnd gets the end of its last
// whole frame (a partial one may follow). A file of the old format (left by
// a conversion killed before it came to this file) reads as its records.
std::vector<Entry> EntriesOfHeldFile(std::string_view bytes, long long& wholeEnd) {
  std::vector<Entry> entries;
  if (IsOldHeldFile(bytes)) {
    std::size_t at = 0;
    for (; at + kRecordSize <= bytes.size(); at += kRecordSize) {
      EntryRecord record;
      bytes.copy(RecordBytes(record), kRecordSize, at);
      if (!IsEmptyRecord(record)) {
        entries.push_back(EntryOfRecord(record, static_cast<int>(entries.size()) + 1));
      }
    }
    wholeEnd = static_cast<long long>(at);
    return entries;
  }
  std::size_t at = std::min(bytes.size(), kLogHeaderSize);
  wholeEnd = static_cast<long long>(at);
  Frame frame;
  for (FrameCheck check; at < bytes.size() &&
                         (check = ReadFrame(bytes.substr(at), frame)) != FrameCheck::kPartial;
       at += frame.size) {
    Entry entry;
    if (check == FrameCheck::kDamaged) continue;
    wholeEnd = static_cast<long long>(at + frame.size);
    if (frame.kind != kEntryFrame || !ReadEntryFrame(frame.payload, entry)) continue;
    entry.number = static_cast<int>(entries.size()) + 1;
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool ReadWhole(const BookFile& file, std::string& bytes) {
  const long long size = file.Size();
  return size >= 0 && file.ReadInto(0, static_cast<std::size_t>(size), bytes);
}

// Rewrites the held entries without those the pick takes (given to taken),
// under the file's exclusive lock. An old-format file is written in frames
// whatever is picked.
StoreStatus RewriteHeld(const BookPaths& paths, const BookOptions& options,
                        const EntryTest& pick, std::vector<Entry>* taken) {
  bool busy = false;
  const BookFile file = OpenLockedBookFile(paths.pending, BookFile::Mode::kUpdate,
                                           BookFile::Lock::kExclusive,
                                           options.lockWaitMilliseconds, busy);
  if (file.state() == BookFile::State::kMissing) return StoreStatus::kDone;
  if (!file.open()) return busy ? StoreStatus::kBusy : StoreStatus::kUnreadable;
  std::string bytes;
  if (!ReadWhole(file, bytes)) return StoreStatus::kUnreadable;
  long long wholeEnd = 0;
  std::vector<Entry> kept;
  bool changed = IsOldHeldFile(bytes);
  for (Entry& entry : EntriesOfHeldFile(bytes, wholeEnd)) {
    if (!pick(entry)) {
      kept.push_back(std::move(entry));
      continue;
    }
    changed = true;
    if (taken != nullptr) taken->push_back(std::move(entry));
  }
  if (!changed) return StoreStatus::kDone;
  if (wholeEnd < static_cast<long long>(bytes.size())) {
    const StoreStatus aside = SetTailAside(file, wholeEnd, static_cast<long long>(bytes.size()),
                                           paths.torn);
    if (aside != StoreStatus::kDone) return aside;
  }
  return WriteHeldFile(paths.pending, kept);
}

// The journal: the log's generation and end before the append, then the
// identities, a line each.
std::string JournalText(const BookPaths& paths, const std::vector<Entry>& moving) {
  const BookFile log(paths.log, BookFile::Mode::kRead);
  std::string header;
  std::string generation;
  long long end = 0;
  if (log.open() && log.ReadInto(0, kLogHeaderSize, header) &&
      ReadLogHeader(header, kLogMagic, generation)) {
    end = log.Size();
  }
  std::string text = GenerationText(generation) + " " + std::to_string(end) + "\n";
  for (const Entry& entry : moving) text += entry.identity + "\n";
  return text;
}

// Which of the identities the log holds in an entry frame from the offset on
// (from its start when it is of another generation than the journal's).
StoreStatus IdentitiesInLog(const BookPaths& paths, const BookOptions& options,
                            std::string_view generation, long long from,
                            const std::set<std::string>& wanted, std::set<std::string>& found) {
  BookLog reader;
  const StoreStatus opened = reader.OpenForReading(paths, options.lockWaitMilliseconds);
  if (opened != StoreStatus::kDone || reader.empty()) return opened;
  const bool same = GenerationText(reader.generation()) == generation;
  const long long start =
      same ? std::clamp(from, static_cast<long long>(kLogHeaderSize), reader.end())
           : static_cast<long long>(kLogHeaderSize);
  const FrameScan scan =
      ScanFrames(reader.logFile(), start, reader.end(), [&](const Frame& frame, long long) {
        FrameFacts facts;
        if (frame.kind == kEntryFrame && ReadFrameFacts(frame.payload, facts) &&
            wanted.count(std::string(facts.identity)) > 0) {
          found.insert(std::string(facts.identity));
        }
        return found.size() < wanted.size();
      });
  return scan.readFailed ? StoreStatus::kUnreadable : StoreStatus::kDone;
}

HeldDecided Decide(const BookPaths& paths, const BookOptions& options,
                   const std::function<void(HeldDecided&)>& decide) {
  HeldDecided decided;
  const ExclusiveFileLock lock(paths.lock, options.lockWaitMilliseconds);
  if (!lock.held()) {
    decided.status = StoreStatus::kBusy;
    return decided;
  }
  {
    // Decisions write the journal under the book's lock and the held
    // entries' file under its own lock too.
    bool busy = false;
    const BookFile held = OpenLockedBookFile(paths.pending, BookFile::Mode::kUpdate,
                                             BookFile::Lock::kExclusive,
                                             options.lockWaitMilliseconds, busy);
    if (held.open()) RemoveLeftReplacements(paths, true);
  }
  decided.status = FinishHeldMove(paths, options);
  if (decided.status == StoreStatus::kDone) decide(decided);
  return decided;
}

}  // namespace

StoreStatus WriteHeldFile(const std::string& path, const std::vector<Entry>& entries) {
  const std::string generation = NewGeneration();
  if (generation.empty()) return StoreStatus::kFailed;
  std::string bytes = LogHeader(kHeldMagic, generation);
  std::uint64_t place = 0;
  for (const Entry& entry : entries) {
    const std::string frame = EntryFrame(entry, ++place);
    if (frame.empty()) return StoreStatus::kFailed;
    bytes += frame;
  }
  return StatusOf(ReplaceFile(path, bytes));
}

HeldList ReadHeld(const BookPaths& paths, const BookOptions& options) {
  HeldList held;
  bool busy = false;
  const BookFile file = OpenLockedBookFile(paths.pending, BookFile::Mode::kRead,
                                           BookFile::Lock::kShared,
                                           options.lockWaitMilliseconds, busy);
  if (file.state() == BookFile::State::kMissing) return held;
  std::string bytes;
  if (!file.open() || !ReadWhole(file, bytes)) {
    held.status = busy ? StoreStatus::kBusy : StoreStatus::kUnreadable;
    return held;
  }
  long long wholeEnd = 0;
  held.entries = EntriesOfHeldFile(bytes, wholeEnd);
  return held;
}

HeldAdded HoldEntry(const BookPaths& paths, const BookOptions& options, Entry entry) {
  HeldAdded added;
  if (entry.identity.empty()) entry.identity = NewIdentity();
  bool busy = false;
  const BookFile file = OpenLockedBookFile(paths.pending, BookFile::Mode::kAppend,
                                           BookFile::Lock::kExclusive,
                                           options.lockWaitMilliseconds, busy);
  std::string bytes;
  if (!file.open() || !ReadWhole(file, bytes)) {
    added.status = busy ? StoreStatus::kBusy : StoreStatus::kUnreadable;
    return added;
  }
  RemoveLeftReplacements(paths, false);
  long long wholeEnd = 0;
  std::vector<Entry> held = EntriesOfHeldFile(bytes, wholeEnd);
  const long long size = static_cast<long long>(bytes.size());
  if (IsOldHeldFile(bytes) || size < static_cast<long long>(kLogHeaderSize)) {
    // A file to start (again), or one of the old format: written anew in
    // frames, with this entry, in one rename.
    if (size > wholeEnd) {
      added.status = SetTailAside(file, wholeEnd, size, paths.torn);
      added.setAsideBytes = added.status == StoreStatus::kDone ? size - wholeEnd : 0;
      if (added.status != StoreStatus::kDone) return added;
    }
    held.push_back(entry);
    added.status = WriteHeldFile(paths.pending, held);
  } else {
    if (wholeEnd < size) {
      added.status = SetTailAside(file, wholeEnd, size, paths.torn);
      if (added.status != StoreStatus::kDone) return added;
      added.setAsideBytes = size - wholeEnd;
    }
    const std::string frame = EntryFrame(entry, held.size() + 1);
    long long end = 0;
    added.status = frame.empty() ? StoreStatus::kFailed : StatusOf(file.Append(frame, end));
    if (added.status == StoreStatus::kDone && !file.Flush()) {
      static_cast<void>(file.Truncate(wholeEnd));
      added.status = StoreStatus::kFailed;
    }
    held.push_back(entry);
  }
  if (added.status != StoreStatus::kDone) return added;
  added.held = static_cast<int>(held.size());
  added.identity = entry.identity;
  return added;
}

StoreStatus FinishHeldMove(const BookPaths& paths, const BookOptions& options) {
  FileContent journal;
  const int read = ReadFileContent(paths.moving, journal);
  if (read == 0) return StoreStatus::kDone;
  if (read < 0) return StoreStatus::kUnreadable;
  std::string_view rest = journal.bytes;
  const std::size_t lineEnd = std::min(rest.find('\n'), rest.size());
  const std::string_view first = rest.substr(0, lineEnd);
  const std::size_t space = std::min(first.find(' '), first.size());
  const std::string generation(first.substr(0, space));
  const long long end = ParseLeadingInt(first.substr(space));
  rest.remove_prefix(std::min(lineEnd + 1, rest.size()));
  std::vector<std::string> identities;
  while (!rest.empty()) {
    const std::size_t stop = std::min(rest.find('\n'), rest.size());
    if (stop > 0) identities.emplace_back(rest.substr(0, stop));
    rest.remove_prefix(std::min(stop + 1, rest.size()));
  }
  const std::set<std::string> wanted(identities.begin(), identities.end());
  std::set<std::string> inBook;
  StoreStatus status = IdentitiesInLog(paths, options, generation, end, wanted, inBook);
  if (status != StoreStatus::kDone) return status;
  HeldList held = ReadHeld(paths, options);
  if (held.status != StoreStatus::kDone) return held.status;
  FirstOfEach stillToMove(identities);
  std::vector<Entry> missing;
  for (const Entry& entry : held.entries) {
    if (inBook.count(entry.identity) == 0 && stillToMove(entry)) missing.push_back(entry);
  }
  if (!missing.empty()) {
    status = AppendCurrent(paths, options, missing).status;
    if (status != StoreStatus::kDone) return status;
  }
  FirstOfEach moved(identities);
  status = RewriteHeld(paths, options, std::ref(moved), nullptr);
  if (status != StoreStatus::kDone) return status;
  DeleteFile(paths.moving);
  return FileExists(paths.moving) ? StoreStatus::kFailed : StoreStatus::kDone;
}

StoreStatus FinishInterruptedHeldMove(const BookPaths& paths, const BookOptions& options) {
  if (!FileExists(paths.moving)) return StoreStatus::kDone;
  return Decide(paths, options, [](HeldDecided&) {}).status;
}

HeldDecided ApproveHeld(const BookPaths& paths, const BookOptions& options,
                        const std::vector<std::string>& identities) {
  return Decide(paths, options, [&](HeldDecided& decided) {
    const HeldList held = ReadHeld(paths, options);
    if ((decided.status = held.status) != StoreStatus::kDone) return;
    FirstOfEach choose(identities);
    for (const Entry& entry : held.entries) {
      if (choose(entry)) decided.entries.push_back(entry);
    }
    decided.gone = GoneOf(identities, decided.entries);
    if (decided.entries.empty()) return;
    // 1. The journal, whole or not at all.
    decided.status = StatusOf(ReplaceFile(paths.moving, JournalText(paths, decided.entries)));
    if (decided.status != StoreStatus::kDone) {
      decided.entries.clear();
      return;
    }
    // 2. The approval. An append that failed wrote nothing (a write that
    // lands in part is cut off again), so there is nothing to finish.
    const EntriesAdded added = AppendCurrent(paths, options, decided.entries);
    decided.notes = added.notes;
    if ((decided.status = added.status) != StoreStatus::kDone) {
      DeleteFile(paths.moving);
      decided.entries.clear();
      return;
    }
    for (std::size_t n = 0; n < decided.entries.size(); ++n) {
      decided.entries[n].number = added.numbers[n];
    }
    decided.lastNumber = added.numbers.back();
    // 3 and 4. The entries are in the book from here on: should the held
    // entries' file not be written now, the journal stays and the next
    // decision finishes the move.
    std::vector<std::string> chosen;
    for (const Entry& entry : decided.entries) chosen.push_back(entry.identity);
    FirstOfEach moved(chosen);
    if (RewriteHeld(paths, options, std::ref(moved), nullptr) == StoreStatus::kDone) {
      DeleteFile(paths.moving);
    }
  });
}

HeldDecided RemoveHeldWhere(const BookPaths& paths, const BookOptions& options,
                            const EntryTest& test) {
  return Decide(paths, options, [&](HeldDecided& decided) {
    decided.status = RewriteHeld(paths, options, test, &decided.entries);
    if (decided.status != StoreStatus::kDone) decided.entries.clear();
  });
}

HeldDecided RejectHeld(const BookPaths& paths, const BookOptions& options,
                       const std::vector<std::string>& identities) {
  FirstOfEach pick(identities);
  HeldDecided decided = RemoveHeldWhere(paths, options, std::ref(pick));
  if (decided.status == StoreStatus::kDone) decided.gone = GoneOf(identities, decided.entries);
  return decided;
}

}  // namespace vellumo
