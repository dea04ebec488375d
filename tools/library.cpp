// quorvel-replay library: writes the library page of each output folder.
#include <cstdio>

#include "library/uLibrary.h"
#include "tools/Tool.h"

namespace {

// Writes each folder's library page and prints one summary line per folder. It returns 2 when the
// command line or settings fail, 1 when a folder fails, any file is unreadable or no folder is
// found, and 0 otherwise.
int RunLibrary(int argc, char **argv) {
  CommandLine given;
  if (!ReadCommandLine("library", argc, argv, {{"--ini", true}}, true, given) ||
      !LoadSettings("library", given.Value("--ini")))
    return 2;
  // Folders named on the command line win; with none, the default output folders are used.
  std::vector<std::string> folders = given.Rest;
  if (folders.empty())
    folders = DefaultOutputFolders();
  if (folders.empty())
    std::fprintf(stderr, "quorvel-replay library: no output folder found; "
                         "name one\n");
  // Starts false when there is no folder, so a run that writes nothing exits 1.
  bool allRead = !folders.empty();
  for (const std::string &folder : folders) {
    // A fresh Progress for each folder, so each folder's count starts anew.
    Progress progress;
    TLibrarySummary summary;
    std::string error;
    const bool written = BuildLibrary(folder, summary, error,
                                      [&](std::size_t done, std::size_t total) {
                                        progress.Update(done, total);
                                      });
    // Cleared before any message for this folder is written.
    progress.Clear();
    if (!written) {
      std::fprintf(stderr, "quorvel-replay library: %s\n", error.c_str());
      allRead = false;
      // A failed folder gets no summary line, and the remaining folders are still built.
      continue;
    }
    allRead = allRead && summary.Unreadable == 0;
    // For example, count(1, "game") gives "1 game" and count(0, "replay") gives "0 replays".
    const auto count = [](std::size_t n, const char *what) {
      return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    Print(count(summary.Games, "game") + ", " +
          count(summary.Replays, "replay") + ", " +
          std::to_string(summary.Unreadable) +
          " unreadable: " + platform::ShownPath(summary.Page) + "\n");
  }
  // Undoes the LoadSettings call, on every path that got past it.
  UnloadSettings();
  return allRead ? 0 : 1;
}

} // namespace

const Command LibraryCommand = {
    "library", "[--ini FILE] [FOLDER...]",
    "  Writes index.html in each folder (by default where each served\n"
    "  folder's copies are filed): a page that opens from disk in a\n"
    "  browser and lists every game of the *.w3g files below the folder\n"
    "  (links are not followed): who played, who won, length, APM, chat,\n"
    "  the owner's record, and each game's own view (build orders, APM over\n"
    "  time, heroes' skills). Beside it: library.js, library.css, game.js,\n"
    "  game.css, chart.min.js, library-data.js and the folder\n"
    "  library-games; what was read is kept in Quorvel.filed, so a\n"
    "  replay that did not change is not read again. No replay changes.\n"
    "  One line per folder: games, replays, unreadable files, the page.\n"
    "  Exit status 0 when every file was read, else 1.\n",
    RunLibrary};
