#include <gtest/gtest.h>

#include <map>

#include "filework/uFileWork.h"
#include "filing/Refile.h"
#include "filing/uFiling.h"
#include "filing/uRecord.h"
#include "options/uOptions.h"
#include "replay/ReplayBuilder.h"
#include "support/HeldFile.h"
#include "support/TestSupport.h"

namespace {

// A made-to-order replay; `tail` makes the bytes of one game differ from
// another's with the same players.
std::string Game(const std::string &tail) {
  GameSpec game;
  game.Host = {1, "Alpha", std::string(1, '\0')};
  game.Players = {{2, "Beta", std::string(1, '\0')}};
  game.MapPath = "Maps\\FrozenThrone\\(2)Stone Ford.w3x";
  game.Slots = {{1, 2, 0, 0, 0x01, 1}, {2, 2, 0, 1, 0x08, 1}};
  return MakeReplay(GameData(game)) + tail;
}

// Gives the file `to` the modification time of `from`.
void SameTime(const std::string &from, const std::string &to) {
  const auto open = [](const std::string &path, unsigned access) {
    return platform::OpenFile(path, access,
                              platform::ShareRead | platform::ShareWrite,
                              platform::Disposition::OpenExisting);
  };
  const platform::FileHandle in = open(from, platform::AccessRead);
  const platform::FileHandle out = open(to, platform::AccessWrite);
  EXPECT_TRUE(platform::CopyFileTime(in, out));
  platform::CloseFile(in);
  platform::CloseFile(out);
}

// A replay folder with copies filed by an older template in day folders,
// the game's own files beside them, refiled to "%date\%time %players
// %basemap%e".
class RefileTest : public ::testing::Test {
protected:
  void SetUp() override {
    served = TestScratchDir();
    Options = new TOptions;
    Options->Set("NewReplayName", "%date\\%time %players %basemap%e");
    Options->Set("LibraryPage", "0");
    // Two games of one minute, as their files' times tell.
    Put(One, Game("one"));
    Put(Two, Game("two"));
    SameTime(At(One), At(Two));
    Put("LastReplay.w3g", Game("game's"));
    Put("Last Replay_1.w3g", Game("moved aside"));
    Put("Autosaved\\Multiplayer\\Replay_2020_06_18_2318.w3g", Game("auto"));
    platform::LocalTime t{};
    ASSERT_TRUE(platform::GetFileLocalTime(At(One), t));
    Day = NumToStr(t.Year, 4) + "-" + NumToStr(t.Month, 2) + "-" +
          NumToStr(t.Day, 2);
    Prefix = NumToStr(t.Hour, 2) + NumToStr(t.Minute, 2) +
             " Alpha [Hum]-vs-Beta [Ud] ";
  }
  void TearDown() override {
    delete Options;
    Options = nullptr;
  }

  void Put(const std::string &relative, const std::string &bytes) {
    MakePathDirs(At(relative));
    ASSERT_TRUE(WriteBytes(At(relative), bytes));
  }
  std::string At(const std::string &relative) const {
    return served + "\\" + relative;
  }

  // The reports of a run, by the source's path below the folder.
  std::map<std::string, RefileReport> Refile(bool dryRun = false) {
    std::map<std::string, RefileReport> reports;
    std::vector<std::string> moved;
    RefileFolder(
        served, {served}, dryRun,
        [&](const RefileReport &r) {
          reports[r.Source.substr(served.size() + 1)] = r;
        },
        moved);
    return reports;
  }

  // Every file and folder below the folder with its bytes.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> all;
    for (const std::string &entry : ListTree(served))
      all[entry] = entry.back() == '\\' ? "" : ReadBytes(At(entry));
    return all;
  }

  // The files of the template's day folder.
  std::vector<std::string> DayFiles() const {
    std::vector<std::string> files, folders;
    platform::ListFolder(At(Day), files, folders);
    return files;
  }

  const std::string One = "18.6.2020\\Alpha vs Beta.w3g";
  const std::string Two = "19.6.2020\\Alpha vs Beta.w3g";
  std::string served;
  std::string Day, Prefix; // where the template puts the two games
};

TEST_F(RefileTest, TwoGamesOfOneNameAreBothKept) {
  auto reports = Refile();
  const RefileReport &one = reports.at(One);
  const RefileReport &two = reports.at(Two);
  EXPECT_EQ(one.Action, RefileAction::Moved);
  EXPECT_EQ(two.Action, RefileAction::Moved);
  ASSERT_EQ(PathFolder(one.Target), At(Day));
  EXPECT_EQ(PathName(one.Target).rfind(Prefix, 0), 0u) << one.Target;
  EXPECT_EQ(two.Target, NumberedName(one.Target, 1));
  EXPECT_EQ(ReadBytes(one.Target), Game("one"));
  EXPECT_EQ(ReadBytes(two.Target), Game("two"));
  // The game's and Quorvel's own files stay; the emptied folders go.
  EXPECT_EQ(reports.at("LastReplay.w3g").Action, RefileAction::Skipped);
  EXPECT_EQ(reports.at("Last Replay_1.w3g").Action, RefileAction::Skipped);
  EXPECT_EQ(reports.count("Autosaved\\Multiplayer\\Replay_2020_06_18_2318.w3g"),
            0u);
  EXPECT_EQ(ReadBytes(At("LastReplay.w3g")), Game("game's"));
  EXPECT_EQ(ReadBytes(At("Autosaved\\Multiplayer\\Replay_2020_06_18_2318.w3g")),
            Game("auto"));
  EXPECT_FALSE(platform::PathExists(At("18.6.2020")));
  EXPECT_FALSE(platform::PathExists(At("19.6.2020")));
  // Both recorded under their new names only.
  TRecord record(served);
  EXPECT_TRUE(record.Has(one.Target));
  EXPECT_TRUE(record.Has(two.Target));
  EXPECT_FALSE(record.Has(At(One)));
  // A second run moves nothing: the numbered name is that game's.
  const auto before = Snapshot();
  for (const auto &[source, r] : Refile())
    EXPECT_NE(r.Action, RefileAction::Moved) << source;
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(RefileTest, ADryRunChangesNothing) {
  const auto before = Snapshot();
  const auto reports = Refile(true);
  EXPECT_EQ(Snapshot(), before);
  const RefileReport &two = reports.at(Two);
  EXPECT_EQ(two.Action, RefileAction::Moved);
  EXPECT_EQ(two.Target, NumberedName(reports.at(One).Target, 1));
}

TEST_F(RefileTest, AReadOnlyCopyMovesWhole) {
  ASSERT_TRUE(MakeReadOnly(At(One)));
  const RefileReport r = Refile().at(One);
  EXPECT_EQ(r.Action, RefileAction::Moved);
  EXPECT_EQ(ReadBytes(r.Target), Game("one"));
}

TEST_F(RefileTest, ACopyHeldOpenStaysForTheNextRun) {
  const std::string held = One;
  {
    // Opened as a player's program would: sharing nothing, not even the
    // deleting a rename needs.
    HeldFile other(At(held), false, false);
    ASSERT_TRUE(other.Held());
    const RefileReport r = Refile().at(held);
    EXPECT_EQ(r.Action, RefileAction::Skipped);
    EXPECT_EQ(r.Reason, "held open by another program");
  }
  EXPECT_EQ(ReadBytes(At(held)), Game("one"));
  EXPECT_EQ(DayFiles().size(), 1u);
  const RefileReport r = Refile().at(held);
  EXPECT_EQ(r.Action, RefileAction::Moved);
  EXPECT_EQ(ReadBytes(r.Target), Game("one"));
  EXPECT_EQ(DayFiles().size(), 2u);
}

} // namespace
