// The Linux front end: no tray, so the four menu commands arrive as signals.
// The handlers only count them; the loop carries one out per iteration.
// The words a tray icon would show go to the desktop's notification service.
//   SIGTERM, SIGINT  Exit        SIGHUP   reload the settings
//   SIGUSR1          AutoSave    SIGUSR2  the About text on standard output
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "app/Quorvel.h"
#include "app/posix/Notify.h"
#include "log/uLog.h"

namespace {

// Whether an exit was asked for, and how many of each other signal arrived.
// Only the handler writes these; the loop only reads them, against counts of
// its own of what it has carried out, so a signal that arrives while the
// loop takes one in is never lost.
// (Two of the same kind arriving before the handler runs are one signal to
// the kernel already.)
volatile std::sig_atomic_t exitWanted, reloadsReceived, togglesReceived,
    aboutsReceived;
std::sig_atomic_t reloadsDone, togglesDone, aboutsDone;

void Count(volatile std::sig_atomic_t &counter) {
  // Wraps by hand rather than overflow a signed number.
  counter = counter == SIG_ATOMIC_MAX ? 0 : counter + 1;
}

bool TakeOne(volatile std::sig_atomic_t &received, std::sig_atomic_t &done) {
  if (received == done)
    return false;
  done = done == SIG_ATOMIC_MAX ? 0 : done + 1;
  return true;
}

void OnSignal(int sig) {
  switch (sig) {
  case SIGTERM:
  case SIGINT:
    exitWanted = 1;
    break;
  case SIGHUP:
    Count(reloadsReceived);
    break;
  case SIGUSR1:
    Count(togglesReceived);
    break;
  case SIGUSR2:
    Count(aboutsReceived);
    break;
  default:
    break;
  }
}

// A program started with standard output or input closed would hand out
// those numbers to the next files it opens, and the About text would land
// in one of them: they are kept taken by /dev/null.
void KeepStandardFilesTaken() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1)
      continue;
    const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

} // namespace

void RegisterTrayWindow() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2})
    sigaction(sig, &sa, nullptr);
  // The About text written to a closed pipe is an error to ignore, not a
  // reason to end.
  sa.sa_handler = SIG_IGN;
  sa.sa_flags = 0;
  sigaction(SIGPIPE, &sa, nullptr);
}

void HandleOneEvent() {
  if (exitWanted) {
    Terminated = true;
  } else if (TakeOne(togglesReceived, togglesDone)) {
    AutoSave = !AutoSave;
  } else if (TakeOne(reloadsReceived, reloadsDone)) {
    ReloadSettings();
  } else if (TakeOne(aboutsReceived, aboutsDone)) {
    std::fputs((AboutText() + "\n").c_str(), stdout);
    std::fflush(stdout);
    std::clearerr(stdout);
  }
}

// Without a session bus or a notification service the word goes to the log.
void ShowNotice(const TNotice &notice) {
  if (!SendDesktopNotice("Quorvel", notice.Text))
    WriteLog(LogText("Уведомление не показано (нет службы уведомлений): ",
                     "Not shown (no notification service): ") +
                 notice.Text,
             LogInfo);
}

void TellRunningCopy() {
  SendDesktopNotice("Quorvel", "Quorvel is already running");
}

int main() {
  KeepStandardFilesTaken();
  return RunQuorvel();
}
