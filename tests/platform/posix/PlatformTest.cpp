// Linux: drive paths in a Wine prefix that the test makes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "filework/uFileWork.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

namespace {

std::string Native(std::string path) {
  for (char &c : path)
    if (c == '\\')
      c = '/';
  return path;
}

// A Wine prefix of the test's own, with drive C: and a few folders on it.
class WinePrefixTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char *p = std::getenv("WINEPREFIX");
    hadPrefix = p != nullptr;
    savedPrefix = p ? p : "";
    prefix = Native(TestScratchDir());
    drive = prefix + "/drive_c";
    namespace fs = std::filesystem;
    fs::create_directories(prefix + "/dosdevices");
    fs::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
    fs::create_directories(drive + "/Program Files/Warcraft III/replay");
    fs::create_directories(drive + "/Игры/Ärger");
    fs::create_directories(drive + "/Data");
    fs::create_directories(drive + "/data");
    setenv("WINEPREFIX", prefix.c_str(), 1);
  }
  void TearDown() override {
    if (hadPrefix)
      setenv("WINEPREFIX", savedPrefix.c_str(), 1);
    else
      unsetenv("WINEPREFIX");
  }

  bool hadPrefix = false;
  std::string savedPrefix, prefix, drive;
};

// Each component is taken as written when it exists, else the entry that
// differs only in case; a missing one, and all after it, as written.
TEST_F(WinePrefixTest, DrivePathsIgnoreCaseAsWineDoes) {
  ASSERT_TRUE(WriteBytes(
      drive + "\\Program Files\\Warcraft III\\replay\\LastReplay.w3g", "r"));
  ASSERT_TRUE(WriteBytes(drive + "\\Data\\upper.txt", "upper"));
  ASSERT_TRUE(WriteBytes(drive + "\\data\\lower.txt", "lower"));
  struct Case {
    const char *path; // as the program writes it
    const char *content;
  };
  const Case found[] = {
      {"C:\\Program Files\\Warcraft III\\replay\\LastReplay.w3g", "r"},
      {"c:\\PROGRAM FILES\\WarCraft III\\Replay\\lastreplay.W3G", "r"},
      {"C:/program files/warcraft iii/replay/LASTREPLAY.w3g", "r"},
      // An exact match wins over one that differs in case.
      {"C:\\Data\\upper.txt", "upper"},
      {"C:\\data\\lower.txt", "lower"},
  };
  for (const Case &c : found) {
    EXPECT_TRUE(platform::PathExists(c.path)) << c.path;
    EXPECT_EQ(ReadBytes(c.path), c.content) << c.path;
  }
  for (const char *path :
       {"C:\\Program Files\\Warcraft III\\replay\\LastReplay.w3", "C:\\nope",
        "C:\\Nope\\Program Files", "C:\\DATA\\upper.txt\\x"})
    EXPECT_FALSE(platform::PathExists(path)) << path;
}

TEST_F(WinePrefixTest, CapitalsBeyondAsciiFold) {
  EXPECT_TRUE(platform::PathExists("C:\\ИГРЫ\\äRGER"));
  EXPECT_TRUE(platform::PathExists("C:\\игры\\ÄRGER"));
  EXPECT_FALSE(platform::PathExists("C:\\Игрa")); // a Latin 'a'
}

// The loop asks for the same missing file again and again; once it appears,
// under another case, it is found at the next look.
TEST_F(WinePrefixTest, AFileThatAppearsIsFoundAtTheNextLook) {
  const std::string folder = drive + "/Program Files/Warcraft III/replay";
  const std::string asked = "C:\\program files\\warcraft iii\\replay\\"
                            "lastreplay.w3g";
  namespace fs = std::filesystem;
  for (int look = 0; look < 2; ++look) {
    // A folder last changed a while ago, so an answer about it may be kept.
    fs::last_write_time(folder, fs::file_time_type::clock::now() -
                                    std::chrono::seconds(60));
    EXPECT_FALSE(platform::PathExists(asked));
  }
  ASSERT_TRUE(WriteBytes(folder + "/LastReplay.w3g", "r"));
  EXPECT_TRUE(platform::PathExists(asked));
  EXPECT_EQ(ReadBytes(asked), "r");
}

// What is made goes into the folders that exist, whatever their case.
TEST_F(WinePrefixTest, NewFilesAndFoldersLandInTheFoldersThatExist) {
  ASSERT_TRUE(platform::CreateDir("C:\\program files\\WARCRAFT III\\Replay\\"
                                  "Quorvel"));
  ASSERT_TRUE(WriteBytes(
      "C:\\PROGRAM FILES\\warcraft iii\\REPLAY\\quorvel\\New.w3g", "n"));
  ASSERT_TRUE(platform::RenameFile(
      "C:\\program files\\warcraft iii\\replay\\quorvel\\new.w3g",
      "C:\\Program Files\\Warcraft III\\replay\\Moved.w3g"));
  EXPECT_EQ(
      ListTree(drive + "\\Program Files"),
      (std::vector<std::string>{"Warcraft III\\", "Warcraft III\\replay\\",
                                "Warcraft III\\replay\\Moved.w3g",
                                "Warcraft III\\replay\\Quorvel\\"}));
  // A name taken but for case is taken.
  ASSERT_TRUE(WriteBytes(drive + "\\Data\\x.w3g", "x"));
  EXPECT_FALSE(platform::RenameFile(
      "C:\\Data\\x.w3g", "C:\\Program Files\\Warcraft III\\replay\\MOVED.w3g"));
}

} // namespace
