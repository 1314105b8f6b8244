// The request tests run a twin of the shipped program that lets a fixed
// clock in; the shipped one, linked statically, must answer the same
// requests with the same bytes (the form tokens aside, which hold the time
// and a random nonce), leave the same files, and end the same way.
#include <gtest/gtest.h>

#include "admin_fixture.h"
#include "book_fixture.h"
#include "request_harness.h"

namespace {

struct Answer {
  int exitStatus;
  std::string output;
};

Answer Ask(const vtest::Sandbox& box, const std::string& query) {
  vtest::Request request;
  request.query = query;
  request.now.reset();  // the shipped program reads the real clock
  const vtest::Response response = box.run(request);
  return {response.exitStatus, vtest::WithoutTokens(response.output)};
}

}  // namespace

TEST(ShippedProgram, AnswersAsTheProgramTheTestsRun) {
  const std::string queries[] = {"help", "book=Family", "book=Family&pos=3", "book=No%21Such",
                                 "book=Family&admin", "book=Family&feed"};
  vtest::Sandbox box;
  box.writeFile("Family.dat", vtest::BookOf(12));
  box.writeFile("Vellumo.ini", "[Config]\r\n[Family]\r\nRecordCount=12\r\n");
  std::vector<Answer> twin;
  for (const std::string& query : queries) twin.push_back(Ask(box, query));
  const std::string settings = box.readFile("Vellumo.ini");
  box.useShippedProgram();
  for (std::size_t i = 0; i < std::size(queries); ++i) {
    SCOPED_TRACE(queries[i]);
    const Answer shipped = Ask(box, queries[i]);
    EXPECT_EQ(shipped.exitStatus, twin[i].exitStatus);
    EXPECT_EQ(shipped.output, twin[i].output);
  }
  EXPECT_EQ(box.readFile("Vellumo.ini"), settings);
}
