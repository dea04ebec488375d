// The loop with a front end of the test's own: each iteration's event is
// taken from a script, so the order of events, sleeps and saves shows.
#include <gtest/gtest.h>

#include <functional>

#include "app/Quorvel.h"
#include "filework/uFileWork.h"
#include "log/uLog.h"
#include "options/uOptions.h"
#include "support/TestSupport.h"

namespace {
std::vector<std::function<void()>> script; // one event per iteration
std::size_t iteration = 0;
bool started = false;
std::vector<TNotice> notices; // shown
int told = 0;                 // times a running copy was told of a second
} // namespace

void RegisterTrayWindow() { started = true; }
void ShowNotice(const TNotice &notice) { notices.push_back(notice); }
void TellRunningCopy() { ++told; }

void HandleOneEvent() {
  if (iteration < script.size())
    script[iteration]();
  ++iteration;
}

namespace {

class LoopTest : public ::testing::Test {
protected:
  void SetUp() override {
    SKIP_WITHOUT_REPLAYS();
    dir = TestScratchDir();
    SetLogFilePath(dir + "\\Quorvel.log");
    AutoSave = true;
    Terminated = false;
    iteration = 0;
    started = false;
    notices.clear();
    replay = ReadBytes(ReplayPath("126__999.w3g"));
  }
  void TearDown() override { SetLogFilePath(""); }

  // The first event of every run points the fresh options at the folders,
  // as a settings file does, so no folder of the machine's own is served.
  // The library page, tested on its own, stays off.
  void Run(std::vector<std::function<void()>> events,
           const std::string &folders = "", const std::string &more = "") {
    script = {[this, folders, more] {
      ASSERT_TRUE(WriteBytes(
          dir + "\\test.ini",
          "ReplaysPath = " + (folders.empty() ? dir : folders) +
              "\nNewReplayName = filed\\%map%e\nLibraryPage = 0\n" + more));
      Options->LoadFromFile(dir + "\\test.ini");
      FindReplayFolders();
    }};
    script.insert(script.end(), events.begin(), events.end());
    EXPECT_EQ(RunQuorvel(), 0);
    EXPECT_TRUE(started);
    EXPECT_EQ(Options, nullptr);
  }
  std::function<void()> GameWrites() {
    return [this] { WriteBytes(dir + "\\LastReplay.w3g", replay); };
  }
  std::function<void()> Expect(bool filed, bool waiting) {
    return [=, this] {
      EXPECT_EQ(
          platform::PathExists(dir + "\\filed\\w3arena__maelstrom__v2.w3g"),
          filed)
          << "iteration " << iteration;
      EXPECT_EQ(platform::PathExists(dir + "\\LastReplay.w3g"), waiting)
          << "iteration " << iteration;
    };
  }
  std::string dir, replay;
};

const std::function<void()> Exit = [] { Terminated = true; };
const std::function<void()> ToggleAutoSave = [] { AutoSave = !AutoSave; };
const std::function<void()> Nothing = [] {};

TEST_F(LoopTest, ExitStillFilesTheReplayOfThatIteration) {
  Run({[this] {
    GameWrites()();
    Exit();
  }});
  EXPECT_EQ(ReadBytes(dir + "\\filed\\w3arena__maelstrom__v2.w3g"), replay);
  EXPECT_EQ(iteration, 2u);
}

TEST_F(LoopTest, NoSavingWhileAutoSaveIsOff) {
  Run({ToggleAutoSave, GameWrites(), Nothing, Expect(false, true),
       ToggleAutoSave, Expect(true, false), Exit});
}

TEST_F(LoopTest, TogglingTwiceBetweenIterationsKeepsSaving) {
  Run({[] {
         ToggleAutoSave();
         ToggleAutoSave();
       },
       GameWrites(), Expect(true, false), Exit});
}

// Each served folder gets a save cycle of its own in every iteration, and
// its replay is filed below it; the game's other files there stay.
TEST_F(LoopTest, EveryServedFolderIsServedInTheSameIteration) {
  const std::string one = dir + "\\one", two = dir + "\\two";
  MakePathDirs(one + "\\");
  MakePathDirs(two + "\\");
  ASSERT_TRUE(WriteBytes(one + "\\TempReplay.w3g", "game running"));
  Run({[&] {
         EXPECT_EQ(ServedReplayFolders(), (std::vector<std::string>{one, two}));
         WriteBytes(one + "\\LastReplay.w3g", replay);
         WriteBytes(two + "\\LastReplay.w3g", replay);
       },
       [&] {
         EXPECT_EQ(ListTree(one),
                   (std::vector<std::string>{
                       "Last Replay.w3g", "TempReplay.w3g", "filed\\",
                       "filed\\Quorvel.filed", "filed\\Quorvel.lock",
                       "filed\\w3arena__maelstrom__v2.w3g"}));
         EXPECT_EQ(ReadBytes(two + "\\filed\\w3arena__maelstrom__v2.w3g"),
                   replay);
         EXPECT_FALSE(platform::PathExists(dir + "\\filed"));
       },
       Exit},
      " " + one + " ;; " + two + " ; ");
  // Named once, in the log, in the order served.
  const std::vector<std::string> records = LogRecords(dir + "\\Quorvel.log");
  EXPECT_EQ(records.back(), Cp1251(" Информация: Папки повторов: ") +
                                platform::ShownPath(one) + "; " +
                                platform::ShownPath(two));
}

// One word per game filed, naming the game's library and the game, unless
// the settings say none.
TEST_F(LoopTest, AWordOnEachGameFiled) {
  const std::string filed = dir + "\\filed\\w3arena__maelstrom__v2.w3g";
  const auto next = [&] { platform::RemoveFile(filed); };
  for (const char *setting : {"", "Notify = 1\n", "Notify = 0\n"}) {
    notices.clear();
    iteration = 0;
    Terminated = false;
    Run({GameWrites(), next, GameWrites(), next, Exit}, "", setting);
    const bool on = std::string(setting) != "Notify = 0\n";
    ASSERT_EQ(notices.size(), on ? 2u : 0u) << setting;
    for (const TNotice &notice : notices) {
      EXPECT_EQ(notice.LibraryFolder, dir + "\\filed");
      EXPECT_FALSE(notice.GameId.empty());
      EXPECT_NE(notice.Text.find(" on "), std::string::npos) << notice.Text;
    }
  }
}

TEST_F(LoopTest, AFolderTheSettingsNameThatDoesNotExistIsWarnedOf) {
  const std::string missing = dir + "\\missing";
  Run({Exit}, dir + ";" + missing);
  EXPECT_EQ(ServedReplayFolders(), (std::vector<std::string>{dir, missing}));
  const std::vector<std::string> records = LogRecords(dir + "\\Quorvel.log");
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[records.size() - 2],
            Cp1251(" Предупреждение: Загрузка настроек. Папка ") +
                platform::ShownPath(missing) + Cp1251(" не найдена"));
  // The About box marks it too.
  EXPECT_NE(AboutText().find("\n" + platform::ShownPath(dir) + "\n" +
                             platform::ShownPath(missing) + "  (not found)\n"),
            std::string::npos)
      << AboutText();
}

// The About text says whether replays are filed, as the tray's icon does.
TEST_F(LoopTest, TheAboutTextSaysWhetherAutoSaveIsOn) {
  std::string on, off;
  Run({[&] { on = AboutText(); }, ToggleAutoSave, [&] { off = AboutText(); },
       Exit});
  EXPECT_NE(on.find("\nAutoSave is on: each new replay is filed.\n"),
            std::string::npos)
      << on;
  EXPECT_NE(off.find("\nAutoSave is off: new replays are not filed.\n"),
            std::string::npos)
      << off;
}

// The settings file's line says when there is none, so a player who edits
// a file of another name sees why nothing changes.
TEST_F(LoopTest, TheAboutTextSaysWhetherTheSettingsFileIsThere) {
  const std::string ini = ExeDirFile("Quorvel.ini");
  ASSERT_FALSE(platform::PathExists(ini));
  const std::string line = "\nSettings: " + platform::ShownPath(ini);
  std::string missing, present;
  Run({[&] { missing = AboutText(); },
       [&] {
         WriteBytes(ini, "");
         present = AboutText();
         platform::RemoveFile(ini);
       },
       Exit});
  EXPECT_NE(missing.find(line + "  (not found)\n"), std::string::npos)
      << missing;
  EXPECT_NE(present.find(line + "\n"), std::string::npos) << present;
}

} // namespace

namespace {

// While one copy runs, a second one ends at once: it touches no replay, has
// no user interface, and says so in the log.
TEST(SingleInstance, ASecondCopyEndsAtOnce) {
  const std::string dir = TestScratchDir();
  SetLogFilePath(dir + "\\Quorvel.log");
  started = false;
  iteration = 0;
  script.clear();
  ASSERT_TRUE(platform::ClaimSingleInstance());
  EXPECT_FALSE(platform::ClaimSingleInstance());
  told = 0;
  EXPECT_EQ(RunQuorvel(), 0);
  EXPECT_FALSE(started);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(iteration, 0u);
  EXPECT_EQ(Options, nullptr);
  EXPECT_EQ(LogRecords(dir + "\\Quorvel.log"),
            std::vector<std::string>{
                Cp1251(" Предупреждение: Quorvel уже запущен, эта копия "
                       "завершена")});
  platform::ReleaseSingleInstance();
  EXPECT_TRUE(platform::ClaimSingleInstance());
  platform::ReleaseSingleInstance();
  SetLogFilePath("");
}

} // namespace
