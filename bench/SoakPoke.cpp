// The soak's hand on the tray menu of every running Quorvel.exe: posts the
// menu command to each hidden window of class "Quorvel", as a click on the
// menu item would send it.
//
//   soak-poke exit|reload|autosave
//
// Prints how many windows it posted to. Exit code 0 when at least one was
// found, 1 when none, 2 on a bad command line.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

struct Poke {
  WPARAM command;
  int posted;
};

BOOL CALLBACK PostToQuorvel(HWND window, LPARAM data) {
  char className[16] = "";
  GetClassNameA(window, className, sizeof className);
  if (std::strcmp(className, "Quorvel") != 0)
    return TRUE;
  Poke *poke = reinterpret_cast<Poke *>(data);
  if (PostMessageA(window, WM_COMMAND, poke->command, 0))
    ++poke->posted;
  return TRUE;
}

} // namespace

int main(int argc, char **argv) {
  // The menu's item ids, as the tray window numbers them.
  static const struct {
    const char *name;
    WPARAM id;
  } commands[] = {{"exit", 1}, {"reload", 3}, {"autosave", 4}};
  Poke poke{0, 0};
  for (const auto &c : commands)
    if (argc == 2 && std::strcmp(argv[1], c.name) == 0)
      poke.command = c.id;
  if (poke.command == 0) {
    std::fprintf(stderr, "usage: soak-poke exit|reload|autosave\n");
    return 2;
  }
  EnumWindows(PostToQuorvel, reinterpret_cast<LPARAM>(&poke));
  std::printf("%d\n", poke.posted);
  std::fflush(stdout);
  return poke.posted > 0 ? 0 : 1;
}
