// The loop with a front end of the test's own: each iteration's event is
// taken from a script, so the order of events, sleeps and saves shows.
#include <gtest/gtest.h>

#include <functional>

#include "app/Quorvel.h"
#include "log/uLog.h"
#include "options/uOptions.h"
#include "support/TestSupport.h"

namespace {
std::vector<std::function<void()>> script; // one event per iteration
std::size_t iteration = 0;
bool started = false;
} // namespace

void RegisterTrayWindow() { started = true; }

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
    replay = ReadBytes(ReplayPath("126__999.w3g"));
  }
  void TearDown() override { SetLogFilePath(""); }

  // The first event of every run points the fresh options at the folder.
  void Run(std::vector<std::function<void()>> events) {
    script = {[this] {
      Options->Set("ReplaysPath", dir);
      Options->Set("NewReplayName", "filed\\%map%e");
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

} // namespace
