// quorvel-replay folders: the replay folders Quorvel serves.
#include <cstdio>

#include "filing/ReplayFolders.h"
#include "options/uOptions.h"
#include "tools/Tool.h"

namespace {

// The served folders one per line, found as the program finds them.
int RunFolders(int argc, char **argv) {
  CommandLine given;
  // The command takes no rest, so any other word is an error. A bad command line and an unreadable
  // settings file both exit 2.
  if (!ReadCommandLine("folders", argc, argv, {{"--ini", true}}, false,
                       given) ||
      !LoadSettings("folders", given.Value("--ini")))
    return 2;
  std::string out;
  // Documents folders are passed here just as file passes them for its served folders, so both see
  // the same list.
  for (const std::string &folder :
       ServedFolders(*Options, platform::DocumentsFolders()))
    out += platform::ShownPath(folder) + "\n";
  Print(out);
  UnloadSettings();
  // The status is 0 even when the list is empty and nothing is printed.
  return 0;
}

} // namespace

const Command FoldersCommand = {
    "folders", "[--ini FILE]",
    "  Prints the replay folders Quorvel serves, one per line, in the order\n"
    "  it serves them: those ReplaysPath names when the settings file sets\n"
    "  it; else the game's folder and every replay folder of the game's\n"
    "  newer releases below Documents (Warcraft III\\Replay and\n"
    "  Warcraft III\\BattleNet\\<account>\\Replays) that exists now.\n",
    RunFolders};
