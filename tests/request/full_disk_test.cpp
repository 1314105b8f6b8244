// A disk that is full: every change that cannot be saved says so, naming
// the full disk, and changes nothing; the book can still be read. The
// program runs from a small tmpfs of its own, filled to the last byte, so
// these tests run where the test may mount one (as root) and are skipped
// elsewhere.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "admin_fixture.h"
#include "posting_fixture.h"

namespace {

using vtest::Request;
using vtest::Response;

constexpr const char* kDiskFull = "The disk that holds this guestbook is full";

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_ = box_.path("disk");
    std::filesystem::create_directory(disk_);
    if (mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=256k") != 0) {
      GTEST_SKIP() << "no tmpfs can be mounted here (the tests do not run as root)";
    }
    mounted_ = true;
    Write("Vellumo.ini", vtest::Ini("[Family]\nRecordCount=3\n"));
    Write("Family.dat", vtest::BookOf(3));
    Write("Vellumo-keywords.txt", "");
  }
  void TearDown() override {
    if (mounted_) umount2(disk_.c_str(), MNT_DETACH);
  }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(disk_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(disk_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Takes every byte the disk has left.
  void Fill() const {
    std::FILE* filler = std::fopen((disk_ + "/filler").c_str(), "wb");
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
           std::fflush(filler) == 0) {
    }
    std::fclose(filler);
    const std::string byte(1, 'f');
    for (int i = 0; i < 4096; ++i) {
      std::FILE* more = std::fopen((disk_ + "/filler").c_str(), "ab");
      const bool put = more != nullptr && std::fwrite(byte.data(), 1, 1, more) == 1 &&
                       std::fflush(more) == 0;
      if (more != nullptr) std::fclose(more);
      if (!put) break;
    }
  }
  Request At(const std::string& query, const std::string& address = "127.0.0.1") const {
    Request r;
    r.argv0 = disk_ + "/Vellumo";
    r.query = "book=Family&" + query;
    r.remoteAddr = address;
    return r;
  }
  Response Get(const std::string& query) const { return box_.run(At(query)); }
  // A form of the administrator's, with the token its page handed out.
  Response PostForm(const std::string& query, const std::string& token,
                    const std::vector<vtest::FormField>& fields = {}) const {
    Request r = At(query);
    r.method = "POST";
    r.contentType = vtest::MultipartType();
    std::vector<vtest::FormField> all{{"token", token}};
    all.insert(all.end(), fields.begin(), fields.end());
    r.body = vtest::MultipartBody(all);
    r.env = {{"HTTP_ORIGIN", vtest::kOwnOrigin}};
    return box_.run(r);
  }

  vtest::Sandbox box_;
  std::string disk_;
  bool mounted_ = false;
};

bool Says(const Response& out, const std::string& text) {
  return out.body.find(text) != std::string::npos;
}

TEST_F(FullDisk, EveryChangeSaysTheDiskIsFullAndChangesNothing) {
  // The administrator's pages were open before the disk filled up.
  const std::string lockToken = vtest::TokenOn(Get("admin").body);
  const std::string setupToken = vtest::TokenOn(Get("admin&setup").body);
  const std::string deletion = Get("admin&delete&pos=2").body;
  Request page = At("", vtest::kVisitor);
  page.now = std::to_string(vtest::kDefaultNow - vtest::kFillSeconds);
  const std::string postToken = vtest::TokenOn(box_.run(page).body);
  Fill();
  const std::string settings = Read("Vellumo.ini");
  const std::string data = Read("Family.dat");

  Request post = vtest::WithToken(vtest::FormPost(vtest::EntryForm("Ann", "", "Hello")), postToken);
  post.argv0 = disk_ + "/Vellumo";
  Response posted = box_.run(post);
  EXPECT_EQ(posted.exitStatus, 1);
  EXPECT_TRUE(Says(posted, std::string(kDiskFull) + " - your entry could not be saved"))
      << posted.body;

  Response locked = PostForm("admin&lock", lockToken);
  EXPECT_EQ(locked.exitStatus, 1);
  EXPECT_TRUE(Says(locked, "Error: The settings could not be saved in " + disk_ +
                               "/Vellumo.ini - the disk is full"))
      << locked.body;

  Response saved = PostForm("admin&setup", setupToken, {{"bt", "New title"}});
  EXPECT_EQ(saved.exitStatus, 1);
  EXPECT_TRUE(Says(saved, "the disk is full")) << saved.body;

  const std::string action = vtest::FormAction(deletion);
  Response deleted = PostForm(action.substr(action.find('&') + 1), vtest::TokenOn(deletion));
  EXPECT_EQ(deleted.exitStatus, 1);
  EXPECT_TRUE(Says(deleted, std::string(kDiskFull) + " - the entry was not deleted")) << deleted.body;

  EXPECT_EQ(Read("Vellumo.ini"), settings);
  EXPECT_TRUE(Read("Family.dat") == data);
  // The book is still there to read.
  Response view = Get("");
  EXPECT_EQ(view.exitStatus, 0);
  EXPECT_TRUE(Says(view, "Visitor 3"));
}

}  // namespace
