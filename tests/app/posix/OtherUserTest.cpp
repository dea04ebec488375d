// Linux: the game runs as another user and leaves its replay readable but
// not writable to the user Quorvel runs as (mode 0644). Quorvel runs here as
// 'nobody' in a child process, the game as this test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "app/Quorvel.h"
#include "filework/uFileWork.h"
#include "log/uLog.h"
#include "options/uOptions.h"
#include "replay/ReplayBuilder.h"
#include "support/TestSupport.h"
#include "support/posix/ReachableScratch.h"

namespace {

std::string Replay() {
  GameSpec g;
  g.Host.Name = "Alpha";
  g.Players = {{2, "Beta"}};
  g.Slots = {{1, 2, 0, 0, 0x01, 1}, {2, 2, 0, 1, 0x02, 1}};
  return MakeReplay(GameData(g) + std::string(20000, 'x'));
}

// The replay is written in pieces, the last ones while Quorvel looks: it is
// taken only once it stops changing, whole, and the log says why it was
// taken although it could not be opened for writing.
TEST(GameAsAnotherUser, ItsReplayIsTakenOnceItStopsChanging) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, to run Quorvel as another user";
  const ReachableScratch scratch;
  if (scratch.Path().empty())
    GTEST_SKIP() << "no folder found that another user can reach, neither "
                    "the checkout's nor one below /tmp";
  const std::string native = scratch.Path();
  std::string dir = native; // in the program's own form
  std::replace(dir.begin(), dir.end(), '/', '\\');
  ASSERT_EQ(chmod(native.c_str(), 0777), 0);
  const std::string bytes = Replay();
  const std::size_t piece = bytes.size() / 8;
  const int game = open((native + "/LastReplay.w3g").c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(game, 0);
  ASSERT_EQ(write(game, bytes.data(), piece), static_cast<ssize_t>(piece));

  const pid_t quorvel = fork();
  if (quorvel == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0)
      _exit(2);
    SetLogFilePath(dir + "\\Quorvel.log");
    Options = new TOptions;
    Options->Set("ReplaysPath", dir);
    // As the loop does, for at most ten seconds.
    for (int i = 0;
         i < 200 && access((native + "/LastReplay.w3g").c_str(), F_OK) == 0;
         ++i) {
      SaveLastReplay(dir);
      usleep(50000);
    }
    _exit(0);
  }
  ASSERT_GT(quorvel, 0);
  // The game goes on writing for a second and a half, then closes the file.
  for (std::size_t at = piece; at < bytes.size(); at += piece) {
    usleep(200000);
    const std::size_t n = std::min(piece, bytes.size() - at);
    ASSERT_EQ(write(game, bytes.data() + at, n), static_cast<ssize_t>(n));
  }
  close(game);
  int status = 0;
  ASSERT_EQ(waitpid(quorvel, &status, 0), quorvel);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::vector<std::string> copies;
  for (const std::string &path : ListTree(dir))
    if (path.size() > 4 && path.substr(path.size() - 4) == ".w3g")
      copies.push_back(path);
  ASSERT_EQ(copies.size(), 2u);
  for (const std::string &copy : copies)
    EXPECT_EQ(ReadBytes(dir + "\\" + copy), bytes) << copy;
  EXPECT_NE(std::find(copies.begin(), copies.end(), "Last Replay.w3g"),
            copies.end());
  const std::vector<std::string> log = LogRecords(dir + "\\Quorvel.log");
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string &record) {
                            return record.find(
                                       Cp1251("нельзя открыть для записи")) !=
                                   std::string::npos;
                          }),
            1);
}

} // namespace
