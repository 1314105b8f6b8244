// A read-only replica fed from the writer by deploy/replica/sync.sh: it
// shows the writer's entries once copied, its form posts to the writer (the
// web server in front sends every post there), and the writer's own files
// (post ledger, event log) stay behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "posting_fixture.h"

namespace {

using vtest::EntryForm;
using vtest::FormPost;
using vtest::kFillSeconds;
using vtest::Request;
using vtest::Response;
using vtest::Sandbox;
using vtest::SignedBook;
using vtest::TokenOn;
using vtest::WithToken;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

int Sync(const Sandbox& writer, const Sandbox& replica) {
  const std::string command = std::string(VELLUMO_SOURCE_DIR) + "/deploy/replica/sync.sh '" +
                              writer.dir() + "' '" + replica.dir() + "'";
  return std::system(command.c_str());
}

TEST(Replica, ShowsWhatWasCopiedAndItsFormsPostToTheWriter) {
  SignedBook writer;
  // A writer that has served a page has its site secret, which the copy
  // carries to the replica.
  writer.box.get("book=Family");
  Sandbox replica;
  ASSERT_EQ(Sync(writer.box, replica), 0);
  EXPECT_TRUE(Has(replica.get("book=Family").body, "Visitor 3"));

  // The visitor reads the replica's page and signs it; the post reaches
  // the writer, which takes the replica's form (one site secret).
  Request post = FormPost(EntryForm("Replica Reader", "", "Seen on the replica"));
  Request view;
  view.query = post.query;
  view.remoteAddr = post.remoteAddr;
  view.now = std::to_string(std::stoll(*post.now) - kFillSeconds);
  const std::string token = TokenOn(replica.run(view).body);
  ASSERT_FALSE(token.empty());
  const Response answer = writer.box.run(WithToken(post, token));
  EXPECT_TRUE(answer.hasHeader("Status: 303 See Other")) << answer.output;
  EXPECT_FALSE(Has(replica.get("book=Family").body, "Replica Reader"));

  ASSERT_EQ(Sync(writer.box, replica), 0);
  EXPECT_TRUE(Has(replica.get("book=Family").body, "Replica Reader")) << replica.get("book=Family").body;
  EXPECT_EQ(replica.readFile("Family.dat"), writer.data());
  // The writer's ledger and log are its own.
  for (const std::string& name : replica.files()) {
    EXPECT_NE(name.rfind("Vellumo-posts/", 0), 0u) << name;
  }
  EXPECT_FALSE(Has(replica.readFile("Family.csv"), "Replica Reader"));
}

}  // namespace
