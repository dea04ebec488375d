// The save cycle and `file` together on one replay folder: one copy per
// game whoever files it, the copies' times, and saves cut short with a
// damaged recovery marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/Quorvel.h"
#include "filework/uFileWork.h"
#include "filing/FileReplays.h"
#include "library/uLibrary.h"
#include "log/uLog.h"
#include "options/uOptions.h"
#include "support/HeldFile.h"
#include "support/TestSupport.h"

namespace {

const char *const ReplayA = "126__999.w3g";
const char *const ReplayB = "200__2.0.2-Melee.w3g";
const char *const NameB = "BogdanW4 [Ran]-vs-BogdanW3 [Ran] (4)legends.w3g";
const char *const Autosave =
    "Autosaved\\Multiplayer\\Replay_2020_06_18_2318.w3g";

// The steps of a table's cases call the fixture's helpers.
class FilingTogether : public ::testing::Test {
public:
  void SetUp() override {
    SKIP_WITHOUT_REPLAYS();
    Fresh();
  }
  // An empty replay folder, its log, and the options pointing there; each
  // case of a table starts with one of its own (Windows cannot empty a
  // folder that holds a read-only file).
  void Fresh(int tableCase = 0) {
    delete Options;
    dir = TestScratchDir();
    if (tableCase > 0)
      dir = ScratchDir(PathName(dir) + "_" + std::to_string(tableCase));
    SetLogFilePath(dir + "\\Quorvel.log");
    Options = new TOptions;
    Options->Set("ReplaysPath", dir);
    a = ReadBytes(ReplayPath(ReplayA));
    b = ReadBytes(ReplayPath(ReplayB));
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
  }
  void TearDown() override {
    delete Options;
    Options = nullptr;
    SetLogFilePath("");
  }

  std::string At(const std::string &relative) const {
    return dir + "\\" + relative;
  }
  void Put(const std::string &relative, const std::string &bytes) {
    MakePathDirs(At(relative));
    ASSERT_TRUE(WriteBytes(At(relative), bytes));
  }
  // The game leaves its replay behind, and its autosave beside it.
  void GameWrites(const std::string &bytes) {
    Put("LastReplay.w3g", bytes);
    Put(Autosave, bytes);
  }
  void Save() { SaveLastReplay(dir); }
  // `file` over the paths below the folder.
  std::vector<FileReport> FileTool(std::vector<std::string> paths = {""},
                                   bool move = false) {
    FileRunSettings settings;
    settings.Served = {dir};
    settings.Move = move;
    settings.TempName = "~test-file.tmp";
    for (std::string &path : paths)
      path = path.empty() ? dir : At(path);
    std::vector<FileReport> reports;
    FileReplays(
        paths, settings, [&](const FileReport &r) { reports.push_back(r); },
        [](std::size_t, std::size_t) {});
    return reports;
  }
  // The files below the folder (below `below`) that hold the bytes.
  std::vector<std::string> Holding(const std::string &bytes,
                                   const std::string &below = "") const {
    std::vector<std::string> found;
    const std::string root = below.empty() ? dir : At(below);
    for (const std::string &entry : ListTree(root))
      if (entry.back() != '\\' && ReadBytes(root + "\\" + entry) == bytes)
        found.push_back(entry);
    return found;
  }
  bool TemporaryLeft() const {
    for (const std::string &entry : ListTree(dir))
      if (entry.find("~Quorvel") != std::string::npos ||
          entry.find(".pending") != std::string::npos)
        return true;
    return false;
  }

  std::string dir, a, b;
};

// However the program and the tool meet one game, it is filed once.
TEST_F(FilingTogether, OneCopyPerGameWhoeverFilesIt) {
  struct Case {
    const char *what;
    const char *templ; // empty: the default
    std::function<void(FilingTogether &)> steps;
  };
  const Case cases[] = {
      {"the tool on the Autosaved folder, then the program", "",
       [](FilingTogether &t) {
         t.GameWrites(t.a);
         t.FileTool({"Autosaved"});
         t.Save();
       }},
      {"the program, then the tool, with the time in the name",
       "Quorvel\\%df\\%th_%tm_%ts %players%e",
       [](FilingTogether &t) {
         t.GameWrites(t.a);
         t.Save();
         t.FileTool();
       }},
      {"the same game under another name", "",
       [](FilingTogether &t) {
         t.Put(Autosave, t.a);
         t.FileTool();
         t.Put("Kept\\the final.w3g", t.a);
         t.FileTool({"Kept"});
         t.FileTool();
       }},
      {"the tool again on a day folder below the output", "",
       [](FilingTogether &t) {
         t.Put(Autosave, t.a);
         t.FileTool();
         t.FileTool({"Quorvel\\18.6.2020"}, true);
       }},
      {"a template whose first folder holds a token, filed twice",
       "%df\\%players%e",
       [](FilingTogether &t) {
         t.Put(Autosave, t.a);
         t.FileTool();
         t.FileTool();
         t.FileTool({""}, true);
       }},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Fresh(++n);
    if (*c.templ)
      Options->Set("NewReplayName", c.templ);
    c.steps(*this);
    std::vector<std::string> filed = Holding(a);
    std::erase_if(filed, [](const std::string &path) {
      return path == Autosave || path == "Last Replay.w3g" ||
             path.rfind("Kept\\", 0) == 0;
    });
    EXPECT_EQ(filed.size(), 1u) << ::testing::PrintToString(filed);
    EXPECT_FALSE(TemporaryLeft());
  }
}

// Templates that file into the replay folder itself, or below it with the
// moved name inside the output folder, the library page on: four games in
// a row are four filed copies, whether or not `file` and `library` run
// between them. The page lists games; it never decides what is filed, so
// neither the moved name nor the game's own files are taken for a copy.
TEST_F(FilingTogether, EveryGameFiledWhereverTheMovedNameLies) {
  struct Case {
    const char *templ, *moved;
  };
  const Case cases[] = {
      {"%players %map%e", "Last Replay.w3g"},
      {"%date\\%players%e", "Last Replay.w3g"},
      {"Quorvel\\%players%e", "Quorvel\\Last Replay.w3g"},
  };
  int n = 0;
  for (const Case &c : cases)
    for (const bool toolsBetween : {false, true}) {
      SCOPED_TRACE(std::string(c.templ) +
                   (toolsBetween ? ", file and library between games" : ""));
      Fresh(++n);
      Options->Set("NewReplayName", c.templ);
      Options->Set("LastReplayNewName", c.moved);
      const std::string games[] = {a, b, a + "another game", b + "a fourth"};
      for (const std::string &game : games) {
        GameWrites(game);
        Save();
        if (toolsBetween) {
          FileTool();
          TLibrarySummary summary;
          std::string error;
          EXPECT_TRUE(BuildLibrary(LibraryFolder(dir), summary, error))
              << error;
        }
      }
      for (const std::string &game : games) {
        std::vector<std::string> filed = Holding(game);
        std::erase_if(filed, [&](const std::string &path) {
          return path == Autosave || path == c.moved;
        });
        EXPECT_EQ(filed.size(), 1u) << ::testing::PrintToString(filed);
      }
      EXPECT_FALSE(TemporaryLeft());
      // The page lists the games, not the files that come and go.
      const std::string page =
          ReadBytes(JoinPath({LibraryFolder(dir), "library-data.js"}));
      EXPECT_NE(page.find("\"g\":[\n["), std::string::npos);
      EXPECT_EQ(page.find("Last%20Replay"), std::string::npos);
      EXPECT_EQ(page.find("LastReplay.w3g"), std::string::npos);
    }
}

// A record that an earlier version let the page fill with the replay
// folder's own files (the moved replay, the game's file, its autosave), as
// filed: none of them is taken for the next game's copy, and the game is
// filed.
TEST_F(FilingTogether, ARecordHoldingTheGamesOwnFilesIsNotTrusted) {
  Options->Set("NewReplayName", "%players %map%e");
  Options->Set("LibraryPage", "0");
  GameWrites(a);
  Save();
  // The next game, and the record as the page of that version left it.
  Put("LastReplay.w3g", b);
  Put("TempReplay.w3g", b);
  Put(Autosave, b);
  std::string lines = ReadBytes(At(RecordFileName));
  for (const char *path :
       {"Last Replay.w3g", "LastReplay.w3g", "TempReplay.w3g",
        "Autosaved/Multiplayer/"
        "Replay_2020_06_18_2318.w3g"}) {
    std::int64_t size = 0;
    std::string hash;
    ASSERT_TRUE(HashFile(At(path), size, hash));
    lines += std::string(path) + "\t" + std::to_string(size) + "\t1\t" + hash +
             "\t\n";
  }
  ASSERT_TRUE(WriteBytes(At(RecordFileName), lines));
  Save();
  std::vector<std::string> filed = Holding(b);
  std::erase_if(filed, [](const std::string &path) {
    return path == Autosave || path == "Last Replay.w3g" ||
           path == "TempReplay.w3g";
  });
  EXPECT_EQ(filed, std::vector<std::string>{NameB});
  EXPECT_EQ(Holding(a).size(), 1u); // its copy; the moved name is b's now
  std::vector<TFiledEntry> entries;
  ASSERT_TRUE(LoadRecord(dir, entries));
  std::vector<std::string> recorded;
  for (const TFiledEntry &e : entries)
    if (e.Filed)
      recorded.push_back(e.RelPath);
  EXPECT_EQ(recorded.size(), 2u) << ::testing::PrintToString(recorded);
  EXPECT_EQ(std::count(recorded.begin(), recorded.end(), NameB), 1);
}

// A copy keeps its replay's own time, in the save cycle and in `file`.
TEST_F(FilingTogether, CopiesKeepTheirSourcesTime) {
  Put(Autosave, b);
  const std::vector<FileReport> reports = FileTool({"Autosaved"});
  ASSERT_EQ(reports.size(), 1u);
  Put("LastReplay.w3g", a);
  Save();
  const std::pair<std::string, std::string> pairs[] = {
      {At(Autosave), reports[0].Target},
      {At("Last Replay.w3g"), At("Quorvel\\" + Holding(a, "Quorvel").at(0))},
  };
  for (const auto &[source, copy] : pairs) {
    platform::FileStamp s, c;
    ASSERT_TRUE(platform::GetFileStamp(source, s)) << source;
    ASSERT_TRUE(platform::GetFileStamp(copy, c)) << copy;
    EXPECT_EQ(c.Modified, s.Modified) << copy;
  }
}

// A save killed while it copied, with its recovery marker in any state,
// and then the next game: both replays' bytes are still there, and the
// marker's target is never used outside the replay folder.
TEST_F(FilingTogether, AKilledSaveWithADamagedMarkerCostsNoReplay) {
  struct Case {
    const char *what;
    std::function<void(FilingTogether &, const std::string &marker)> marker;
    bool filed; // the first replay filed, not only kept
  };
  const Case cases[] = {
      {"cut short",
       [](FilingTogether &, const std::string &marker) {
         ASSERT_TRUE(WriteBytes(marker, "30064 1234"));
       },
       true},
      {"a folder",
       [](FilingTogether &, const std::string &marker) {
         MakePathDirs(marker + "\\");
       },
       true},
      {"unwritable: an old read-only one",
       [](FilingTogether &, const std::string &marker) {
         ASSERT_TRUE(WriteBytes(marker, ""));
         ASSERT_TRUE(MakeReadOnly(marker));
       },
       true},
      {"never written", [](FilingTogether &, const std::string &) {}, false},
      {"a target outside the folder",
       [](FilingTogether &t, const std::string &marker) {
         ASSERT_TRUE(
             WriteBytes(marker, "1 2\n" + t.dir + "\\..\\Elsewhere\\x.w3g\n"));
       },
       true},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Fresh(++n);
    // The state the kill left: the replay moved aside, part of its copy.
    Put("Last Replay.w3g", a);
    Put("Quorvel\\1.1.2020\\~Quorvel.tmp", a.substr(0, a.size() / 2));
    c.marker(*this, At("Last Replay.w3g.pending"));
    // The program starts again; the next game ends.
    FinishInterruptedSave(dir);
    Put("LastReplay.w3g", b);
    Save();
    EXPECT_EQ(Holding(b, "Quorvel").size(), 1u);
    const std::vector<std::string> keeping = Holding(a);
    EXPECT_EQ(keeping.size(), 1u) << ::testing::PrintToString(keeping);
    EXPECT_EQ(Holding(a, "Quorvel").size(), c.filed ? 1u : 0u);
    EXPECT_FALSE(platform::PathExists(dir + "\\..\\Elsewhere"));
  }
}

} // namespace
