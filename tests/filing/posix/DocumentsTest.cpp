// Linux: the Documents folders are those of the Wine prefix's users.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "filework/uFileWork.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

namespace {

// Only users whose Documents exists, followed through links, are listed. Bob's link yields the
// home folder itself; dave's link points at alice's Documents, which is listed once; eve's link
// leads nowhere and carol has none.
TEST(DocumentsFolders, EachUsersOfTheWinePrefixLinksFollowed) {
  const std::string dir = TestScratchDir();
  const std::string users = dir + "\\prefix\\drive_c\\users\\";
  MakePathDirs(users + "Public\\Documents\\");
  MakePathDirs(users + "alice\\Documents\\");
  MakePathDirs(users + "bob\\");
  MakePathDirs(users + "carol\\"); // no Documents at all
  MakePathDirs(users + "dave\\");
  MakePathDirs(users + "eve\\");
  MakePathDirs(dir + "\\home\\bob\\");
  // As Wine makes it: a link to the home folder; one to another user's
  // folder; one to nothing.
  ASSERT_EQ(symlink(SlashPath(dir + "\\home\\bob").c_str(),
                    SlashPath(users + "bob\\Documents").c_str()),
            0);
  ASSERT_EQ(symlink(SlashPath(users + "alice\\Documents").c_str(),
                    SlashPath(users + "dave\\Documents").c_str()),
            0);
  ASSERT_EQ(symlink(SlashPath(dir + "\\nowhere").c_str(),
                    SlashPath(users + "eve\\Documents").c_str()),
            0);

  // WINEPREFIX is saved and afterwards restored, or unset if it was absent, so later tests see the
  // environment unchanged.
  const char *saved = std::getenv("WINEPREFIX");
  const std::string previous = saved ? saved : "";
  setenv("WINEPREFIX", SlashPath(dir + "\\prefix").c_str(), 1);
  const std::vector<std::string> found = platform::DocumentsFolders();
  // A prefix folder that does not exist gives an empty list.
  setenv("WINEPREFIX", SlashPath(dir + "\\empty").c_str(), 1);
  const std::vector<std::string> none = platform::DocumentsFolders();
  if (saved)
    setenv("WINEPREFIX", previous.c_str(), 1);
  else
    unsetenv("WINEPREFIX");

  EXPECT_EQ(found, (std::vector<std::string>{users + "Public\\Documents",
                                             users + "alice\\Documents",
                                             dir + "\\home\\bob"}));
  EXPECT_EQ(none, std::vector<std::string>{});
}

} // namespace
