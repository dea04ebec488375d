// Linux: drive paths in a Wine prefix that the test makes, and a writer that
// runs as another user.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "filework/uFileWork.h"
#include "log/uLog.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"
#include "support/posix/ReachableScratch.h"

namespace {

// A Wine prefix of the test's own, with drive C: and a few folders on it.
class WinePrefixTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char *p = std::getenv("WINEPREFIX");
    hadPrefix = p != nullptr;
    savedPrefix = p ? p : "";
    prefix = SlashPath(TestScratchDir());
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

// The test for another holder takes a lease for a moment; should another
// process open the file just then, the kernel signals SIGIO, whose default
// action would end the program.
TEST(HolderTest, SigioAfterALookDoesNotEndTheProgram) {
  const std::string path = TestScratchDir() + "\\LastReplay.w3g";
  ASSERT_TRUE(WriteBytes(path, "data"));
  EXPECT_EXIT(
      {
        platform::CloseFile(
            platform::OpenFile(path, platform::AccessRead, platform::ShareNone,
                               platform::Disposition::OpenExisting));
        std::raise(SIGIO);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Looks at a file as the program running as another user would, in a child
// process running as 'nobody': it can neither take a lease on this user's
// file nor see in /proc who holds it open.
class OtherUsersLook {
public:
  explicit OtherUsersLook(const std::string &path) {
    int ask[2], answer[2];
    if (pipe(ask) != 0 || pipe(answer) != 0)
      return;
    child_ = fork();
    if (child_ == 0) {
      close(ask[1]);
      close(answer[0]);
      if (setgid(65534) != 0 || setuid(65534) != 0)
        _exit(1);
      char c;
      while (read(ask[0], &c, 1) == 1) {
        // As the loop looks for a replay it may take.
        const platform::FileHandle f = platform::OpenFile(
            path, platform::AccessRead | platform::AccessWrite,
            platform::ShareRead | platform::ShareWrite,
            platform::Disposition::OpenExisting);
        c = f == platform::InvalidFile ? 'h' : 'f';
        platform::CloseFile(f);
        if (write(answer[1], &c, 1) != 1)
          break;
      }
      _exit(0);
    }
    close(ask[0]);
    close(answer[1]);
    ask_ = ask[1];
    answer_ = answer[0];
  }
  ~OtherUsersLook() {
    close(ask_);
    close(answer_);
    if (child_ > 0)
      waitpid(child_, nullptr, 0);
  }
  // 'h' when the file counts as held, 'f' when it opened, else a failure.
  char Look() {
    char c = 'l';
    if (write(ask_, &c, 1) != 1 || read(answer_, &c, 1) != 1)
      return '?';
    return c;
  }

private:
  pid_t child_ = -1;
  int ask_ = -1, answer_ = -1;
};

// The game writes as one user, the program runs as another: the lease is
// refused and /proc shows nothing, so the file's size and time must tell
// whether it is still being written.
TEST(OtherUsersWriter, AFileThatChangedLatelyCountsAsHeld) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, to run a look as another user";
  const ReachableScratch scratch;
  if (scratch.Path().empty())
    GTEST_SKIP() << "no folder found that another user can reach, neither "
                    "the checkout's nor one below /tmp";
  const std::string path = scratch.Path() + "/LastReplay.w3g";
  // The writer: this process, holding the file open for writing throughout.
  const int writer = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(fchmod(writer, 0666), 0);
  ASSERT_EQ(chmod(path.substr(0, path.rfind('/')).c_str(), 0777), 0);
  const auto append = [&] { ASSERT_EQ(write(writer, "data", 4), 4); };
  const auto age = [&](int seconds) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(futimens(writer, times), 0);
  };
  struct Step {
    const char *what;
    std::function<void()> act;
    char expected;
  };
  const Step steps[] = {
      {"written a while ago", [&] { append(), age(10); }, 'f'},
      {"unchanged since", [] {}, 'f'},
      {"written just now", [&] { append(); }, 'h'},
      {"grown since the last look, with an old time",
       [&] { append(), age(10); }, 'h'},
      {"no longer growing", [] {}, 'f'},
      {"touched just now", [&] { age(0); }, 'h'},
      {"time stamp far ahead", [&] { age(-3600); }, 'h'}, // changed since
      {"still far ahead", [] {}, 'f'},
      {"ahead by less than a minute", [&] { age(-30); }, 'h'},
      {"still ahead by less than a minute", [] {}, 'h'},
  };
  OtherUsersLook look(path);
  for (const Step &step : steps) {
    step.act();
    EXPECT_EQ(look.Look(), step.expected) << step.what;
  }
  close(writer);
}

} // namespace

// The interface language as POSIX orders the variables, and the log that
// "auto" gives with it.
TEST(InterfaceLanguage, LcAllThenLcMessagesThenLang) {
  struct Case {
    const char *all, *messages, *lang, *expected;
    LogLanguage log;
  };
  const Case cases[] = {
      {"ru_RU.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "ru_RU.UTF-8",
       LogLanguage::Russian},
      {"", "ru_RU.UTF-8", "en_US.UTF-8", "ru_RU.UTF-8", LogLanguage::Russian},
      {"", "", "ru_RU.UTF-8", "ru_RU.UTF-8", LogLanguage::Russian},
      {"", "en_GB.UTF-8", "ru_RU.UTF-8", "en_GB.UTF-8", LogLanguage::English},
      {"C", "", "ru_RU.UTF-8", "C", LogLanguage::English},
      {"", "", "", "", LogLanguage::English},
  };
  for (const Case &c : cases) {
    setenv("LC_ALL", c.all, 1);
    setenv("LC_MESSAGES", c.messages, 1);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(platform::UserInterfaceLanguage(), c.expected);
    ASSERT_TRUE(SetLogLanguage("auto"));
    EXPECT_EQ(CurrentLogLanguage(), c.log) << c.expected;
  }
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
  SetLogLanguage("ru");
}
