/*
 * Tests the replay filing: reading a game's time from an autosave name, the output root taken from
 * the name template, byte-for-byte comparison, and whole runs of FileReplays over a built replay
 * tree. The fixture writes the tree, and FileAll runs the filing with callbacks that key each
 * report by its path below the replay folder and check the progress count. Snapshot records every
 * entry's bytes so a test can prove what a run added or left alone. Filing reads the global
 * Options, so SetUp creates it and TearDown deletes it. The moving tests hook FlushCopies and
 * RemoveSource to record the order of those calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "filework/uFileWork.h"
#include "filing/FileReplays.h"
#include "filing/uFiling.h"
#include "options/uOptions.h"
#include "replay/ReplayBuilder.h"
#include "support/HeldFile.h"
#include "support/TestSupport.h"

namespace {

// Only names shaped Replay_YYYY_MM_DD_HHMM.w3g yield a time. The cases show that letter case is
// ignored, that each field is range-checked, and that a fifth minute digit, another separator or
// another extension all fail.
TEST(GameTimeFromName, ReadsTheAutosaveNameOnly) {
  struct Case {
    const char *name;
    bool read;
    platform::LocalTime time;
  };
  const Case cases[] = {
      {"Replay_2020_06_18_2318.w3g", true, {2020, 6, 18, 23, 18, 0}},
      {"replay_2003_12_01_0005.W3G", true, {2003, 12, 1, 0, 5, 0}},
      {"Replay_2020_13_18_2318.w3g", false, {}},  // month 13
      {"Replay_2020_06_00_2318.w3g", false, {}},  // day 0
      {"Replay_2020_06_18_2418.w3g", false, {}},  // hour 24
      {"Replay_2020_06_18_2360.w3g", false, {}},  // minute 60
      {"Replay_2020_06_18_23181.w3g", false, {}}, // too long
      {"Replay_2020-06-18_2318.w3g", false, {}},
      {"Replay_2020_06_18_2318.txt", false, {}},
      {"Replay_20a0_06_18_2318.w3g", false, {}},
      {"LastReplay.w3g", false, {}},
  };
  for (const Case &c : cases) {
    // Seeded with ones, so that Second reading 0 shows the parser set it rather than leaving it.
    platform::LocalTime time{1, 1, 1, 1, 1, 1};
    EXPECT_EQ(GameTimeFromName(c.name, time), c.read) << c.name;
    if (c.read) {
      EXPECT_EQ(time.Year, c.time.Year) << c.name;
      EXPECT_EQ(time.Month, c.time.Month) << c.name;
      EXPECT_EQ(time.Day, c.time.Day) << c.name;
      EXPECT_EQ(time.Hour, c.time.Hour) << c.name;
      EXPECT_EQ(time.Minute, c.time.Minute) << c.name;
      EXPECT_EQ(time.Second, 0) << c.name;
    }
  }
}

// The root is the template's leading folders up to the first one holding a % token, placed under
// the given folder and cleaned as FitPath cleans components. For example "aux\\Filed. \\%map%e"
// gives R\\_aux\\Filed, and it is empty when no plain folder leads.
TEST(OutputRoot, TheTemplatesLeadingFoldersWithoutTokens) {
  // OutputRoot reads NewReplayName from the global Options, so this test creates one and deletes
  // it at its end.
  Options = new TOptions;
  const std::pair<const char *, const char *> cases[] = {
      {"Quorvel\\%df\\%players %map%e", "R\\Quorvel"},
      {"A\\B\\x%map\\%players%e", "R\\A\\B"},
      {"Filed\\fixed.w3g", "R\\Filed"},
      {"aux\\Filed. \\%map%e", "R\\_aux\\Filed"},
      {" . \\%players%e", ""},
      {"%df\\%players%e", ""},
      {"%players%e", ""},
  };
  for (const auto &[templ, root] : cases) {
    Options->Set("NewReplayName", templ);
    EXPECT_EQ(OutputRoot("R"), root) << templ;
  }
  delete Options;
  Options = nullptr;
}

TEST(SameBytes, EveryByteCounts) {
  const std::string dir = ScratchDir("SameBytes");
  std::string big(200000, 'x');
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 7 % 251);
  // Flipping the lowest bit keeps the length equal, so only the contents can tell the two files
  // apart.
  const auto changed = [&](std::size_t at) {
    std::string other = big;
    other[at] = static_cast<char>(other[at] ^ 1);
    return other;
  };
  struct Case {
    const char *what;
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {"equal", big, big, true},
      {"the last byte", big, changed(big.size() - 1), false},
      {"the first byte", big, changed(0), false},
      {"a byte in the middle", big, changed(100000), false},
      {"longer", big, big + "y", false},
      {"short and equal", "abc", "abc", true},
      {"short", "abc", "abd", false},
      {"empty", "", "", true},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(WriteBytes(dir + "\\a", c.a));
    ASSERT_TRUE(WriteBytes(dir + "\\b", c.b));
    EXPECT_EQ(SameBytes(dir + "\\a", dir + "\\b"), c.same) << c.what;
  }
  // A missing file is never the same as an existing one.
  EXPECT_FALSE(SameBytes(dir + "\\a", dir + "\\missing"));
}

// A made-to-order replay and the name the default template gives it.
std::string MadeReplay() {
  GameSpec game;
  // The slots' race values give the [Hum] and [Ud] seen in MadeName.
  game.Host = {1, "Alpha", std::string(1, '\0')};
  game.Players = {{2, "Beta", std::string(1, '\0')}};
  game.MapPath = "Maps\\FrozenThrone\\(2)Stone Ford.w3x";
  game.Slots = {{1, 2, 0, 0, 0x01, 1}, {2, 2, 0, 1, 0x08, 1}};
  return MakeReplay(GameData(game));
}
const char *const MadeName = "Alpha [Hum]-vs-Beta [Ud] (2)Stone Ford.w3g";
// One of the sample replays; NameA is the name the default template gives it.
const char *const RealA = "126__999.w3g";
const char *const NameA = "Numedynumnum [Ud]+khuyen [Ran]-vs-FarFromAnyRoad "
                          "[Ud]+BAR-2-1-RMA [Hum] w3arena__maelstrom__v2.w3g";

// A replay folder shaped like the game's: every shared replay under an
// autosave name in Autosaved\Multiplayer, a custom game in
// Autosaved\Custom, a copy of part of that tree below Old, a hand-named
// replay, a text file named .w3g and the game's LastReplay.w3g.
class FileReplaysTest : public ::testing::Test {
protected:
  void SetUp() override {
    SKIP_WITHOUT_REPLAYS();
    dir = TestScratchDir();
    replays = dir + "\\Replays";
    Options = new TOptions;
    std::vector<std::string> real, folders;
    ASSERT_TRUE(platform::ListFolder(ReplaysDir(), real, folders));
    // Only .w3g samples count. The fifth one, for instance, becomes Replay_2020_06_05_2305.w3g,
    // filed under 5.6.2020, since the day map uses the unpadded number.
    int n = 0;
    for (const std::string &name : real) {
      if (name.size() < 4 || name.substr(name.size() - 4) != ".w3g")
        continue;
      ++n;
      const std::string autosave =
          "Replay_2020_06_" + NumToStr(n, 2) + "_23" + NumToStr(n, 2) + ".w3g";
      Put("Autosaved\\Multiplayer\\" + autosave, ReadBytes(ReplayPath(name)));
      day[autosave] = NumToStr(n) + ".6.2020";
      if (name == RealA)
        autosaveA = autosave;
      // Only the first three samples get a twin below Old.
      if (n <= 3)
        Put("Old\\Autosaved\\Multiplayer\\" + autosave,
            ReadBytes(ReplayPath(name)));
    }
    // The tests need RealA among the samples, both for NameA and for LastReplay.w3g.
    ASSERT_FALSE(autosaveA.empty());
    Put("Autosaved\\Custom\\Replay_2021_01_02_0304.w3g", MadeReplay());
    // The extra bytes keep the hand-named copy from matching the custom game's. It takes the same
    // name, but under today's folder, because its own name carries no time.
    Put("Hand named.w3g", MadeReplay() + "distinct");
    Put("Autosaved\\Custom\\notes.w3g", "not a replay\r\n");
    Put("LastReplay.w3g", ReadBytes(ReplayPath(RealA)));
    settings.Served = {replays};
    settings.TempName = "~test.tmp";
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
    return replays + "\\" + relative;
  }

  // The reports of a run over the replay folder, by source below it.
  std::map<std::string, FileReport> FileAll() {
    std::map<std::string, FileReport> reports;
    std::size_t lastDone = 0, lastTotal = 0;
    FileReplays(
        {replays}, settings,
        [&](const FileReport &r) {
          // Each source must lie below the replay folder; the key drops that folder and its
          // backslash.
          EXPECT_EQ(r.Source.rfind(replays + "\\", 0), 0u) << r.Source;
          reports[r.Source.substr(replays.size() + 1)] = r;
        },
        [&](std::size_t done, std::size_t total) {
          // Progress must step by exactly one and end at the total, and the total must equal the
          // number of reports, so each file is reported once.
          EXPECT_EQ(done, lastDone + 1);
          lastDone = done;
          lastTotal = total;
        });
    EXPECT_EQ(lastDone, lastTotal);
    EXPECT_EQ(lastTotal, reports.size());
    return reports;
  }

  // Every file below the folder with its bytes.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> all;
    for (const std::string &entry : ListTree(dir))
      all[entry] = entry.back() == '\\' ? "" : ReadBytes(dir + "\\" + entry);
    return all;
  }

  std::size_t Count(const std::map<std::string, FileReport> &reports,
                    FileAction action) const {
    std::size_t n = 0;
    for (const auto &[source, r] : reports)
      n += r.Action == action;
    return n;
  }

  std::string dir, replays, autosaveA;
  std::map<std::string, std::string> day; // autosave name -> d.m.yyyy
  FileRunSettings settings;
};

TEST_F(FileReplaysTest, FilesTheTreeOnceUnderTheGamesTime) {
  const std::map<std::string, std::string> before = Snapshot();
  const std::map<std::string, FileReport> reports = FileAll();

  for (const auto &[name, date] : day) {
    const FileReport &r = reports.at("Autosaved\\Multiplayer\\" + name);
    EXPECT_EQ(r.Action, FileAction::Filed) << name;
    // Each autosave's copy lands in the date folder taken from its name, with the source's exact
    // bytes.
    EXPECT_EQ(r.Target.rfind(At("Quorvel\\" + date + "\\"), 0), 0u) << r.Target;
    EXPECT_EQ(ReadBytes(r.Target),
              before.at("Replays\\" + r.Source.substr(replays.size() + 1)));
  }
  EXPECT_EQ(reports.at("Autosaved\\Multiplayer\\" + autosaveA).Target,
            At("Quorvel\\" + day[autosaveA] + "\\" + NameA));
  EXPECT_EQ(reports.at("Autosaved\\Custom\\Replay_2021_01_02_0304.w3g").Target,
            At(std::string("Quorvel\\2.1.2021\\") + MadeName));
  EXPECT_EQ(reports.at("Hand named.w3g").Target,
            At("Quorvel\\" + TodayFolder() + "\\" + MadeName));
  for (const auto &[source, r] : reports)
    if (source.rfind("Old\\", 0) == 0) {
      EXPECT_EQ(r.Action, FileAction::AlreadyFiled) << source;
      // A twin below Old is matched to the Multiplayer source it duplicates and shares that
      // source's target.
      EXPECT_EQ(r.SameAs, At(source.substr(4))) << source;
      EXPECT_EQ(r.Target, reports.at(source.substr(4)).Target) << source;
    }
  EXPECT_EQ(reports.at("Autosaved\\Custom\\notes.w3g").Action,
            FileAction::NotReplay);
  // LastReplay.w3g is skipped, though its bytes equal RealA's.
  EXPECT_EQ(reports.at("LastReplay.w3g").Action, FileAction::Skipped);
  // Filed are the autosaves, the custom game and the hand-named replay.
  EXPECT_EQ(Count(reports, FileAction::Filed), day.size() + 2);
  EXPECT_EQ(Count(reports, FileAction::Failed), 0u);

  // Every source stays; beside them only the copies.
  const std::map<std::string, std::string> after = Snapshot();
  for (const auto &[path, bytes] : before)
    EXPECT_EQ(after.at(path), bytes) << path;
  // With five samples: seven copies, Quorvel, five date folders, 2.1.2021 and today's, and the two
  // files, which makes seventeen new entries.
  EXPECT_EQ(after.size() - before.size(),
            Count(reports, FileAction::Filed) + 1 + day.size() + 2 + 2)
      << "copies, Quorvel\\ and its date folders, its record and lock";

  // A second run files nothing and changes nothing.
  const std::map<std::string, FileReport> again = FileAll();
  EXPECT_EQ(Count(again, FileAction::Filed), 0u);
  EXPECT_EQ(Count(again, FileAction::AlreadyFiled),
            Count(reports, FileAction::Filed) +
                Count(reports, FileAction::AlreadyFiled));
  // The copies under Quorvel are not taken as inputs on the rerun.
  EXPECT_EQ(again.size(), reports.size()); // the copies are not inputs
  EXPECT_EQ(Snapshot(), after);
}

TEST_F(FileReplaysTest, DryRunChangesNothingAndNamesTheRealTargets) {
  const std::map<std::string, std::string> before = Snapshot();
  // Move is set together with DryRun, to show that even a moving dry run removes nothing.
  settings.DryRun = true;
  settings.Move = true;
  const std::map<std::string, FileReport> dry = FileAll();
  EXPECT_EQ(Snapshot(), before);
  settings.DryRun = false;
  settings.Move = false;
  const std::map<std::string, FileReport> real = FileAll();
  ASSERT_EQ(dry.size(), real.size());
  for (const auto &[source, r] : real) {
    EXPECT_EQ(dry.at(source).Action, r.Action) << source;
    EXPECT_EQ(dry.at(source).Target, r.Target) << source;
    EXPECT_FALSE(dry.at(source).Removed) << source;
  }
}

TEST_F(FileReplaysTest, MovingRemovesOnlySourcesWithASafeCopy) {
  const std::map<std::string, std::string> before = Snapshot();
  // A file where the first replay's date folder would go: its copy fails.
  const std::string first = day.begin()->first;
  // A file at the date folder's path blocks the creation of that folder.
  Put("Quorvel\\" + day.begin()->second, "in the way");
  settings.Move = true;
  const std::map<std::string, FileReport> reports = FileAll();

  const FileReport &failed = reports.at("Autosaved\\Multiplayer\\" + first);
  EXPECT_EQ(failed.Action, FileAction::Failed);
  EXPECT_FALSE(failed.Removed);
  EXPECT_EQ(ReadBytes(failed.Source),
            before.at("Replays\\Autosaved\\Multiplayer\\" + first));
  for (const auto &[source, r] : reports) {
    const bool copied =
        r.Action == FileAction::Filed || r.Action == FileAction::AlreadyFiled;
    // A source is removed exactly when a copy of it exists; the failed source stays, as do any
    // reported Held, Skipped or NotReplay.
    EXPECT_EQ(r.Removed, copied) << source;
    EXPECT_EQ(platform::PathExists(r.Source), !copied) << source;
    if (copied) {
      EXPECT_EQ(ReadBytes(r.Target), before.at("Replays\\" + source)) << source;
    }
  }
  EXPECT_TRUE(platform::PathExists(At("LastReplay.w3g")));
  EXPECT_TRUE(platform::PathExists(At("Autosaved\\Custom\\notes.w3g")));
  // A copy of the failed replay's bytes exists nowhere but in its source
  // and in the nested tree's twin, also kept since it shares its fate.
  const std::string &twin = "Old\\Autosaved\\Multiplayer\\" + first;
  // The twin holds the failed replay's bytes, so it meets the same blocked folder and fails too.
  if (reports.count(twin)) {
    EXPECT_EQ(reports.at(twin).Action, FileAction::Failed);
    EXPECT_TRUE(platform::PathExists(At(twin)));
  }
}

// Moving after a run cut short at its final flush: every copy a removal
// relies on, found or made, is flushed before any source is removed.
TEST_F(FileReplaysTest, MovingFlushesEveryCopyItReliesOnFirst) {
  // This run does not move, so its copies are found on the next run as AlreadyFiled, and they must
  // be flushed before their sources are removed.
  FileAll(); // the earlier run; its copies may never have reached the disk
  Put("Autosaved\\Custom\\Replay_2021_05_06_0708.w3g",
      MadeReplay() + "a new game");
  std::vector<std::string> calls; // "flush <path>", "remove <path>"
  settings.Move = true;
  settings.FlushCopies = [&](const std::vector<std::string> &paths) {
    for (const std::string &path : paths)
      calls.push_back("flush " + path);
    return platform::FlushFilesToDisk(paths);
  };
  settings.RemoveSource = [&](const std::string &path) {
    calls.push_back("remove " + path);
    return platform::RemoveFile(path);
  };
  const std::map<std::string, FileReport> reports = FileAll();
  // Only the new game is copied now; every other source already has its copy.
  EXPECT_EQ(Count(reports, FileAction::Filed), 1u);
  std::size_t removed = 0;
  for (const auto &[source, r] : reports) {
    if (!r.Removed)
      continue;
    ++removed;
    const auto flushed =
        std::find(calls.begin(), calls.end(), "flush " + r.Target);
    const auto removal =
        std::find(calls.begin(), calls.end(), "remove " + r.Source);
    EXPECT_NE(flushed, calls.end()) << source;
    // Positions in calls give the order: the target's flush must come before its source's removal.
    EXPECT_LT(flushed, removal) << source;
  }
  // The autosaves, the custom game, the hand-named one, the three twins
  // below Old and the new game.
  EXPECT_EQ(removed, day.size() + 2 + 3 + 1);
  // Every flush comes before the first removal.
  const auto firstRemoval =
      std::find_if(calls.begin(), calls.end(), [](const std::string &call) {
        return call.rfind("remove ", 0) == 0;
      });
  EXPECT_TRUE(
      std::none_of(firstRemoval, calls.end(), [](const std::string &call) {
        return call.rfind("flush ", 0) == 0;
      }));
}

TEST_F(FileReplaysTest, AFileHeldOpenIsSkipped) {
  // The last autosave: no twin below Old.
  const std::string name = day.rbegin()->first;
  const std::string held = "Autosaved\\Multiplayer\\" + name;
  std::map<std::string, FileReport> reports;
  {
    // Held for writing, so the run must skip it and make neither a copy nor its date folder.
    HeldFile game(At(held), true, true);
    ASSERT_TRUE(game.Held());
    reports = FileAll();
  }
  EXPECT_EQ(reports.at(held).Action, FileAction::Held);
  EXPECT_EQ(reports.at(held).Target, "");
  EXPECT_FALSE(platform::PathExists(At("Quorvel\\" + day[name])));
  // The other autosaves, the custom game and the hand-named replay: one fewer than day.size() plus
  // two.
  EXPECT_EQ(Count(reports, FileAction::Filed), day.size() + 1);
  // Let go, it is filed by the next run.
  EXPECT_EQ(FileAll().at(held).Action, FileAction::Filed);
}

} // namespace
