/*
 * Answers whether a signer has posted before by using a hash table file kept beside the entry log,
 * and keeps that file current. FindSigner turns an address and an e-mail into keys. LookUp checks
 * the log past the file's covered offset and then probes the file; when it gives -1, the index is
 * rebuilt under a writer and asked again. After an append, KeepSignersUp inserts the new entries'
 * keys in place, or rewrites the whole file through a temporary path and a rename when the file
 * could pass half full. An index that cannot be read or updated is deleted, so the next lookup
 * builds it again.
 */
#include "store/signers.h"

#include <algorithm>

#include "support/address_match.h"
#include "platform/directory.h"
#include "support/crypto.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::string_view kSignerMagic = "Vellumo signer 3";
constexpr std::size_t kSignerHeaderSize = 64;
constexpr std::size_t kCellSize = 8;
constexpr std::uint64_t kFewestCells = 1024;
// Cells read at a time while looking for a key: a half-full table rarely
// needs more than the first few.
constexpr std::uint64_t kCellsPerProbe = 16;
constexpr std::size_t kKeyDigestSize = 16;  // the shortest digest the library makes
constexpr std::string_view kAddressKeyTag = "a:";
constexpr std::string_view kEmailKeyTag = "e:";

struct SignerHeader {
  std::string generation;
  std::uint64_t covered = 0;
  std::uint64_t cells = 0;
  std::uint64_t used = 0;
};

// Lays out the 64 bytes: the magic and the generation NUL-padded to 32, then covered, cells and
// used at 32, 40 and 48, and zeros in the last 8.
std::string EncodeHeader(const SignerHeader& header) {
  std::string bytes(kSignerMagic);
  bytes.append(header.generation);
  bytes.resize(32, '\0');
  PutUint64(bytes, header.covered);
  PutUint64(bytes, header.cells);
  PutUint64(bytes, header.used);
  bytes.resize(kSignerHeaderSize, '\0');
  return bytes;
}

// The header of a signer file of the generation whose size agrees with it.
bool ReadHeader(const BookFile& file, std::string_view generation, SignerHeader& header) {
  std::string bytes;
  if (!file.open() || !file.ReadInto(0, kSignerHeaderSize, bytes) ||
      bytes.size() != kSignerHeaderSize || bytes.substr(0, kSignerMagic.size()) != kSignerMagic) {
    return false;
  }
  header.generation = bytes.substr(16, kGenerationSize);
  header.covered = GetUint64(std::string_view(bytes).substr(32));
  header.cells = GetUint64(std::string_view(bytes).substr(40));
  header.used = GetUint64(std::string_view(bytes).substr(48));
  // Refuses a header whose cell count is not a power of two of at least 1024, one that is over
  // half full, or one whose file is not 64 + cells x 8 bytes (16448 for 2048 cells). This keeps
  // every probe's mask and offset inside the file.
  const bool powerOfTwo = header.cells >= kFewestCells && (header.cells & (header.cells - 1)) == 0;
  return header.generation == generation && powerOfTwo && header.used * 2 <= header.cells &&
         file.Size() == static_cast<long long>(kSignerHeaderSize + header.cells * kCellSize);
}

std::uint64_t KeyOf(std::string_view tag, std::string_view text) {
  std::string keyed(tag);
  keyed.append(text);
  // The first 8 of the 16 digest bytes are the key; the tag keeps an address and an e-mail with
  // the same text apart.
  const std::uint64_t key = GetUint64(Digest(keyed, kKeyDigestSize));
  return key != 0 ? key : 1;  // 0 marks an empty cell
}

void AddKeysOf(const Entry& entry, std::vector<std::uint64_t>& keys) {
  const SignerKeys signer = KeysOfSigner(entry.address, entry.email);
  for (std::uint64_t key : {signer.address, signer.email}) {
    if (key != 0) keys.push_back(key);
  }
}

// The keys of every entry in [from, to) of the log.
bool KeysInLog(const BookFile& log, long long from, long long to,
               std::vector<std::uint64_t>& keys) {
  const FrameScan scan = ScanFrames(log, from, to, [&keys](const Frame& frame, long long) {
    Entry entry;
    if (frame.kind == kEntryFrame && ReadEntryFrame(frame.payload, entry)) AddKeysOf(entry, keys);
    return true;
  });
  return !scan.readFailed;
}

// Puts the key in the table of cells; false when it was there already.
bool InsertKey(std::vector<std::uint64_t>& cells, std::uint64_t key) {
  const std::uint64_t mask = cells.size() - 1;
  // Linear probing from the key's low bits, wrapping by the mask. The loop ends because
  // WriteSignerFile gives at least four cells per key, so an empty cell is always left.
  for (std::uint64_t at = key & mask;; at = (at + 1) & mask) {
    if (cells[at] == key) return false;
    if (cells[at] == 0) {
      cells[at] = key;
      return true;
    }
  }
}

// Looks for the key from its home cell on. 1: found; 0: not there, freeCell
// gets where it would go; -1: the file cannot be read.
int Probe(const BookFile& file, std::uint64_t cells, std::uint64_t key, std::uint64_t& freeCell) {
  std::uint64_t at = key & (cells - 1);
  std::string bytes;
  for (std::uint64_t looked = 0; looked < cells;) {
    // Reads at most 16 cells and never past the table's end: with 1024 cells and a home cell of
    // 1020, it reads 4 cells and then wraps to cell 0.
    const std::uint64_t count = std::min(kCellsPerProbe, cells - at);
    if (!file.ReadInto(static_cast<long long>(kSignerHeaderSize + at * kCellSize),
                       count * kCellSize, bytes) ||
        bytes.size() != count * kCellSize) {
      return -1;
    }
    for (std::uint64_t n = 0; n < count; ++n) {
      const std::uint64_t cell = GetUint64(std::string_view(bytes).substr(n * kCellSize));
      if (cell == key) return 1;
      if (cell == 0) {
        freeCell = at + n;
        return 0;
      }
    }
    looked += count;
    at = (at + count) & (cells - 1);
  }
  // Every cell was read without finding the key or an empty cell, which a valid half-full header
  // excludes, so this is reported as unreadable.
  return -1;
}

// Replaces the signer index with a new one of the keys, its own and more.
bool GrowSigners(const BookLog& writer, const SignerHeader& header,
                 std::vector<std::uint64_t> more) {
  std::vector<std::uint64_t> keys;
  // Rebuilt from the old table's keys plus the tail's, so no pass over the log is needed.
  // WriteSignerFile then gets the empty range [end, end) and sets covered to the log's end.
  if (!ReadSignerKeys(writer.paths().signers, writer.generation(), keys)) return false;
  keys.insert(keys.end(), more.begin(), more.end());
  const BookFile& log = writer.logFile();
  return WriteSignerFile(writer.paths().signersTemporary, header.generation, std::move(keys), log,
                         writer.end(), writer.end()) &&
         RenameFile(writer.paths().signersTemporary, writer.paths().signers);
}

bool BuildSigners(const BookLog& writer) {
  // Built from the whole log after its header, written under the temporary name and renamed into
  // place only after a complete write.
  return WriteSignerFile(writer.paths().signersTemporary, writer.generation(), {},
                         writer.logFile(), kLogHeaderSize, writer.end()) &&
         RenameFile(writer.paths().signersTemporary, writer.paths().signers);
}

// 1: one of the keys is in the signer index (or in the log past it); 0:
// none is; -1: the index cannot be used and must be made again.
int LookUp(const BookLog& reader, const SignerKeys& wanted) {
  const BookFile file(reader.paths().signers, BookFile::Mode::kRead);
  SignerHeader header;
  // A header of another generation, one past the log's end, or one more than kReaderTailLimit
  // bytes behind it leads to a rebuild, which bounds how much log a reader scans.
  if (!ReadHeader(file, reader.generation(), header) ||
      header.covered > static_cast<std::uint64_t>(reader.end()) ||
      reader.end() - static_cast<long long>(header.covered) > kReaderTailLimit) {
    return -1;
  }
  std::vector<std::uint64_t> tail;
  if (!KeysInLog(reader.logFile(), static_cast<long long>(header.covered), reader.end(), tail)) {
    return -1;
  }
  // Tail keys are checked first, in memory. A key found in neither place moves on to the next key,
  // while a read failure returns -1 at once.
  for (std::uint64_t key : {wanted.address, wanted.email}) {
    if (key == 0) continue;
    if (std::find(tail.begin(), tail.end(), key) != tail.end()) return 1;
    std::uint64_t freeCell = 0;
    const int found = Probe(file, header.cells, key, freeCell);
    if (found != 0) return found;
  }
  return 0;
}

}  // namespace

SignerKeys KeysOfSigner(std::string_view address, std::string_view email) {
  SignerKeys keys;
  const std::string_view trimmedAddress = Trim(address);
  const std::string foldedEmail = ToLowerText(Trim(email));
  // An IPv6 address is keyed by its /64 text, so all host addresses in one /64 give one key; the
  // e-mail is trimmed and lower-cased first.
  if (!trimmedAddress.empty()) {
    keys.address = KeyOf(kAddressKeyTag, BannedAddressText(trimmedAddress));
  }
  if (!foldedEmail.empty()) keys.email = KeyOf(kEmailKeyTag, foldedEmail);
  return keys;
}

bool ReadSignerKeys(const std::string& path, std::string_view generation,
                    std::vector<std::uint64_t>& keys) {
  const BookFile file(path, BookFile::Mode::kRead);
  SignerHeader header;
  std::string bytes;
  if (!ReadHeader(file, generation, header) ||
      !file.ReadInto(kSignerHeaderSize, header.cells * kCellSize, bytes) ||
      bytes.size() != header.cells * kCellSize) {
    return false;
  }
  for (std::uint64_t n = 0; n < header.cells; ++n) {
    const std::uint64_t cell = GetUint64(std::string_view(bytes).substr(n * kCellSize));
    if (cell != 0) keys.push_back(cell);
  }
  return true;
}

bool WriteSignerFile(const std::string& path, std::string_view generation,
                     std::vector<std::uint64_t> keys, const BookFile& log, long long from,
                     long long to) {
  // KeysInLog appends, so the keys the caller carries in stay ahead of the log's.
  if (from < to && !KeysInLog(log, from, to, keys)) return false;
  std::uint64_t cells = kFewestCells;
  while (cells < keys.size() * 4) cells *= 2;
  std::vector<std::uint64_t> table(cells, 0);
  SignerHeader header;
  header.generation = std::string(generation);
  header.covered = static_cast<std::uint64_t>(to);
  header.cells = cells;
  // Repeated keys, such as one address across many entries, take one cell and are counted once.
  for (std::uint64_t key : keys) header.used += InsertKey(table, key) ? 1 : 0;
  std::string bytes = EncodeHeader(header);
  bytes.reserve(kSignerHeaderSize + cells * kCellSize);
  for (std::uint64_t cell : table) PutUint64(bytes, cell);
  const BookFile file(path, BookFile::Mode::kFresh);
  const bool written = file.open() && file.WriteAt(0, bytes) == WriteFailure::kNone && file.Flush();
  // The partial file is deleted, so no half-written index stays at the path.
  if (!written) DeleteFile(path);
  return written;
}

void KeepSignersUp(const BookLog& writer) {
  const std::string& path = writer.paths().signers;
  const BookFile file(path, BookFile::Mode::kUpdate);
  // A book whose rules never ask has no index, and its appends leave it that way.
  if (file.state() == BookFile::State::kMissing) return;
  SignerHeader header;
  std::vector<std::uint64_t> keys;
  const bool usable = ReadHeader(file, writer.generation(), header) &&
                      header.covered <= static_cast<std::uint64_t>(writer.end());
  if (usable && header.covered == static_cast<std::uint64_t>(writer.end())) return;
  if (!usable ||
      !KeysInLog(writer.logFile(), static_cast<long long>(header.covered), writer.end(), keys)) {
    DeleteFile(path);  // made again when it is next asked
    return;
  }
  // Grows when the new keys could pass half full, counting each as new even if already present:
  // 500 used plus 30 new gives 1060, which is more than 1024 cells.
  if ((header.used + keys.size()) * 2 > header.cells) {
    if (!GrowSigners(writer, header, keys)) DeleteFile(path);
    return;
  }
  for (std::uint64_t key : keys) {
    std::uint64_t freeCell = 0;
    // A key repeated within the tail is found on its second probe, after the first wrote it, so it
    // is not counted twice.
    const int found = Probe(file, header.cells, key, freeCell);
    if (found < 0) {
      DeleteFile(path);
      return;
    }
    if (found == 1) continue;
    std::string cell;
    PutUint64(cell, key);
    if (file.WriteAt(static_cast<long long>(kSignerHeaderSize + freeCell * kCellSize), cell) !=
        WriteFailure::kNone) {
      DeleteFile(path);
      return;
    }
    ++header.used;
  }
  // The header is written last, so covered moves past the tail only after all of the tail's keys
  // are written.
  header.covered = static_cast<std::uint64_t>(writer.end());
  if (file.WriteAt(0, EncodeHeader(header)) != WriteFailure::kNone) DeleteFile(path);
}

SignerFound FindSigner(const BookPaths& paths, const BookOptions& options,
                       std::string_view address, std::string_view email) {
  SignerFound result;
  const SignerKeys keys = KeysOfSigner(address, email);
  if (keys.address == 0 && keys.email == 0) return result;
  // The second pass reads the index just rebuilt; if it also gives -1, the result is kUnreadable.
  for (int attempt = 0; attempt < 2; ++attempt) {
    BookLog reader;
    result.status = reader.OpenForReading(paths, options.lockWaitMilliseconds);
    if (result.status != StoreStatus::kDone || reader.empty()) return result;
    const int found = LookUp(reader, keys);
    if (found >= 0) {
      result.known = found == 1;
      return result;
    }
    reader.Close();
    BookLog writer;
    result.status = writer.OpenForWriting(paths, options.lockWaitMilliseconds);
    if (result.status != StoreStatus::kDone) return result;
    if (!BuildSigners(writer)) {
      result.status = StoreStatus::kFailed;
      return result;
    }
  }
  result.status = StoreStatus::kUnreadable;
  return result;
}

}  // namespace vellumo
