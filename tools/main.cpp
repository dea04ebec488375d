// quorvel-replay: shows what the replay reader reads from replay files, so
// that a user can see why a replay got the name it got, and files them.
// Each command lives in a file of its own (info.cpp, name.cpp, ...); what
// they share is in Tool.h. This file only picks the command.
#include <cstdio>
#include <cstring>

#include "platform/Platform.h"
#include "tools/Tool.h"

namespace {

const Command *const Commands[] = {&InfoCommand,    &NameCommand,
                                   &FoldersCommand, &FileCommand,
                                   &RefileCommand,  &LibraryCommand};

const char *const OptionsHelp =
    "Options of info and name, before or among the files (-- ends them):\n"
    "  --ini FILE    the settings file to use; by default Quorvel.ini beside\n"
    "                this command, else the built-in defaults\n"
    "  --at 'YYYY-MM-DD HH:MM:SS'\n"
    "                the time of saving, for the date and time placeholders;\n"
    "                by default now\n\n";

void PrintHelp(std::FILE *to) {
  std::fputs(
      "Usage: quorvel-replay COMMAND ARGUMENTS...\n"
      "Shows what Quorvel reads from replay files (.w3g), and files them.\n\n",
      to);
  for (const Command *c : Commands)
    std::fprintf(to, "quorvel-replay %s %s\n%s\n", c->Name, c->Usage, c->Help);
  std::fputs(OptionsHelp, to);
  std::fputs("Every command tells the lines of the settings file it skips\n"
             "and the template's unknown tokens on standard error.\n\n",
             to);
  std::fputs("Exit status of info and name: 0 when every file was read\n"
             "(loadResult 0), 1 when one was not; of every command 2 for a\n"
             "wrong command line.\n",
             to);
}

// A console window opened for this run alone (the program started from
// Explorer) closes with it: it waits for Enter, so the output can be read.
void WaitIfOwnConsole() {
  if (platform::ConsoleOfItsOwn()) {
    std::printf("Press Enter to close this window.\n");
    std::fflush(stdout);
    platform::WaitForEnter();
  }
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    // Double-clicked in Explorer: the help, in a window that stays open.
    if (platform::ConsoleOfItsOwn()) {
      PrintHelp(stdout);
      WaitIfOwnConsole();
    } else {
      PrintHelp(stderr);
    }
    return 2;
  }
  const char *name = argv[1];
  if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 ||
      std::strcmp(name, "help") == 0) {
    PrintHelp(stdout);
    return 0;
  }
  for (const Command *c : Commands)
    if (std::strcmp(name, c->Name) == 0)
      return c->Run(argc - 2, argv + 2);
  // A path given without a command, as Explorer passes a folder dropped on
  // the program: it is filed.
  if (name[0] != '-' && platform::PathExists(name)) {
    const int status = FileCommand.Run(argc - 1, argv + 1);
    WaitIfOwnConsole();
    return status;
  }
  std::fprintf(stderr, "quorvel-replay: unknown command '%s' (see --help)\n",
               name);
  return 2;
}
