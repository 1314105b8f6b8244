#include "access/block_index.h"

#include <algorithm>
#include <charconv>

#include "support/address_match.h"
#include "text/split.h"
#include "text/text.h"

namespace vellumo {
namespace {

// The file: a header line of kHeaderSize bytes, the records of kRecordSize
// bytes each in key order, then the side list, a line each. Fixed sizes let
// a lookup reach record i by one read at kHeaderSize + i x kRecordSize.
//   header: "VellumoBlockIndex 1 <device> <inode> <size> <modified ns>
//            <changed ns> <damaged 0 or 1> <records> <earliest ban or ->",
//            padded with spaces
//   record: the key padded with spaces to kKeyWidth, a space, when the ban
//           began (seconds) or "-", padded with spaces
constexpr std::string_view kMagic = "VellumoBlockIndex";
constexpr std::string_view kFormatVersion = "1";
constexpr std::size_t kHeaderFields = 10;
constexpr std::size_t kHeaderSize = 192;
constexpr std::size_t kRecordSize = 64;
constexpr std::size_t kKeyWidth = 40;
constexpr std::string_view kLasting = "-";
constexpr std::string_view kLockSuffix = ".lock";

constexpr char kIpv4KeyMark = '4';
constexpr char kIpv6KeyMark = '6';
constexpr int kHostPrefix = 128;
constexpr int kSubnetPrefix = 64;
constexpr std::size_t kIpv4Parts = 4;
constexpr std::size_t kMaxOctetDigits = 3;
constexpr std::string_view kHex = "0123456789abcdef";
constexpr TimeValue kSecondsPerDay = 86400;

// An IPv4 entry that lists exactly its own text (with WildcardIPBlock) or
// the texts it begins with (without): four parts of one to three digits.
bool IsPlainIpv4(std::string_view text) {
  const std::vector<std::string_view> parts = SplitAtAny(text, ".");
  if (parts.size() != kIpv4Parts || std::count(text.begin(), text.end(), '.') != 3 ||
      text.front() == '.' || text.back() == '.') {
    return false;
  }
  return std::all_of(parts.begin(), parts.end(), [](std::string_view part) {
    return part.size() <= kMaxOctetDigits && std::all_of(part.begin(), part.end(), IsDigitAscii);
  });
}

std::string Ipv6Key(Ipv6Bytes network, int length) {
  for (std::size_t at = static_cast<std::size_t>(length / 8); at < network.size(); ++at) {
    network[at] = 0;
  }
  std::string key(1, kIpv6KeyMark);
  for (std::uint8_t byte : network) {
    key += kHex[byte >> 4];
    key += kHex[byte & 0xF];
  }
  return key + (length == kHostPrefix ? "/128" : "/064");
}

template <class Number>
bool ReadNumber(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::optional<TimeValue> ReadBanTime(std::string_view text, bool& valid) {
  TimeValue time = 0;
  valid = text == kLasting || ReadNumber(text, time);
  if (!valid || text == kLasting) return std::nullopt;
  return time;
}

std::string BanTimeText(const std::optional<TimeValue>& time) {
  return time ? std::to_string(*time) : std::string(kLasting);
}

std::string Padded(std::string text, std::size_t width) {
  text.resize(std::max(width - 1, text.size()), ' ');
  return text + "\n";
}

struct IndexHeader {
  FileStamp listStamp;
  bool damaged = false;
  std::size_t records = 0;
  std::optional<TimeValue> earliestBan;
};

std::optional<IndexHeader> ParseHeader(std::string_view bytes) {
  if (bytes.size() != kHeaderSize || bytes.back() != '\n') return std::nullopt;
  const std::vector<std::string_view> fields = SplitAtAny(bytes, " \n");
  if (fields.size() != kHeaderFields || fields[0] != kMagic || fields[1] != kFormatVersion) {
    return std::nullopt;
  }
  IndexHeader header;
  FileStamp& stamp = header.listStamp;
  int damaged = 0;
  bool earliestValid = false;
  header.earliestBan = ReadBanTime(fields[9], earliestValid);
  const bool read = ReadNumber(fields[2], stamp.device) && ReadNumber(fields[3], stamp.inode) &&
                    ReadNumber(fields[4], stamp.size) &&
                    ReadNumber(fields[5], stamp.modifiedNanoseconds) &&
                    ReadNumber(fields[6], stamp.changedNanoseconds) &&
                    ReadNumber(fields[7], damaged) && ReadNumber(fields[8], header.records) &&
                    earliestValid;
  if (!read) return std::nullopt;
  header.damaged = damaged != 0;
  return header;
}

std::optional<IndexedBan> ParseRecord(std::string_view bytes) {
  if (bytes.size() != kRecordSize || bytes.back() != '\n') return std::nullopt;
  const std::vector<std::string_view> fields = SplitAtAny(bytes, " \n");
  if (fields.size() != 2) return std::nullopt;
  bool valid = false;
  IndexedBan ban{std::string(fields[0]), ReadBanTime(fields[1], valid)};
  if (!valid) return std::nullopt;
  return ban;
}

// Gathers the index line by line, so that a list of any length is never
// held in memory whole: only its keys and its side list are.
class IndexBuilder {
 public:
  void Add(std::string_view line) {
    const std::optional<std::string_view> entry = BlockListEntry(line);
    const std::optional<TimeValue> start = ProgramBanStart(line);
    if (start) index_.earliestBan = std::min(*start, index_.earliestBan.value_or(*start));
    if (!entry) return;
    if (std::optional<std::string> key = IndexKeyOf(*entry)) {
      index_.bans.push_back(IndexedBan{std::move(*key), start});
    } else {
      index_.others.emplace_back(line);
    }
  }

  // Lines of one key become one record: it never expires when one of them
  // does not, and it began with the latest of them otherwise.
  BlockIndex Finish(bool damaged) {
    std::vector<IndexedBan>& bans = index_.bans;
    std::sort(bans.begin(), bans.end(),
              [](const IndexedBan& a, const IndexedBan& b) { return a.key < b.key; });
    std::vector<IndexedBan> merged;
    for (IndexedBan& ban : bans) {
      if (merged.empty() || merged.back().key != ban.key) {
        merged.push_back(std::move(ban));
        continue;
      }
      std::optional<TimeValue>& kept = merged.back().bannedAt;
      kept = kept && ban.bannedAt ? std::max(*kept, *ban.bannedAt) : std::optional<TimeValue>();
    }
    bans = std::move(merged);
    index_.damaged = damaged;
    return std::move(index_);
  }

 private:
  BlockIndex index_;
};

// The first record whose key is not below the key; count when there is
// none (or a record cannot be read).
std::size_t LowerBound(const IndexedBans& bans, std::string_view key) {
  std::size_t low = 0;
  std::size_t high = bans.count;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const std::optional<IndexedBan> ban = bans.at(middle);
    if (!ban) return bans.count;
    if (ban->key < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

IndexedBans InMemory(const std::vector<IndexedBan>& bans) {
  return IndexedBans{bans.size(), [&bans](std::size_t i) -> std::optional<IndexedBan> {
                       if (i >= bans.size()) return std::nullopt;
                       return bans[i];
                     }};
}

// The side list's lines, each ended by a line feed.
std::vector<std::string> SideLines(std::string_view bytes) {
  std::vector<std::string> lines;
  for (std::string_view line : SplitAtAny(bytes, "\n")) lines.emplace_back(line);
  return lines;
}

// The answer from the index file, when it is the index of the list as it
// is now.
std::optional<BlockListAnswer> AnswerFromFile(const std::string& indexPath,
                                              const FileStamp& listStamp,
                                              const RequestToList& request, const BanClock& clock) {
  const FileReader reader(indexPath);
  std::string bytes;
  if (!reader.opened() || !reader.ReadAt(0, kHeaderSize, bytes)) return std::nullopt;
  const std::optional<IndexHeader> header = ParseHeader(bytes);
  if (!header || header->listStamp != listStamp) return std::nullopt;
  const long long recordsEnd =
      static_cast<long long>(kHeaderSize + header->records * kRecordSize);
  if (recordsEnd > reader.size()) return std::nullopt;
  const IndexedBans bans{header->records, [&reader](std::size_t i) -> std::optional<IndexedBan> {
                           std::string record;
                           const long long at = static_cast<long long>(kHeaderSize + i * kRecordSize);
                           if (!reader.ReadAt(at, kRecordSize, record)) return std::nullopt;
                           return ParseRecord(record);
                         }};
  std::string side;
  if (!reader.ReadAt(recordsEnd, static_cast<std::size_t>(reader.size() - recordsEnd), side)) {
    return std::nullopt;
  }
  return LookUpIndex(bans, SideLines(side), header->damaged, request, clock);
}

// The list read line by line into its index. The stamp is taken before the
// list is read: should the list change meanwhile, its new stamp differs and
// the next request makes the index again.
BlockIndex IndexList(const std::string& listPath) {
  IndexBuilder builder;
  const bool damaged = ForEachListLine(listPath, [&builder](std::string_view line) {
    builder.Add(line);
    return false;
  });
  return builder.Finish(damaged);
}

// Puts the index in place. It names banned addresses: it is made for this
// user alone, as the ledgers are, and the replacement keeps that.
void WriteIndex(const std::string& indexPath, const BlockIndex& index, const FileStamp& listStamp) {
  if (!FileExists(indexPath)) CreateFileOnce(indexPath, "");
  // An index lost in a power cut is made again by the next request.
  ReplaceFile(indexPath, BlockIndexBytes(index, listStamp), Durability::kWriteBack);
}

}  // namespace

// A client text that no web server passes (an IPv4 text with spaces, say)
// may be listed by a plain entry that is not its own text: such a client is
// checked against the list itself.
bool IndexCanLookUp(std::string_view address) {
  const ClientForms forms = FormsOf(address);
  return !forms.ipv4 || IsPlainIpv4(*forms.ipv4);
}

std::optional<std::string> IndexKeyOf(std::string_view entry) {
  if (entry.find(':') != std::string_view::npos) {
    const std::optional<Ipv6Prefix> prefix = ParseIpv6Prefix(entry);
    if (!prefix || (prefix->length != kHostPrefix && prefix->length != kSubnetPrefix)) {
      return std::nullopt;
    }
    return Ipv6Key(prefix->network, prefix->length);
  }
  if (entry.size() > kKeyWidth - 1 || !IsPlainIpv4(entry)) return std::nullopt;
  return std::string(1, kIpv4KeyMark) + std::string(entry);
}

BlockIndex IndexListLines(const std::vector<std::string>& lines, bool damaged) {
  IndexBuilder builder;
  for (const std::string& line : lines) builder.Add(line);
  return builder.Finish(damaged);
}

// A mapped form is an IPv4 address: only an exact mapped entry lists it, as
// MatchBlockEntry has it, and never a /64.
IndexProbes ProbesOf(std::string_view address, bool wildcard) {
  IndexProbes probes;
  const ClientForms forms = FormsOf(address);
  if (forms.ipv4) {
    const std::string key = std::string(1, kIpv4KeyMark) + *forms.ipv4;
    if (wildcard) {
      probes.exact.push_back(key);
    } else {
      probes.beginning = key;
    }
  }
  for (const Ipv6Bytes& form : forms.ipv6) {
    probes.exact.push_back(Ipv6Key(form, kHostPrefix));
    if (!IsMappedIpv6(form)) probes.exact.push_back(Ipv6Key(form, kSubnetPrefix));
  }
  return probes;
}

BlockListAnswer LookUpIndex(const IndexedBans& bans, const std::vector<std::string>& others,
                            bool damaged, const RequestToList& request, const BanClock& clock) {
  BlockListTally tally(clock);
  const IndexProbes probes = ProbesOf(request.address, request.wildcard);
  for (const std::string& key : probes.exact) {
    const std::size_t at = LowerBound(bans, key);
    const std::optional<IndexedBan> found = at < bans.count ? bans.at(at) : std::nullopt;
    if (found && found->key == key && tally.Count(found->bannedAt)) return tally.Answer(damaged);
  }
  if (probes.beginning) {
    const std::string& start = *probes.beginning;
    for (std::size_t i = LowerBound(bans, start); i < bans.count; ++i) {
      const std::optional<IndexedBan> found = bans.at(i);
      if (!found || found->key.compare(0, start.size(), start) != 0) break;
      if (tally.Count(found->bannedAt)) return tally.Answer(damaged);
    }
  }
  for (const std::string& line : others) {
    if (ListsRequest(line, request) && tally.Count(ProgramBanStart(line))) break;
  }
  return tally.Answer(damaged);
}

std::string BlockIndexBytes(const BlockIndex& index, const FileStamp& listStamp) {
  std::string header = std::string(kMagic) + " " + std::string(kFormatVersion);
  for (const std::string& field :
       {std::to_string(listStamp.device), std::to_string(listStamp.inode),
        std::to_string(listStamp.size), std::to_string(listStamp.modifiedNanoseconds),
        std::to_string(listStamp.changedNanoseconds), std::string(index.damaged ? "1" : "0"),
        std::to_string(index.bans.size()), BanTimeText(index.earliestBan)}) {
    header += " " + field;
  }
  std::string bytes = Padded(header, kHeaderSize);
  bytes.reserve(kHeaderSize + index.bans.size() * kRecordSize);
  for (const IndexedBan& ban : index.bans) {
    const std::size_t start = bytes.size();
    bytes += ban.key;
    bytes.resize(start + kKeyWidth, ' ');
    bytes += ' ';
    bytes += BanTimeText(ban.bannedAt);
    bytes.resize(start + kRecordSize - 1, ' ');
    bytes += '\n';
  }
  for (const std::string& line : index.others) bytes += line + "\n";
  return bytes;
}

std::optional<StampedIndex> ReadBlockIndexBytes(std::string_view bytes) {
  const std::optional<IndexHeader> header = ParseHeader(bytes.substr(0, kHeaderSize));
  if (!header) return std::nullopt;
  const std::size_t recordsEnd = kHeaderSize + header->records * kRecordSize;
  if (recordsEnd > bytes.size()) return std::nullopt;
  StampedIndex stamped{header->listStamp, BlockIndex()};
  BlockIndex& index = stamped.index;
  for (std::size_t i = 0; i < header->records; ++i) {
    std::optional<IndexedBan> ban = ParseRecord(bytes.substr(kHeaderSize + i * kRecordSize, kRecordSize));
    if (!ban) return std::nullopt;
    index.bans.push_back(std::move(*ban));
  }
  index.others = SideLines(bytes.substr(recordsEnd));
  index.damaged = header->damaged;
  index.earliestBan = header->earliestBan;
  return stamped;
}

// A request that finds the index out of date waits for the lock and looks
// again: another request may have made it meanwhile.
std::optional<BlockListAnswer> LookUpInIndex(const std::string& listPath,
                                             const RequestToList& request, const BanClock& clock) {
  FileStamp stamp;
  if (!StampFile(listPath, stamp)) return BlockListAnswer();
  if (!IndexCanLookUp(request.address)) return std::nullopt;
  const std::string indexPath = listPath + std::string(kBlockIndexSuffix);
  if (std::optional<BlockListAnswer> answer = AnswerFromFile(indexPath, stamp, request, clock)) {
    return answer;
  }
  const ExclusiveFileLock lock(indexPath + std::string(kLockSuffix));
  if (!lock.held() || !StampFile(listPath, stamp)) return std::nullopt;
  if (std::optional<BlockListAnswer> answer = AnswerFromFile(indexPath, stamp, request, clock)) {
    return answer;
  }
  const BlockIndex index = IndexList(listPath);
  WriteIndex(indexPath, index, stamp);
  return LookUpIndex(InMemory(index.bans), index.others, index.damaged, request, clock);
}

std::optional<bool> IndexHoldsEndedBans(const std::string& listPath, const BanClock& clock) {
  FileStamp stamp;
  if (clock.banDays <= 0 || !StampFile(listPath, stamp)) return std::nullopt;
  const FileReader reader(listPath + std::string(kBlockIndexSuffix));
  std::string bytes;
  if (!reader.opened() || !reader.ReadAt(0, kHeaderSize, bytes)) return std::nullopt;
  const std::optional<IndexHeader> header = ParseHeader(bytes);
  if (!header || header->listStamp != stamp) return std::nullopt;
  return header->earliestBan &&
         *header->earliestBan + static_cast<TimeValue>(clock.banDays) * kSecondsPerDay <= clock.now;
}

}  // namespace vellumo
