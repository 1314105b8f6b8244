// The frame codec: a frame reads back whole only when every part of it
// agrees; anything cut short reads as partial, and a spoilt frame whose end
// is known as damaged. Fields and kinds a reader does not know are passed
// over.
#include "store/frame.h"

#include <gtest/gtest.h>

#include <string>

#include "store/book_index.h"
#include "store/entry.h"

namespace vellumo {
namespace {

using std::string;

// Builds a payload of three tagged fields: eight bytes that hold NULs, a 32-character hex text and
// a name with a non-ASCII letter, so the frame carries both binary and multibyte bytes.
string Payload() {
  string payload;
  AddField(payload, 's', string("\x07\0\0\0\0\0\0\0", 8));
  AddField(payload, 'i', "0123456789abcdef0123456789abcdef");
  AddField(payload, 'n', "Zoë");
  return payload;
}

TEST(Frame, AWholeFrameReadsBack) {
  const string frame = SealFrame('E', Payload());
  // The checks below fix the layout: a 0x1e mark at byte 0, the kind at byte 1, the payload length
  // as a 32-bit value from byte 2, and a newline as the last byte.
  ASSERT_EQ(frame.size(), Payload().size() + kFrameOverhead);
  EXPECT_EQ(frame.front(), '\x1e');
  EXPECT_EQ(frame.back(), '\n');
  EXPECT_EQ(frame[1], 'E');
  EXPECT_EQ(GetUint32(frame.substr(2)), Payload().size());
  Frame read;
  // Bytes after the frame show that ReadFrame stops at the frame's own size and reports that size
  // in read.size.
  const string followed = frame + "more bytes";
  ASSERT_EQ(ReadFrame(followed, read), FrameCheck::kWhole);
  EXPECT_EQ(read.kind, 'E');
  EXPECT_EQ(read.payload, Payload());
  EXPECT_EQ(read.size, frame.size());
}

TEST(Frame, EveryCutIsPartial) {
  const string frame = SealFrame('E', Payload());
  // Every prefix from empty up to one byte short is tried, so no cut anywhere reads as whole or
  // damaged.
  for (std::size_t length = 0; length < frame.size(); ++length) {
    Frame read;
    EXPECT_EQ(ReadFrame(frame.substr(0, length), read), FrameCheck::kPartial) << length;
  }
}

TEST(Frame, SpoiltFrames) {
  const string frame = SealFrame('R', Payload());
  struct Case {
    const char* what;
    std::size_t at;
    char value;
    FrameCheck check;
  };
  // Spoiling the payload, the kind or the checksum leaves the length and end mark intact, so the
  // reader knows where the frame ends and reports it as damaged; spoiling the mark, the end byte
  // or the length reads as partial.
  const Case cases[] = {
      {"a payload byte", 12, 'X', FrameCheck::kDamaged},
      {"the kind", 1, 'E', FrameCheck::kDamaged},
      {"a checksum byte", frame.size() - 3, 'X', FrameCheck::kDamaged},
      {"the mark", 0, 'X', FrameCheck::kPartial},
      {"the end", frame.size() - 1, 'X', FrameCheck::kPartial},
      {"the length", 2, static_cast<char>(Payload().size() - 1), FrameCheck::kPartial},
      {"a length past the limit", 5, '\x01', FrameCheck::kPartial},
  };
  for (const Case& c : cases) {
    string spoilt = frame;
    spoilt[c.at] = c.value;
    Frame read;
    EXPECT_EQ(ReadFrame(spoilt, read), c.check) << c.what;
    // Only damaged frames are checked for size, since a damaged frame is one whose end is known.
    if (c.check == FrameCheck::kDamaged) {
      EXPECT_EQ(read.size, frame.size()) << c.what;
    }
  }
}

TEST(Frame, APayloadPastTheLimitIsNotSealed) {
  // A payload of exactly kMaxFramePayload bytes seals to kMaxFrameSize; one byte more gives an
  // empty string instead of a frame.
  EXPECT_EQ(SealFrame('E', string(kMaxFramePayload, 'x')).size(), kMaxFrameSize);
  EXPECT_EQ(SealFrame('E', string(kMaxFramePayload + 1, 'x')), "");
}

TEST(Frame, FieldsAreReadByTheirLengths) {
  string payload = Payload();
  // The added value holds a frame mark and kind, to show that FieldReader steps by each field's
  // stated length and is not thrown by bytes that look like a frame.
  AddField(payload, 'm', string("\x1e" "E\0\0\0\0", 6));  // bytes that look like a frame
  FieldReader fields(payload);
  char tag = 0;
  std::string_view value;
  string tags;
  while (fields.Next(tag, value)) tags += tag;
  EXPECT_EQ(tags, "sinm");
  EXPECT_FALSE(fields.malformed());

  // Dropping the last two bytes leaves the final field shorter than its stated length, which stops
  // Next and sets malformed().
  FieldReader cut(std::string_view(payload).substr(0, payload.size() - 2));
  while (cut.Next(tag, value)) {
  }
  EXPECT_TRUE(cut.malformed());
}

// An entry frame round trip, with a field of a later version among them.
TEST(Frame, EntryFramesKeepEveryFieldAndPassOverUnknownOnes) {
  Entry entry;
  entry.identity = "00112233445566778899aabbccddeeff";
  entry.time = -1;  // before 1970: whole 64 bits
  entry.utcOffset = -18000;
  entry.address = "2001:db8::1";
  entry.name = "Łukasz 李";
  entry.email = "lukasz@example.org";
  entry.message = string("two\nlines\0with a NUL", 20);
  entry.countryCode = "PL";
  entry.countryName = "Poland";
  entry.formNonce = "a1b2";
  entry.notifyOnReply = true;
  const string frame = EntryFrame(entry, 7);
  Frame read;
  ASSERT_EQ(ReadFrame(frame, read), FrameCheck::kWhole);
  string payload(read.payload);
  // A field with an unknown tag is appended after reading, so ReadEntryFrame has to pass over it
  // and still return true.
  AddField(payload, 'z', "a later version's field");
  Entry back;
  ASSERT_TRUE(ReadEntryFrame(payload, back));
  EXPECT_EQ(back.number, 7);
  EXPECT_EQ(back.identity, entry.identity);
  EXPECT_EQ(back.time, -1);
  EXPECT_EQ(back.utcOffset, -18000);
  for (auto member : {&Entry::address, &Entry::name, &Entry::email, &Entry::message,
                      &Entry::countryCode, &Entry::countryName, &Entry::formNonce}) {
    EXPECT_EQ(back.*member, entry.*member);
  }
  EXPECT_TRUE(back.notifyOnReply);

  Entry plain;
  Entry bare;
  bare.identity = "ab";
  const string bareFrame = EntryFrame(bare, 1);
  ASSERT_EQ(ReadFrame(bareFrame, read), FrameCheck::kWhole);
  ASSERT_TRUE(ReadEntryFrame(read.payload, plain));
  EXPECT_EQ(plain.email, "");
  EXPECT_FALSE(plain.notifyOnReply);
}

TEST(Frame, TextThatIsNotUtf8IsRefused) {
  Entry entry;
  entry.identity = "ab";
  // Each of these byte strings breaks UTF-8 rules, and EntryFrame gives an empty string for every
  // one of them.
  for (const char* bad : {"\xC3", "\xE9t\xE9", "\xED\xA0\x80", "\xC0\xAF"}) {
    entry.message = bad;
    EXPECT_EQ(EntryFrame(entry, 1), "") << bad;
  }
  // Reply text may be exactly kMaxReplyBytes long; one byte more gives an empty frame.
  EXPECT_EQ(ReplyFrame(1, "ab", Reply{0, 0, string(kMaxReplyBytes + 1, 'r')}), "");
  EXPECT_NE(ReplyFrame(1, "ab", Reply{0, 0, string(kMaxReplyBytes, 'r')}), "");
}

// Kinds the index does not know, and frames without a slot, only add to the
// dead bytes.
TEST(Frame, UnknownKindsAreSkippedByTheIndex) {
  // An empty slot table and a fresh header; 64 is the offset of the first frame, so covered ends
  // at 64 plus the sizes of both frames.
  SlotTable slots(nullptr, 0);
  IndexHeader header;
  Frame read;
  const string unknown = SealFrame('Q', Payload());
  ASSERT_EQ(ReadFrame(unknown, read), FrameCheck::kWhole);
  ApplyFrame(read, 64, slots, header);
  string noSlot;
  // Only the 'i' field is added, leaving out the 's' field that Payload has, so this E frame
  // carries no slot.
  AddField(noSlot, 'i', "ab");
  const string slotless = SealFrame('E', noSlot);
  ASSERT_EQ(ReadFrame(slotless, read), FrameCheck::kWhole);
  ApplyFrame(read, 64 + static_cast<long long>(unknown.size()), slots, header);
  EXPECT_EQ(slots.count(), 0u);
  EXPECT_EQ(header.live, 0u);
  EXPECT_EQ(header.dead, unknown.size() + slotless.size());
  EXPECT_EQ(header.covered, 64 + unknown.size() + slotless.size());
}

}  // namespace
}  // namespace vellumo
