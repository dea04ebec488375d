/*
 * Tests how the replay folders to serve are found. SplitFolderList splits the ReplaysPath setting
 * on semicolons. GameReplayFolders looks below each Documents folder for the game's replay
 * folders, and ServedFolders combines the setting with those. Each fixture test gets its own
 * scratch folder holding a Documents folder, and the log is pointed there. Without the setting,
 * the default ReplaysPath is served first and then the game's folders, each once. With the
 * setting, only the listed entries are served, repeats dropped, and MissingListedFolders names
 * those that do not exist.
 */
#include <gtest/gtest.h>

#include "filework/uFileWork.h"
#include "filing/ReplayFolders.h"
#include "log/uLog.h"
#include "options/uOptions.h"
#include "support/TestSupport.h"

namespace {

using Folders = std::vector<std::string>;

// Splitting keeps order and repeats; only the ends of an entry are trimmed, so the inner space of
// "D:\\B b" stays.
TEST(SplitFolderList, EntriesTrimmedAndEmptyOnesSkipped) {
  const struct {
    std::string value;
    Folders entries;
  } cases[] = {
      {"", {}},
      {" \t ", {}},
      {"C:\\Games\\replay", {"C:\\Games\\replay"}},
      {" D:\\A ;\tD:\\B b\t", {"D:\\A", "D:\\B b"}},
      {";;D:\\A;; ;D:\\B;", {"D:\\A", "D:\\B"}},
      {"D:\\A;D:\\A", {"D:\\A", "D:\\A"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(SplitFolderList(c.value), c.entries) << c.value;
}

// A Documents folder of the test's own, holding what the game would make.
class ReplayFoldersTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TestScratchDir();
    docs = dir + "\\Documents";
    MakePathDirs(docs + "\\");
    // Logging goes into the scratch folder while a test runs; TearDown passes an empty path to
    // stop that.
    SetLogFilePath(dir + "\\Quorvel.log");
  }
  void TearDown() override { SetLogFilePath(""); }

  // Folders below Documents; a path after "file:" is made a file instead.
  void Make(const Folders &paths) {
    for (const std::string &p : paths) {
      // "file:" is five characters, so substr(5) is the path. Without a trailing backslash
      // MakePathDirs makes only the parents, and the file is written in their place.
      if (p.rfind("file:", 0) == 0) {
        MakePathDirs(docs + "\\" + p.substr(5));
        ASSERT_TRUE(WriteBytes(docs + "\\" + p.substr(5), "x"));
      } else {
        MakePathDirs(docs + "\\" + p + "\\");
      }
    }
  }
  Folders Below(const Folders &relative) const {
    Folders full;
    for (const std::string &r : relative)
      full.push_back(docs + "\\" + r);
    return full;
  }
  // Options as after reading a settings file with these lines.
  void LoadSettings(TOptions &o, const std::string &lines) {
    ASSERT_TRUE(WriteBytes(dir + "\\Quorvel.ini", lines));
    o.LoadFromFile(dir + "\\Quorvel.ini");
  }
  std::string dir, docs;
};

// A Replays folder counts only if it is a folder: net + "6\\Replays" is a file and account 7 is a
// file, so only 8 is found. The older "Replay" folder comes before the accounts, and accounts come
// in name order, e.g. 0 before 4242.
TEST_F(ReplayFoldersTest, TheFoldersOfEachGameRelease) {
  const std::string game = "Warcraft III\\";
  const std::string net = game + "BattleNet\\";
  const struct {
    const char *name;
    Folders made, found;
  } cases[] = {
      {"no game", {}, {}},
      {"the game's folder without replays", {game + "Maps"}, {}},
      {"1.28 to 1.31", {game + "Replay"}, {game + "Replay"}},
      {"accounts in name order, the older folder first",
       {net + "4242\\Replays\\Autosaved", net + "0\\Replays", game + "Replay"},
       {game + "Replay", net + "0\\Replays", net + "4242\\Replays"}},
      {"an account without replays, and things that are not folders",
       {net + "5", "file:" + net + "6\\Replays", "file:" + net + "7",
        net + "8\\Replays"},
       {net + "8\\Replays"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp(); // an empty Documents folder for each case
    Make(c.made);
    EXPECT_EQ(GameReplayFolders({docs}), Below(c.found));
  }
}

TEST_F(ReplayFoldersTest, SeveralDocumentsFoldersOneAfterTheOther) {
  const std::string other = dir + "\\Other";
  MakePathDirs(other + "\\Warcraft III\\BattleNet\\1\\Replays\\");
  Make({"Warcraft III\\BattleNet\\2\\Replays"});
  // A Documents folder that does not exist is passed over, and the results follow the order of the
  // folders given.
  EXPECT_EQ(GameReplayFolders({other, dir + "\\missing", docs}),
            (Folders{other + "\\Warcraft III\\BattleNet\\1\\Replays",
                     docs + "\\Warcraft III\\BattleNet\\2\\Replays"}));
}

TEST_F(ReplayFoldersTest, WithoutTheSettingTheDefaultFolderAndTheGamesOnes) {
  Make({"Warcraft III\\Replay", "Warcraft III\\BattleNet\\0\\Replays"});
  TOptions o;
  // The line names no ReplaysPath, so Get returns the default, which need not exist.
  LoadSettings(o, "%PC = &\n");
  Folders expected = {o.Get("ReplaysPath")};
  for (const std::string &f :
       Below({"Warcraft III\\Replay", "Warcraft III\\BattleNet\\0\\Replays"}))
    expected.push_back(f);
  EXPECT_EQ(ServedFolders(o, {docs}), expected);
  EXPECT_EQ(MissingListedFolders(o), Folders{}); // the default may be missing

  // The default folder that is one of the game's is served once, first.
  o.Set("ReplaysPath", docs + "\\Warcraft III\\BattleNet\\0\\Replays\\");
  // The result keeps the setting's trailing backslash, yet the game's folder named without it is
  // not listed again.
  EXPECT_EQ(ServedFolders(o, {docs}),
            (Folders{docs + "\\Warcraft III\\BattleNet\\0\\Replays\\",
                     docs + "\\Warcraft III\\Replay"}));
}

TEST_F(ReplayFoldersTest, TheSettingNamesExactlyTheServedFolders) {
  Make({"Warcraft III\\Replay", "mine"});
  TOptions o;
  const std::string mine = docs + "\\mine", gone = dir + "\\gone";
  // Spaces around ';' are trimmed and the second "mine" is dropped, but gone is still served
  // although it does not exist.
  LoadSettings(o, "ReplaysPath = " + mine + " ; " + gone + ";" + mine + "\n");
  EXPECT_EQ(ServedFolders(o, {docs}), (Folders{mine, gone}));
  EXPECT_EQ(MissingListedFolders(o), Folders{gone});

  // Loading again into the same options replaces the earlier list rather than adding to it.
  LoadSettings(o, "ReplaysPath = ;\n"); // names none: none is served
  EXPECT_EQ(ServedFolders(o, {docs}), Folders{});
  EXPECT_EQ(MissingListedFolders(o), Folders{});
}

} // namespace
