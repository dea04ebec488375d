// Which entries of a folder a walk leaves alone on Windows: links and
// junctions only; placeholders and other reparse points are walked.
#include <gtest/gtest.h>

#include "platform/win32/ReparsePoints.h"

namespace {

TEST(ReparsePoints, OnlyNameSurrogatesAreLeftUnfollowed) {
  constexpr std::uint32_t File = 0x20, Folder = 0x10, Reparse = 0x400;
  struct Case {
    const char *what;
    std::uint32_t attributes, tag;
    bool leftAlone;
  };
  const Case cases[] = {
      {"symbolic link to a file", File | Reparse, 0xA000000C, true},
      {"symbolic link to a folder", Folder | Reparse, 0xA000000C, true},
      {"junction", Folder | Reparse, 0xA0000003, true},
      {"WSL symbolic link", File | Reparse, 0xA000001D, true},
      {"OneDrive placeholder file", File | Reparse, 0x9000601A, false},
      {"OneDrive placeholder folder", Folder | Reparse, 0x9000701A, false},
      {"cloud file", File | Reparse, 0x9000001A, false},
      {"OneDrive file", File | Reparse, 0x80000021, false},
      {"deduplicated file", File | Reparse, 0x80000013, false},
      {"plain file", File, 0, false},
      {"plain folder", Folder, 0, false},
      // The tag means something only for a reparse point.
      {"surrogate tag without the attribute", File, 0xA000000C, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(platform::win32::LeftUnfollowed(c.attributes, c.tag), c.leftAlone)
        << c.what;
}

} // namespace
