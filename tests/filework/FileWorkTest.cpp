#include <gtest/gtest.h>

#include "filework/uFileWork.h"
#include "log/uLog.h"
#include "support/HeldFile.h"
#include "support/TestSupport.h"

namespace {

TEST(NumToStr, PadsToWidth) {
  struct {
    int value, width;
    const char *text;
  } cases[] = {{7, 2, "07"},  {2004, 2, "2004"}, {5, -1, "5"},
               {0, 3, "000"}, {0, -1, "0"},      {-3, -1, "-3"}};
  for (const auto &c : cases)
    EXPECT_EQ(NumToStr(c.value, c.width), c.text) << c.value << "," << c.width;
}

TEST(TrimBlanks, OnlySpacesAndTabs) {
  EXPECT_EQ(TrimBlanks("\t a b \t"), "a b");
  EXPECT_EQ(TrimBlanks(" x\r"), "x\r");
  EXPECT_EQ(TrimBlanks(" \t "), "");
}

TEST(SplitKeyValue, Lines) {
  struct {
    const char *line;
    bool ok;
    const char *key, *value;
  } cases[] = {
      {"ReplaysPath = D:\\R // my folder", true, "ReplaysPath", "D:\\R"},
      {"a=b=c", true, "a", "b=c"},
      {"= x", true, "", "x"},
      {"x = \"a//b\"", true, "x", "\"a"},
      {"// a = b", false, "", ""},
      {"key", false, "", ""},
      {"", false, "", ""},
  };
  for (const auto &c : cases) {
    std::string key = "old", value = "old";
    EXPECT_EQ(SplitKeyValue(c.line, key, value), c.ok) << c.line;
    EXPECT_EQ(key, c.key) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
  }
}

TEST(ExeDirFile, IsBesideTheProgram) {
  const std::string exe = platform::ExePath();
  const std::string path = ExeDirFile("x.ini");
  const std::size_t slash = exe.rfind('\\');
  ASSERT_NE(slash, std::string::npos);
  EXPECT_EQ(path, exe.substr(0, slash + 1) + "x.ini");
}

TEST(JoinPath, Pieces) {
  struct {
    std::string a, b, joined;
  } cases[] = {
      {"C:\\Games\\Warcraft III\\replay", "LastReplay.w3g",
       "C:\\Games\\Warcraft III\\replay\\LastReplay.w3g"},
      {"D:\\Games\\Warcraft III\\\\replay", "Last Replay.w3g",
       "D:\\Games\\Warcraft III\\replay\\Last Replay.w3g"},
      {"C:\\", "x.w3g", "C:\\x.w3g"},
      {"R\\", "\\a\\\\b\\", "R\\a\\b"},
      {"", "x.w3g", "x.w3g"},
      {"", "", ""},
      {"C:/R", "x", "C:/R\\x"},
      // Network folders and folders from the drive's root stay what they are.
      {"\\\\server\\share\\replay", "x.w3g",
       "\\\\server\\share\\replay\\x.w3g"},
      {"\\Games\\replay", "x.w3g", "\\Games\\replay\\x.w3g"},
      {"\\\\\\server\\share", "x", "\\\\server\\share\\x"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(JoinPath({c.a, c.b}), c.joined) << c.a << " + " << c.b;
  EXPECT_EQ(JoinPath({}), "");
}

TEST(AvoidDeviceNames, Components) {
  struct {
    const char *in, *out;
  } cases[] = {
      {"Quorvel\\1.2.2004\\a b.w3g", "Quorvel\\1.2.2004\\a b.w3g"},
      {"CON", "_CON"},
      {"x\\nul.w3g", "x\\_nul.w3g"},
      {"Com1.tar.w3g", "_Com1.tar.w3g"},
      {"lpt9\\x", "_lpt9\\x"},
      {"COM0.w3g", "COM0.w3g"},
      {"CONSOLE.w3g", "CONSOLE.w3g"},
      {"CON [Hum].w3g", "CON [Hum].w3g"},
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(AvoidDeviceNames(c.in), c.out) << c.in;
}

class FileTest : public ::testing::Test {
protected:
  void SetUp() override { dir = TestScratchDir(); }
  std::string dir;
};

TEST_F(FileTest, IsDirectoryLeavesTheCurrentDirectory) {
  const std::string cwd = platform::GetCurrentDir();
  ASSERT_TRUE(WriteBytes(dir + "\\file", "x"));
  EXPECT_TRUE(IsDirectory(dir));
  EXPECT_TRUE(IsDirectory(dir + "\\"));
  EXPECT_FALSE(IsDirectory(dir + "\\file"));
  EXPECT_FALSE(IsDirectory(dir + "\\missing"));
  EXPECT_FALSE(IsDirectory(""));
  EXPECT_EQ(platform::GetCurrentDir(), cwd);
}

TEST_F(FileTest, MakePathDirsCreatesFoldersNotTheFile) {
  MakePathDirs(dir + "\\a\\b\\x.w3g");
  EXPECT_TRUE(IsDirectory(dir + "\\a"));
  EXPECT_TRUE(IsDirectory(dir + "\\a\\b"));
  EXPECT_FALSE(platform::PathExists(dir + "\\a\\b\\x.w3g"));
}

TEST_F(FileTest, MakePathDirsWithARelativePath) {
  const std::string cwd = platform::GetCurrentDir();
  ASSERT_TRUE(platform::SetCurrentDir(dir));
  MakePathDirs("x.w3g");
  MakePathDirs("R\\a\\x.w3g");
  MakePathDirs("R\\b\\x.w3g"); // resolved against the same folder again
  EXPECT_FALSE(platform::PathExists("x.w3g"));
  EXPECT_TRUE(IsDirectory(dir + "\\R\\a"));
  EXPECT_TRUE(IsDirectory(dir + "\\R\\b"));
  platform::SetCurrentDir(cwd);
}

TEST_F(FileTest, MakePathDirsGoesOnPastAFailure) {
  ASSERT_TRUE(WriteBytes(dir + "\\file", "x"));
  MakePathDirs(dir + "\\file\\a\\x.w3g"); // 'file' blocks the way
  EXPECT_FALSE(IsDirectory(dir + "\\file\\a"));
  EXPECT_EQ(ReadBytes(dir + "\\file"), "x");
}

TEST_F(FileTest, FileReadable) {
  const std::string file = dir + "\\replay.w3g";
  ASSERT_TRUE(WriteBytes(file, "data"));
  EXPECT_TRUE(FileReadable(file));
  EXPECT_FALSE(FileReadable(""));
  EXPECT_FALSE(FileReadable(dir));
  EXPECT_FALSE(FileReadable(dir + "\\missing.w3g"));
}

TEST_F(FileTest, FileReadableIsFalseForAReadOnlyFile) {
  const std::string file = dir + "\\readonly.w3g";
  ASSERT_TRUE(WriteBytes(file, "data"));
  ASSERT_TRUE(MakeReadOnly(file));
  EXPECT_FALSE(FileReadable(file));
}

TEST_F(FileTest, FileReadableWhileAnotherProgramHoldsTheFile) {
  const std::string file = dir + "\\held.w3g";
  ASSERT_TRUE(WriteBytes(file, "data"));
  {
    HeldFile writer(file, true, false); // the game, still writing
    ASSERT_TRUE(writer.Held());
    EXPECT_FALSE(FileReadable(file));
  }
  EXPECT_TRUE(FileReadable(file));
  {
    HeldFile reader(file, false, true); // a reader that shares all
    ASSERT_TRUE(reader.Held());
    EXPECT_TRUE(FileReadable(file));
  }
}

} // namespace
