// Filing on a file system that has neither a rename that refuses to replace
// nor hard links (exFAT or NTFS through FUSE, network shares), and a link
// planted at the temporary name. The system's calls are stood in for here:
// this program's own renameat2 and link answer as such a file system does,
// while `faulty` is set.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "filework/uFileWork.h"
#include "filing/uFiling.h"
#include "support/TestSupport.h"

namespace {
bool faulty = false;
int renames = 0, links = 0; // refused while faulty
} // namespace

extern "C" int renameat2(int olddirfd, const char *oldpath, int newdirfd,
                         const char *newpath, unsigned int flags) {
  if (faulty && (flags & RENAME_NOREPLACE)) {
    ++renames;
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(
      syscall(SYS_renameat2, olddirfd, oldpath, newdirfd, newpath, flags));
}

extern "C" int link(const char *oldpath, const char *newpath) noexcept {
  if (faulty) {
    ++links;
    errno = EPERM;
    return -1;
  }
  return linkat(AT_FDCWD, oldpath, AT_FDCWD, newpath, 0);
}

namespace {

class NoReplace : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TestScratchDir();
    faulty = true;
    renames = links = 0;
  }
  void TearDown() override { faulty = false; }
  std::string dir;
};

// Three games under one name: each gets a name of its own, nothing is
// replaced, and the calls really were refused.
TEST_F(NoReplace, CopiesAreFiledWithoutReplacingAnything) {
  ASSERT_TRUE(WriteBytes(dir + "\\game", "first game"));
  const std::string target = dir + "\\Filed\\game.w3g";
  struct Case {
    std::string bytes, name;
  };
  const Case cases[] = {{"first game", target},
                        {"second game", NumberedName(target, 1)},
                        {"third game", NumberedName(target, 2)}};
  for (const Case &c : cases) {
    ASSERT_TRUE(WriteBytes(dir + "\\game", c.bytes));
    EXPECT_EQ(CopyWhole(dir + "\\game", target, "~t.tmp", true), c.name);
  }
  for (const Case &c : cases)
    EXPECT_EQ(ReadBytes(c.name), c.bytes) << c.name;
  EXPECT_FALSE(platform::PathExists(dir + "\\Filed\\~t.tmp"));
  EXPECT_GE(renames, 3);
  EXPECT_GE(links, 3);
}

// The fallback refuses a name that is taken, whatever lies there.
TEST_F(NoReplace, ATakenNameIsNeverReplaced) {
  ASSERT_TRUE(WriteBytes(dir + "\\from", "new"));
  ASSERT_TRUE(WriteBytes(dir + "\\to", "filed"));
  ASSERT_EQ(symlink("to", SlashPath(dir + "\\link").c_str()), 0);
  for (const char *taken : {"\\to", "\\link"}) {
    EXPECT_FALSE(platform::RenameFile(dir + "\\from", dir + taken)) << taken;
    EXPECT_EQ(ReadBytes(dir + "\\to"), "filed");
    EXPECT_EQ(ReadBytes(dir + "\\from"), "new");
  }
  EXPECT_TRUE(platform::RenameFile(dir + "\\from", dir + "\\free"));
  EXPECT_EQ(ReadBytes(dir + "\\free"), "new");
}

// A link planted at the temporary name, pointing at an earlier copy, is
// removed, never written through.
TEST_F(NoReplace, ALinkAtTheTemporaryNameIsNotFollowed) {
  faulty = false;
  MakePathDirs(dir + "\\Filed\\");
  ASSERT_TRUE(WriteBytes(dir + "\\Filed\\earlier.w3g", "earlier game"));
  ASSERT_EQ(symlink("earlier.w3g", SlashPath(dir + "\\Filed\\~t.tmp").c_str()),
            0);
  ASSERT_TRUE(WriteBytes(dir + "\\game", "new game"));
  EXPECT_EQ(
      CopyWhole(dir + "\\game", dir + "\\Filed\\game.w3g", "~t.tmp", true),
      dir + "\\Filed\\game.w3g");
  EXPECT_EQ(ReadBytes(dir + "\\Filed\\earlier.w3g"), "earlier game");
  EXPECT_EQ(ReadBytes(dir + "\\Filed\\game.w3g"), "new game");
  EXPECT_FALSE(platform::PathExists(dir + "\\Filed\\~t.tmp"));
}

} // namespace
