#pragma once
// The signer index of a book ("Family.signers"): whether a signer has an
// entry in the book yet, asked by the rules of Moderation=rules for every
// new post, at the cost of one or two small reads whatever the size of the
// book.
//
// A signer is known by two keys: the client address (an IPv4 address as it
// is, an IPv6 address as its /64, since one host holds a whole /64) and the
// e-mail address (letter case folded, ASCII letters only). A key is the
// first 8 bytes of BLAKE2b over a tag and the text, so the file holds no
// address in the clear. The file is an open-addressing hash table:
//   0   "Vellumo signer 3"
//   16  the generation of the entry log it reflects (16 raw bytes)
//   32  covered: the log offset up to which every entry's keys are in it
//   40  the number of cells (a power of two), 48 the cells in use,
//   56  reserved
//   64  the cells, 8 bytes each (0: empty), a key in the cell its low bits
//       name or the next free one after it.
// It doubles when more than half full. Deletions leave keys in: the rules
// ask whether the signer was ever let in. It is derived: missing, of another
// generation or damaged, it is made again from the log (a pass over the
// book, once); a book whose rules never ask has none, and its appends never
// touch it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/book_log.h"
#include "store/current_book.h"

namespace vellumo {

// The keys of a signer; 0 for a part that is not given.
struct SignerKeys {
  std::uint64_t address = 0;
  std::uint64_t email = 0;
};
SignerKeys KeysOfSigner(std::string_view address, std::string_view email);

// With the log held by a writer that has just appended: brings the signer
// index, when there is one, up to the log's end.
void KeepSignersUp(const BookLog& writer);

// Whether the book has, or had, an entry with the address's or the e-mail's
// key.
SignerFound FindSigner(const BookPaths& paths, const BookOptions& options,
                       std::string_view address, std::string_view email);

// Writes a signer index of the keys and of every entry in [from, to) of the
// log, covering the log up to `to`, at the path (for a compaction: the old
// index's keys carried into the new log's).
bool WriteSignerFile(const std::string& path, std::string_view generation,
                     std::vector<std::uint64_t> keys, const BookFile& log, long long from,
                     long long to);

// Every key of the signer index at the path, when it is of the generation.
bool ReadSignerKeys(const std::string& path, std::string_view generation,
                    std::vector<std::uint64_t>& keys);

}  // namespace vellumo
