// Windows: the one Documents folder the system names for the user.
#include <gtest/gtest.h>

#include "filework/uFileWork.h"
#include "platform/Platform.h"

namespace {

TEST(DocumentsFolders, TheUsersOneExistingFolder) {
  const std::vector<std::string> found = platform::DocumentsFolders();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(IsDirectory(found[0])) << found[0];
  EXPECT_EQ(found[0].find('/'), std::string::npos) << found[0];
}

} // namespace
