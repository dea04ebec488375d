// The Linux front end: no tray, so the four menu commands arrive as signals.
// The handlers only note them; the loop carries one out per iteration.
//   SIGTERM, SIGINT  Exit        SIGHUP   reload the settings
//   SIGUSR1          AutoSave    SIGUSR2  the About text on standard output
#include <csignal>
#include <cstdio>

#include "app/Quorvel.h"

namespace {

volatile std::sig_atomic_t exitWanted, reloadsWanted, togglesWanted,
    aboutsWanted;

void OnSignal(int sig) {
  switch (sig) {
  case SIGTERM:
  case SIGINT:
    exitWanted = 1;
    break;
  case SIGHUP:
    reloadsWanted = reloadsWanted + 1;
    break;
  case SIGUSR1:
    togglesWanted = togglesWanted + 1;
    break;
  case SIGUSR2:
    aboutsWanted = aboutsWanted + 1;
    break;
  default:
    break;
  }
}

} // namespace

void RegisterTrayWindow() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2})
    sigaction(sig, &sa, nullptr);
}

void HandleOneEvent() {
  if (exitWanted) {
    exitWanted = 0;
    Terminated = true;
  } else if (togglesWanted > 0) {
    togglesWanted = togglesWanted - 1;
    AutoSave = !AutoSave;
  } else if (reloadsWanted > 0) {
    reloadsWanted = reloadsWanted - 1;
    ReloadSettings();
  } else if (aboutsWanted > 0) {
    aboutsWanted = aboutsWanted - 1;
    std::fputs((AboutText() + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
}

int main() { return RunQuorvel(); }
