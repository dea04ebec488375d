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
      // Blanks and dots before the extension, as Windows drops them.
      {"NUL .w3g", "_NUL .w3g"},
      {"x\\con..w3g", "x\\_con..w3g"},
      {"NUL .w3x\\a", "_NUL .w3x\\a"},
      {"Aux  ", "_Aux  "},
      {" NUL.w3g", " NUL.w3g"},
      {"NUL x.w3g", "NUL x.w3g"},
      // The superscript digits one to three, and the console's own names.
      {"COM\xC2\xB9.w3g", "_COM\xC2\xB9.w3g"},
      {"lpt\xC2\xB2", "_lpt\xC2\xB2"},
      {"LPT\xC2\xB3 .w3g", "_LPT\xC2\xB3 .w3g"},
      {"COM\xE2\x81\xB4.w3g", "COM\xE2\x81\xB4.w3g"}, // superscript four
      {"COM\xC2\xB9\xC2\xB9", "COM\xC2\xB9\xC2\xB9"},
      {"CONIN$", "_CONIN$"},
      {"conout$.w3g", "_conout$.w3g"},
      {"CONIN", "CONIN"},
      {"CONOUT$x", "CONOUT$x"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(AvoidDeviceNames(c.in), c.out) << c.in;
}

std::string Repeat(const std::string &text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += text;
  return out;
}

std::string Joined(const std::string &item, std::size_t times,
                   const std::string &separator) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += (i ? separator : "") + item;
  return out;
}

// Fifteen Cyrillic letters, nine Chinese ones, a character outside the
// basic plane (two UTF-16 units).
const std::string Cyrillic15 = Repeat("\xD0\x96", 15);
const std::string Chinese9 = Repeat("\xE9\xBE\x8D", 9);
const std::string Emoji = "\xF0\x9F\x98\x80";

struct FitCase {
  const char *what;
  std::string folder, relative, fitted;
};

// A 24-player game of 15-letter Cyrillic names: Linux's 255 bytes bind.
// The name keeps 6 whole players and 12 letters of the next in 246 bytes
// (a 13th letter would make 248), the counter's 4 bytes left free.
FitCase BigCyrillicGame() {
  const std::string player = Cyrillic15 + " [Hum]"; // 36 bytes
  const std::string team = Joined(player, 12, "+");
  return {"24 Cyrillic players", "C:\\Users\\x\\Documents\\Replay",
          "Quorvel\\7.3.2004\\" + team + "-vs-" + team + " (24)Map.w3g",
          "C:\\Users\\x\\Documents\\Replay\\Quorvel\\7.3.2004\\" +
              Repeat(player + "+", 6) + Repeat("\xD0\x96", 12) + ".w3g"};
}

// A 4v4 of 9-character Chinese names (33 bytes a player): 247 bytes hold
// 7 players, their separators and 2 characters of the eighth.
FitCase ChineseFourVersusFour() {
  const std::string player = Chinese9 + " [Orc]";
  const std::string team = Joined(player, 4, "+");
  return {"4v4 Chinese players", "D:\\R",
          "Quorvel\\7.3.2004\\" + team + "-vs-" + team + " (8)Map.w3g",
          "D:\\R\\Quorvel\\7.3.2004\\" + team + "-vs-" +
              Joined(player, 3, "+") + "+" + Repeat("\xE9\xBE\x8D", 2) +
              ".w3g"};
}

TEST(FitPath, Names) {
  const std::string folder200 = "C:\\" + std::string(200, 'f'); // 203 units
  const std::string folder244 = "C:\\" + std::string(244, 'f'); // 247 units
  const FitCase cases[] = {
      {"short names stay", "D:\\R", "Quorvel\\7.3.2004\\a b.w3g",
       "D:\\R\\Quorvel\\7.3.2004\\a b.w3g"},
      {"empty components go", "D:\\R\\", "\\a\\\\b.w3g\\", "D:\\R\\a\\b.w3g"},
      {"navigation stays", "D:\\R", "..\\.\\x.w3g", "D:\\R\\..\\.\\x.w3g"},
      {"device names", "D:\\R", "NUL .w3x\\con..w3g",
       "D:\\R\\_NUL .w3x\\_con..w3g"},
      {"trailing dots and blanks", "D:\\R", "Dots...\\Blanks  \\x. .",
       "D:\\R\\Dots\\Blanks\\x__"},
      // What empty values leave: no stray blank, no empty folder.
      {"an empty value before the extension", "D:\\R", "Q\\A-vs-B  .w3g",
       "D:\\R\\Q\\A-vs-B.w3g"},
      {"folders trimmed at both ends", "D:\\R", " .Q. \\ 1.1.2020 \\ a b .w3g",
       "D:\\R\\Q\\1.1.2020\\ a b.w3g"},
      {"a folder left empty goes", "D:\\R", "Q\\ \\. .\\x.w3g",
       "D:\\R\\Q\\x.w3g"},
      {"a name of blanks and its extension", "D:\\R", "Q\\  .w3g",
       "D:\\R\\Q\\.w3g"},
      {"no folder", "", "a.w3g", "a.w3g"},
      BigCyrillicGame(),
      ChineseFourVersusFour(),
      // 251 of 255, the counter's room left.
      {"a long ASCII name", "R", std::string(300, 'a') + ".w3g",
       "R\\" + std::string(247, 'a') + ".w3g"},
      // A folder within what CreateDirectory takes: 247 units.
      {"a long folder from the template", "R",
       std::string(300, 'a') + "\\x.w3g",
       "R\\" + std::string(245, 'a') + "\\x.w3g"},
      // Never inside a character: 'ab' and 81 of them make 245 bytes, an
      // 82nd would make 248.
      {"a character is never split", "R",
       "ab" + Repeat("\xE4\xB8\xAD", 100) + ".w3g",
       "R\\ab" + Repeat("\xE4\xB8\xAD", 81) + ".w3g"},
      {"an invalid byte counts as one", "R", std::string(300, '\xFF') + ".w3g",
       "R\\" + std::string(247, '\xFF') + ".w3g"},
      // The path: 204 units before the last component leave it 51 of 255,
      // 23 characters of two units and the extension.
      {"the path limit", folder200, Repeat(Emoji, 100) + ".w3g",
       folder200 + "\\" + Repeat(Emoji, 23) + ".w3g"},
      {"the path limit, a short folder from the template", folder200,
       "x\\" + std::string(100, 'b') + ".w3g",
       folder200 + "\\x\\" + std::string(45, 'b') + ".w3g"},
      // The last component keeps 32 units: the template's folder gives way,
      // down to 222 units for the folders.
      {"the template's folder gives way", folder200,
       std::string(100, 'p') + "\\" + std::string(100, 'm') + ".w3g",
       folder200 + "\\" + std::string(18, 'p') + "\\" + std::string(28, 'm') +
           ".w3g"},
      {"the rightmost folder first, then the next", folder200,
       std::string(30, 'p') + "\\" + std::string(30, 'q') + "\\" +
           std::string(100, 'm') + ".w3g",
       folder200 + "\\" + std::string(16, 'p') + "\\q\\" +
           std::string(28, 'm') + ".w3g"},
      // 248 units before it leave the last component 7: '_CON.w3g' would
      // not fit, so one letter less.
      {"a device name made by cutting", folder244,
       "CON" + std::string(100, 'x') + ".w3g", folder244 + "\\CO.w3g"},
      // Cut at a blank: the blank becomes '_'.
      {"trailing blank after cutting", "R",
       std::string(250, 'a') + " bbbbbbbbbb",
       "R\\" + std::string(250, 'a') + "_"},
      {"nothing to name", "D:\\R", "\\", ""},
      {"the folder alone too long", "C:\\" + std::string(245, 'f'), "x.w3g",
       ""},
      {"the folder too long with one character of each template folder",
       folder244, "a\\b.w3g", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FitPath(c.folder, c.relative), c.fitted) << c.what;
}

class FileTest : public ::testing::Test {
protected:
  void SetUp() override { dir = TestScratchDir(); }
  std::string dir;
};

// The file systems take fitted names, and the same with the largest
// counter the room was kept for.
TEST_F(FileTest, FittedNamesCanBeCreated) {
  const std::string relatives[] = {
      BigCyrillicGame().relative,
      ChineseFourVersusFour().relative,
      std::string(100, 'f') + "\\" + Repeat(Cyrillic15, 20) + "\\" +
          Repeat(Emoji, 200) + ".w3g",
      std::string(300, 'a') + "\\" + std::string(300, 'b') + ".w3g",
      "NUL .w3x\\con..w3g",
  };
  for (const std::string &relative : relatives) {
    const std::string fitted = FitPath(dir, relative);
    ASSERT_FALSE(fitted.empty()) << relative;
    MakePathDirs(fitted);
    const std::string counted =
        fitted.substr(0, fitted.size() - 4) + "_999.w3g";
    EXPECT_TRUE(WriteBytes(fitted, "replay")) << fitted;
    EXPECT_TRUE(WriteBytes(counted, "replay 999")) << counted;
    EXPECT_EQ(ReadBytes(fitted), "replay") << fitted;
    EXPECT_EQ(ReadBytes(counted), "replay 999") << counted;
  }
}

// A killed writer's temporary file goes; a running writer's, its own and
// any other file stay.
TEST_F(FileTest, RemoveStaleTempsTakesOnlyThoseOfEndedProcesses) {
  const std::string self = std::to_string(platform::ProcessId());
  const struct {
    std::string name;
    bool stays;
  } cases[] = {
      {"~Quorvel-library.js-3999999999.tmp", false},
      {"~Quorvel-3999999999.tmp", false},
      {"~Quorvel-file-3999999999.tmp", false},
      {"~Quorvel-library.js-" + self + ".tmp", true},
      {"~Quorvel-library.js-39999999999.tmp", true}, // no process id
      {"~Quorvel-library.js-x3999999999.tmp", true},
      {"~Quorvel-open-game.tmp", true},
      {"~Quorvel.tmp", true}, // the save cycle's, which it recovers itself
      {"Quorvel-3999999999.tmp", true},
      {"~Quorvel-3999999999.w3g", true},
  };
  for (const auto &c : cases)
    ASSERT_TRUE(WriteBytes(dir + "\\" + c.name, "x")) << c.name;
  RemoveStaleTemps(dir);
  for (const auto &c : cases)
    EXPECT_EQ(platform::PathExists(dir + "\\" + c.name), c.stays) << c.name;
}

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
