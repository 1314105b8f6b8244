// Client addresses of today: an IPv6 poster's whole address kept with the
// entry and shown to the administrator.
#include <gtest/gtest.h>

#include <string>

#include "posting_fixture.h"

namespace {

using vtest::EntryForm;
using vtest::kRecordSize;
using vtest::Request;
using vtest::Response;
using vtest::SignedBook;

constexpr const char* kLongAddress = "2001:db8:85a3:0:0:8a2e:370:7334";
constexpr std::size_t kIpOffset = 18;
constexpr std::size_t kMessageOffset = 93;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string AddressRow(const std::string& address) {
  return "IP Address</td><td class=cellback width=\"500\">" + address + "</td>";
}

// The administration page at the newest entry, from the administrator.
Response AdminPage(const SignedBook& book) {
  Request request;
  request.query = "book=Family&admin&pos=last";
  return book.box.run(request);
}

// The record holds the short form where readers of the old layout look, the
// whole address after the message; the administration page shows it whole.
TEST(ClientAddresses, AnIpv6PostersWholeAddressIsKept) {
  SignedBook book;
  ASSERT_EQ(book.post(EntryForm("Ann", "", "Hello from IPv6"), kLongAddress).exitStatus, 0);
  const std::string record = book.newest();
  ASSERT_EQ(record.size(), kRecordSize);
  EXPECT_EQ(record.substr(kIpOffset, 15), "2001:db8:85a3..");
  EXPECT_EQ(record.substr(kMessageOffset, 16), std::string("Hello from IPv6") + '\0');
  EXPECT_TRUE(Has(record, std::string("ip=") + kLongAddress));
  EXPECT_TRUE(Has(AdminPage(book).body, AddressRow(kLongAddress)));

  // A message that fills its field leaves no room: the short form stands.
  ASSERT_EQ(book.post(EntryForm("Bob", "", std::string(4096, 'm')), kLongAddress).exitStatus, 0);
  EXPECT_EQ(book.newest().substr(kMessageOffset, 4096), std::string(4096, 'm'));
  EXPECT_TRUE(Has(AdminPage(book).body, AddressRow("2001:db8:85a3..")));
}

}  // namespace
