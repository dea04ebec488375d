#include <gtest/gtest.h>

#include <regex>

#include "app/Quorvel.h"
#include "filework/uFileWork.h"
#include "log/uLog.h"
#include "options/uOptions.h"
#include "replay/ReplayBuilder.h"
#include "support/HeldFile.h"
#include "support/TestSupport.h"

namespace {

// A real replay and the name the default template gives it.
const char *const ReplayA = "126__999.w3g";
const char *const NameA = "Numedynumnum [Ud]+khuyen [Ran]-vs-FarFromAnyRoad "
                          "[Ud]+BAR-2-1-RMA [Hum] w3arena__maelstrom__v2";
const char *const ReplayB = "200__2.0.2-Melee.w3g";
const char *const NameB = "BogdanW4 [Ran]-vs-BogdanW3 [Ran] (4)legends";

class SaveCycleTest : public ::testing::Test {
protected:
  void SetUp() override {
    SKIP_WITHOUT_REPLAYS();
    SetUpFolder();
    a = ReadBytes(ReplayPath(ReplayA));
    b = ReadBytes(ReplayPath(ReplayB));
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    ASSERT_NE(a, b);
  }
  // A fresh replay folder, the log in it, and the options pointing there;
  // the library page, tested on its own, off.
  void SetUpFolder() {
    dir = TestScratchDir();
    SetLogFilePath(dir + "\\Quorvel.log");
    Options = new TOptions;
    Options->Set("ReplaysPath", dir);
    Options->Set("LibraryPage", "0");
    seenRecords = LogRecords(dir + "\\Quorvel.log").size();
  }
  void TearDown() override {
    delete Options;
    Options = nullptr;
    SetLogFilePath("");
  }

  std::string At(const std::string &relative) const {
    return dir + "\\" + relative;
  }
  // The same as log records name it: as the system shows paths.
  std::string LoggedAt(const std::string &relative) const {
    return platform::ShownPath(At(relative));
  }
  // The game leaves a replay behind.
  void GameWrites(const std::string &bytes) {
    ASSERT_TRUE(WriteBytes(At("LastReplay.w3g"), bytes));
  }
  std::string Filed(const std::string &name) const {
    return "Quorvel\\" + TodayFolder() + "\\" + name + ".w3g";
  }
  // What the folder holds besides the log, the record of what is filed and
  // the lock of the folder filed into.
  std::vector<std::string> Tree() const {
    std::vector<std::string> all = ListTree(dir);
    std::erase_if(all, [](const std::string &path) {
      const std::string name = path.substr(path.rfind('\\') + 1);
      return name == "Quorvel.log" || name == RecordFileName ||
             name == platform::FolderLockName;
    });
    return all;
  }
  std::vector<std::string> NewErrors() {
    const std::vector<std::string> all = LogRecords(dir + "\\Quorvel.log");
    std::vector<std::string> fresh(all.begin() + static_cast<long>(seenRecords),
                                   all.end());
    seenRecords = all.size();
    return fresh;
  }

  void MovedNameCannotBeReplaced(bool readOnly);

  std::string dir, a, b;
  std::size_t seenRecords = 0;
};

TEST_F(SaveCycleTest, FilesTheReplayAndMovesTheGamesFileAside) {
  GameWrites(a);
  SaveLastReplay(dir);
  EXPECT_EQ(Tree(), (std::vector<std::string>{
                        "Last Replay.w3g", "Quorvel\\",
                        "Quorvel\\" + TodayFolder() + "\\", Filed(NameA)}));
  EXPECT_EQ(ReadBytes(At(Filed(NameA))), a);
  EXPECT_EQ(ReadBytes(At("Last Replay.w3g")), a);
  EXPECT_EQ(NewErrors(), std::vector<std::string>{});

  SaveLastReplay(dir); // nothing new: nothing happens
  EXPECT_EQ(Tree().size(), 4u);
}

// Another game under the same name gets a counter; the same game again is
// filed once.
TEST_F(SaveCycleTest, SameNameGetsACounter) {
  for (const std::string &bytes : {a, a + "other game", a + "third", a}) {
    GameWrites(bytes);
    SaveLastReplay(dir);
  }
  EXPECT_EQ(ReadBytes(At(Filed(NameA))), a);
  EXPECT_EQ(ReadBytes(At(Filed(std::string(NameA) + "_1"))), a + "other game");
  EXPECT_EQ(ReadBytes(At(Filed(std::string(NameA) + "_2"))), a + "third");
  EXPECT_EQ(Tree().size(), 6u);
}

TEST_F(SaveCycleTest, NothingIsTouchedWithoutAReplay) {
  ASSERT_TRUE(WriteBytes(At("Last Replay.w3g"), b));
  for (int i = 0; i < 5; ++i)
    SaveLastReplay(dir);
  EXPECT_EQ(Tree(), std::vector<std::string>{"Last Replay.w3g"});
  EXPECT_EQ(ReadBytes(At("Last Replay.w3g")), b);
}

TEST_F(SaveCycleTest, AReplayStillBeingWrittenIsLeftAlone) {
  GameWrites(a);
  {
    HeldFile game(At("LastReplay.w3g"), true, false);
    ASSERT_TRUE(game.Held());
    SaveLastReplay(dir);
    EXPECT_EQ(Tree(), std::vector<std::string>{"LastReplay.w3g"});
  }
  SaveLastReplay(dir);
  EXPECT_EQ(ReadBytes(At(Filed(NameA))), a);
}

TEST_F(SaveCycleTest, OlderMovedFileIsReplaced) {
  ASSERT_TRUE(WriteBytes(At("Last Replay.w3g"), b));
  GameWrites(a);
  SaveLastReplay(dir);
  EXPECT_EQ(ReadBytes(At("Last Replay.w3g")), a);
}

// A copy that cannot be made keeps the replay where the next game cannot
// overwrite it, and says so in the log.
TEST_F(SaveCycleTest, FailedCopyKeepsTheReplay) {
  ASSERT_TRUE(WriteBytes(At("blocked"), "a file, not a folder"));
  Options->Set("NewReplayName", "blocked\\%map%e");
  GameWrites(a);
  SaveLastReplay(dir);
  EXPECT_EQ(ReadBytes(At("Last Replay_1.w3g")), a);
  EXPECT_FALSE(platform::PathExists(At("Last Replay.w3g")));
  const std::vector<std::string> errors = NewErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(Cp1251(" Ошибка: "), 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("Last Replay_1.w3g"), std::string::npos);

  // The next replay, filed or not, leaves the kept one alone.
  GameWrites(b);
  SaveLastReplay(dir);
  EXPECT_EQ(ReadBytes(At("Last Replay_1.w3g")), a);
  EXPECT_EQ(ReadBytes(At("Last Replay_2.w3g")), b);
}

TEST_F(SaveCycleTest, MovedNameThatIsTheGamesOwnFile) {
  Options->Set("LastReplayNewName", "LastReplay.w3g");
  GameWrites(a);
  SaveLastReplay(dir);
  EXPECT_EQ(ReadBytes(At(Filed(NameA))), a);
  EXPECT_EQ(ReadBytes(At("LastReplay_1.w3g")), a);
  EXPECT_FALSE(platform::PathExists(At("LastReplay.w3g")));
  SaveLastReplay(dir); // filed once only
  EXPECT_FALSE(platform::PathExists(At(Filed(std::string(NameA) + "_1"))));
}

// An older file at the moved name that cannot be replaced: the new replay is
// filed (never the older file), once, and kept under a numbered name.
void SaveCycleTest::MovedNameCannotBeReplaced(bool readOnly) {
  GameWrites(b); // the older replay, filed
  SaveLastReplay(dir);
  ASSERT_EQ(ReadBytes(At("Last Replay.w3g")), b);
  if (readOnly) {
    ASSERT_TRUE(MakeReadOnly(At("Last Replay.w3g")));
  }
  HeldFile other(At("Last Replay.w3g"), false, false);
  ASSERT_TRUE(other.Held());
  GameWrites(a);
  SaveLastReplay(dir);
  SaveLastReplay(dir);
  EXPECT_EQ(ReadBytes(At(Filed(NameA))), a);
  EXPECT_FALSE(platform::PathExists(At(Filed(std::string(NameA) + "_1"))));
  EXPECT_FALSE(platform::PathExists(At("LastReplay.w3g")));
  // Kept aside, or, where the system lets go of a held file (Linux), moved
  // as usual.
  const bool aside = platform::PathExists(At("Last Replay_1.w3g"));
  EXPECT_EQ(ReadBytes(At(aside ? "Last Replay_1.w3g" : "Last Replay.w3g")), a);
  if (readOnly) {
    EXPECT_TRUE(aside);
  }
  if (aside) {
    const std::vector<std::string> records = NewErrors();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], Cp1251(" Предупреждение: Имя ") +
                              LoggedAt("Last Replay.w3g") +
                              Cp1251(" занято, повтор игры перенесён в ") +
                              LoggedAt("Last Replay_1.w3g"));
  }
}

TEST_F(SaveCycleTest, MovedNameHeldOpen) { MovedNameCannotBeReplaced(false); }
TEST_F(SaveCycleTest, MovedNameReadOnly) { MovedNameCannotBeReplaced(true); }

TEST_F(SaveCycleTest, TakenTargetNamesAreSkipped) {
  MakePathDirs(At(Filed(NameA)));
  ASSERT_TRUE(WriteBytes(At(Filed(NameA)), "read-only"));
  ASSERT_TRUE(MakeReadOnly(At(Filed(NameA))));
  MakePathDirs(At(Filed(std::string(NameA) + "_1")) + "\\");
  GameWrites(a);
  SaveLastReplay(dir);
  EXPECT_EQ(ReadBytes(At(Filed(NameA))), "read-only");
  EXPECT_EQ(ReadBytes(At(Filed(std::string(NameA) + "_2"))), a);
}

TEST_F(SaveCycleTest, RelativeReplaysPathKeepsMeaningTheSameFolder) {
  const std::string cwd = platform::GetCurrentDir();
  ASSERT_TRUE(platform::SetCurrentDir(dir));
  MakePathDirs(At("games\\replay\\"));
  for (const std::string *bytes : {&a, &b, &a}) {
    ASSERT_TRUE(WriteBytes(At("games\\replay\\LastReplay.w3g"), *bytes));
    SaveLastReplay("games\\replay");
  }
  EXPECT_EQ(platform::GetCurrentDir(), dir);
  platform::SetCurrentDir(cwd);
  EXPECT_EQ(ReadBytes(At("games\\replay\\" + Filed(NameA))), a);
  EXPECT_EQ(ReadBytes(At("games\\replay\\" + Filed(NameB))), b);
}

TEST_F(SaveCycleTest, DeviceNamesNeverReachTheFileSystem) {
  Options->Set("NewReplayName", "aux\\con%e");
  GameWrites(a);
  SaveLastReplay(dir);
  EXPECT_EQ(ReadBytes(At("_aux\\_con.w3g")), a);
}

// The same for tests whose replays are made to order: they need no real ones.
class MadeReplaySaveCycle : public SaveCycleTest {
protected:
  void SetUp() override { SetUpFolder(); }
};

// A replay made so that its map and player are device names.
TEST_F(MadeReplaySaveCycle, CraftedReplayWithDeviceNames) {
  GameSpec game;
  game.Host = {1, "nul", std::string(1, '\0')};
  game.MapPath = "Maps\\Con.w3x";
  game.Slots = {{1, 2, 0, 0, 0x01, 1}};
  Options->Set("NewReplayName", "%map\\%players%e");
  Options->Set("%PS", "%PN");
  GameWrites(MakeReplay(GameData(game)));
  SaveLastReplay(dir);
  EXPECT_EQ(Tree(), (std::vector<std::string>{"Last Replay.w3g", "_Con\\",
                                              "_Con\\_nul.w3g"}));
}

// Map names that Windows takes for a device, blanks and dots before the
// extension included, never send the copy to the device.
TEST_F(MadeReplaySaveCycle, DeviceNamesWithBlanksAndDots) {
  struct {
    std::string map, filed;
  } cases[] = {
      {"NUL .w3x", "_NUL.w3g"},
      {"con..w3x", "_con..w3g"},
      {"CONOUT$.w3x", "_CONOUT$.w3g"},
  };
  Options->Set("NewReplayName", "%map%e");
  for (const auto &c : cases) {
    GameSpec game;
    game.MapPath = "Maps\\" + c.map;
    game.Slots = {{1, 2, 0, 0, 0x01, 1}};
    const std::string replay = MakeReplay(GameData(game));
    GameWrites(replay);
    SaveLastReplay(dir);
    EXPECT_EQ(ReadBytes(At(c.filed)), replay) << c.map;
  }
}

// A 24-player game whose long Cyrillic names make a name longer than any
// file system takes: it is filed under a shortened name that keeps the start
// and the extension, the same name each time.
TEST_F(MadeReplaySaveCycle, HugeGameGetsANameThatFits) {
  GameSpec game;
  const std::string name = "Длинноеимяигрока"; // 16 letters, 32 bytes
  game.Host = {1, name + "01", std::string(1, '\0')};
  for (std::uint8_t id = 2; id <= 24; ++id)
    game.Players.push_back({id,
                            name + (id < 10 ? "0" : "") + std::to_string(id),
                            std::string(1, '\0')});
  for (std::uint8_t id = 1; id <= 24; ++id)
    game.Slots.push_back(
        {id, 2, 0, static_cast<std::uint8_t>(id % 2), 0x01, 1});
  const std::string replay = MakeReplay(GameData(game));
  for (int i = 0; i < 2; ++i) {
    GameWrites(i == 0 ? replay : replay + "another game");
    SaveLastReplay(dir);
  }
  const std::vector<std::string> tree = Tree();
  ASSERT_EQ(tree.size(), 5u) << ::testing::PrintToString(tree);
  const std::string first = tree[3], second = tree[4];
  const std::string prefix = "Quorvel\\" + TodayFolder() + "\\" + name + "01";
  EXPECT_EQ(first.rfind(prefix, 0), 0u) << first;
  EXPECT_EQ(first.substr(first.size() - 4), ".w3g");
  EXPECT_EQ(second, NumberedName(first, 1));
  EXPECT_LE(first.size() - first.rfind('\\') - 1, 255u);
  EXPECT_EQ(ReadBytes(At(first)), replay);
  EXPECT_EQ(NewErrors(), std::vector<std::string>{});
}

// The moved name may lie in a folder of its own: the folder is made.
TEST_F(SaveCycleTest, MovedNameInAMissingFolder) {
  Options->Set("LastReplayNewName", "Archive\\Last Replay.w3g");
  GameWrites(a);
  SaveLastReplay(dir);
  EXPECT_EQ(ReadBytes(At("Archive\\Last Replay.w3g")), a);
  EXPECT_EQ(ReadBytes(At(Filed(NameA))), a);
  EXPECT_EQ(NewErrors(), std::vector<std::string>{});
}

// When the game's file cannot be moved at all, it is filed where it lies,
// once, and one error record says why; the next game's file is filed again.
TEST_F(SaveCycleTest, ReplayThatCannotBeMovedIsFiledOnce) {
  ASSERT_TRUE(WriteBytes(At("Archive"), "a file where the folder should be"));
  Options->Set("LastReplayNewName", "Archive\\Last Replay.w3g");
  GameWrites(a);
  for (int i = 0; i < 3; ++i)
    SaveLastReplay(dir);
  EXPECT_EQ(ReadBytes(At(Filed(NameA))), a);
  EXPECT_FALSE(platform::PathExists(At(Filed(std::string(NameA) + "_1"))));
  EXPECT_EQ(ReadBytes(At("LastReplay.w3g")), a);
  const std::vector<std::string> errors = NewErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(LoggedAt(Filed(NameA))), std::string::npos)
      << errors[0];

  GameWrites(b);
  SaveLastReplay(dir);
  EXPECT_EQ(ReadBytes(At(Filed(NameB))), b);
}

// What a save cut short by the end of the process leaves behind: the moved
// replay, the marker beside it (the game's file's size and time, then the
// copy's target), and maybe a part of the copy under its temporary name.
class InterruptedSave : public SaveCycleTest {
protected:
  void Interrupt(const std::string &moved, const std::string &target,
                 bool partialCopy) {
    ASSERT_TRUE(WriteBytes(At("Last Replay.w3g"), moved));
    platform::FileStamp stamp;
    ASSERT_TRUE(platform::GetFileStamp(At("Last Replay.w3g"), stamp));
    ASSERT_TRUE(WriteBytes(At("Last Replay.w3g.pending"),
                           std::to_string(stamp.Size) + " " +
                               std::to_string(stamp.Modified) + "\n" +
                               At(target) + "\n"));
    if (partialCopy) {
      MakePathDirs(At(target));
      ASSERT_TRUE(WriteBytes(TempPathFor(At(target), SaveTempName),
                             moved.substr(0, moved.size() / 2)));
    }
  }
};

TEST_F(InterruptedSave, TheNextStartFilesTheMovedReplay) {
  Interrupt(a, Filed(NameA), true);
  FinishInterruptedSave(dir);
  EXPECT_EQ(Tree(), (std::vector<std::string>{
                        "Last Replay.w3g", "Quorvel\\",
                        "Quorvel\\" + TodayFolder() + "\\", Filed(NameA)}));
  EXPECT_EQ(ReadBytes(At(Filed(NameA))), a);

  // The next game's replay then takes the moved name as usual.
  GameWrites(b);
  SaveLastReplay(dir);
  EXPECT_EQ(ReadBytes(At("Last Replay.w3g")), b);
  EXPECT_EQ(ReadBytes(At(Filed(NameA))), a);
}

TEST_F(InterruptedSave, ACopyAlreadyWholeIsNotFiledTwice) {
  MakePathDirs(At(Filed(NameA)));
  ASSERT_TRUE(WriteBytes(At(Filed(NameA)), a));
  Interrupt(a, Filed(NameA), false);
  FinishInterruptedSave(dir);
  EXPECT_EQ(Tree().size(), 4u);
}

// Cut short before the game's file was moved: the moved name still holds the
// previous replay, filed long ago; the game's file waits for the next save.
TEST_F(InterruptedSave, BeforeTheMoveNothingIsFiledTwice) {
  Interrupt(a, Filed(NameA), false);
  MakePathDirs(At(Filed(NameB)));
  ASSERT_TRUE(WriteBytes(At(Filed(NameB)), b));      // filed long ago
  ASSERT_TRUE(WriteBytes(At("Last Replay.w3g"), b)); // another stamp
  GameWrites(a);
  SaveLastReplay(dir);
  EXPECT_EQ(ReadBytes(At(Filed(NameA))), a);
  EXPECT_EQ(ReadBytes(At("Last Replay.w3g")), a);
  EXPECT_FALSE(platform::PathExists(At("Last Replay.w3g.pending")));
  EXPECT_FALSE(platform::PathExists(At(Filed(std::string(NameB) + "_1"))));
}

// Killed between the copy and its rename, with the game's length, winner
// and result in the template: the copy the next start files carries all
// three, as a save that was never cut short names it.
TEST_F(InterruptedSave, TheRecoveredCopyIsNamedFromTheWholeGame) {
  Options->Set("NewReplayName", "Quorvel\\%length %winner %result%e");
  Interrupt(b, "Quorvel\\x.w3g", true);
  FinishInterruptedSave(dir);
  std::vector<std::string> filed = ListTree(At("Quorvel"));
  std::erase_if(
      filed, [](const std::string &name) { return !name.ends_with(".w3g"); });
  ASSERT_EQ(filed.size(), 1u) << ::testing::PrintToString(filed);
  EXPECT_TRUE(std::regex_match(
      filed[0], std::regex(R"(\d+m\d\ds BogdanW4 \[Ran\] W\.w3g)")))
      << filed[0];
  EXPECT_EQ(ReadBytes(At("Quorvel\\" + filed[0])), b);
}

// The same with the moved replay cut short, or not a replay at all: the
// first is filed with what could be read, the second kept where it is
// with a warning; neither is lost.
TEST_F(InterruptedSave, ADamagedMovedReplayIsStillKept) {
  struct {
    std::string moved;
    bool filed;
  } cases[] = {{b.substr(0, b.size() * 2 / 3), true},
               {"not a replay at all", false}};
  for (const auto &c : cases) {
    delete Options;
    SetUpFolder(); // an empty folder again
    Options->Set("NewReplayName", "Quorvel\\%length %winner %result%e");
    Interrupt(c.moved, "Quorvel\\x.w3g", true);
    FinishInterruptedSave(dir);
    std::vector<std::string> kept;
    for (const std::string &path : ListTree(dir))
      if (path.ends_with(".w3g") && ReadBytes(At(path)) == c.moved)
        kept.push_back(path);
    EXPECT_EQ(kept.size(), c.filed ? 2u : 1u) << ::testing::PrintToString(kept);
    EXPECT_FALSE(NewErrors().empty());
  }
}

// The whole game is read before the folder's lock is taken, once per
// replay: a `file` run holding the lock never waits for the reading, and
// the looks while it holds it read nothing again.
TEST_F(SaveCycleTest, TheGameIsReadBeforeTheLockIsTaken) {
  Options->Set("NewReplayName", "Quorvel\\%length %players%e");
  const std::string recordFolder = RecordFolder(dir);
  MakePathDirs(recordFolder + "\\");
  int reads = 0;
  bool lockFree = false;
  ReplayReadForName = [&](const std::string &folder) {
    ++reads;
    EXPECT_EQ(folder, dir);
    platform::FolderLock lock;
    lockFree = platform::LockFolder(recordFolder, false, lock) &&
               lock != platform::NoFolderLock;
    platform::UnlockFolder(lock);
  };
  // Another process holds the lock: the replay waits, read once.
  platform::FolderLock held;
  ASSERT_TRUE(platform::LockFolder(recordFolder, false, held));
  GameWrites(b);
  EXPECT_TRUE(SaveLastReplay(dir));
  EXPECT_TRUE(SaveLastReplay(dir));
  EXPECT_EQ(reads, 1);
  platform::UnlockFolder(held);
  EXPECT_FALSE(SaveLastReplay(dir));
  EXPECT_EQ(reads, 1);
  // The next game, with the lock free: it is free while the game is read.
  GameWrites(a);
  SaveLastReplay(dir);
  ReplayReadForName = nullptr;
  EXPECT_EQ(reads, 2);
  EXPECT_TRUE(lockFree);
  std::vector<std::string> filed = ListTree(recordFolder);
  std::erase_if(
      filed, [](const std::string &name) { return !name.ends_with(".w3g"); });
  ASSERT_EQ(filed.size(), 2u) << ::testing::PrintToString(filed);
  EXPECT_TRUE(std::regex_match(
      filed[0],
      std::regex(R"(\d+m\d\ds BogdanW4 \[Ran\]-vs-BogdanW3 \[Ran\]\.w3g)")))
      << filed[0];
}

// Settings reloaded while another process holds the lock: a template that
// now asks for the whole game names the waiting replay with it.
TEST_F(SaveCycleTest, AReadWaitingForTheLockFollowsANewTemplate) {
  Options->Set("NewReplayName", "Quorvel\\%players%e");
  const std::string recordFolder = RecordFolder(dir);
  MakePathDirs(recordFolder + "\\");
  platform::FolderLock held;
  ASSERT_TRUE(platform::LockFolder(recordFolder, false, held));
  GameWrites(b);
  EXPECT_TRUE(SaveLastReplay(dir));
  Options->Set("NewReplayName", "Quorvel\\%length %players%e");
  EXPECT_TRUE(SaveLastReplay(dir));
  platform::UnlockFolder(held);
  EXPECT_FALSE(SaveLastReplay(dir));
  std::vector<std::string> filed = ListTree(recordFolder);
  std::erase_if(
      filed, [](const std::string &name) { return !name.ends_with(".w3g"); });
  ASSERT_EQ(filed.size(), 1u) << ::testing::PrintToString(filed);
  EXPECT_TRUE(std::regex_match(filed[0], std::regex(R"(\d+m\d\ds .*\.w3g)")))
      << filed[0];
}

TEST(UniqueFileName, CounterBeforeTheLastComponentsExtension) {
  const std::string dir = ScratchDir("app_UniqueFileName");
  struct {
    std::string path, unique;
  } cases[] = {
      {"x.tar.w3g", "x.tar_1.w3g"},
      {"R.old\\replay", "R.old\\replay_1"},
      {"x.", "x_1."},
  };
  for (const auto &c : cases) {
    MakePathDirs(dir + "\\" + c.path);
    ASSERT_TRUE(WriteBytes(dir + "\\" + c.path, "x"));
    EXPECT_EQ(UniqueFileName(dir + "\\" + c.path), dir + "\\" + c.unique);
  }
  EXPECT_EQ(UniqueFileName(dir + "\\free.w3g"), dir + "\\free.w3g");
  // A folder is taken too, and suffixes never pile up.
  MakePathDirs(dir + "\\x.tar_1.w3g\\");
  ASSERT_TRUE(WriteBytes(dir + "\\x.tar_2.w3g", "x"));
  EXPECT_EQ(UniqueFileName(dir + "\\x.tar.w3g"), dir + "\\x.tar_3.w3g");
}

} // namespace
