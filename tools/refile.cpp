// quorvel-replay refile: moves the filed replays of output folders to the
// names the current template gives them.
#include <cstdio>

#include "filework/uFileWork.h"
#include "filing/Refile.h"
#include "filing/ReplayFolders.h"
#include "library/uLibrary.h"
#include "options/uOptions.h"
#include "tools/Tool.h"

namespace {

// A path below the folder as that part of it, which keeps a line short
// enough for a console; the whole path when it is not below it.
std::string Below(const std::string &path, const std::string &folder) {
  // With folder "C:\out", the path "C:\out\a\b.w3g" comes back as "a\b.w3g". A path equal to the
  // prefix itself, or one outside the folder, comes back whole, so a line never shows an empty
  // path.
  const std::string prefix = folder + "\\";
  return path.compare(0, prefix.size(), prefix) == 0 && path != prefix
             ? path.substr(prefix.size())
             : path;
}

// Only Moved reads differently in a dry run. Failed, and any value the switch does not name, falls
// through to "failed".
const char *ActionText(RefileAction action, bool dryRun) {
  switch (action) {
  case RefileAction::Moved:
    return dryRun ? "would move" : "moved";
  case RefileAction::InPlace:
    return "in place";
  case RefileAction::Skipped:
    return "skipped";
  case RefileAction::Failed:
    break;
  }
  return "failed";
}

// Returns 2 when the command line or settings cannot be read, 1 when no folder was found or any
// replay failed, and 0 otherwise.
int RunRefile(int argc, char **argv) {
  CommandLine given;
  if (!ReadCommandLine("refile", argc, argv,
                       {{"--dry-run", false}, {"--ini", true}}, true, given) ||
      !LoadSettings("refile", given.Value("--ini")))
    return 2;
  const bool dryRun = given.Has("--dry-run");
  std::vector<std::string> folders = given.Rest;
  if (folders.empty())
    folders = DefaultOutputFolders();
  // With no folder, the loop is skipped, a summary of zeros is still printed, and the run ends
  // with status 1.
  if (folders.empty())
    std::fprintf(stderr, "quorvel-replay refile: no output folder found; "
                         "name one\n");
  const std::vector<std::string> served =
      ServedFolders(*Options, platform::DocumentsFolders());
  // Tally per action, indexed by the action's integer value, so every RefileAction must convert to
  // a value from 0 to 3.
  std::size_t count[4] = {};
  for (const std::string &folder : folders) {
    // The joined form is used both as the folder handed to RefileFolder and as the prefix that
    // Below strips, so both see the same spelling.
    const std::string output = JoinPath({folder});
    std::vector<std::string> moved;
    // The callback prints one line per report and bumps its tally. The paths of the moved replays
    // are collected in moved for the library update below.
    RefileFolder(
        output, served, dryRun,
        [&](const RefileReport &r) {
          ++count[static_cast<int>(r.Action)];
          std::string line = std::string(ActionText(r.Action, dryRun)) + ": " +
                             platform::ShownPath(Below(r.Source, output));
          if (r.Action == RefileAction::Moved)
            line += " -> " + platform::ShownPath(Below(r.Target, output));
          if (!r.Reason.empty())
            line += " (" + r.Reason + ")";
          Print(line + "\n");
        },
        moved);
    // The replays have their new names: the page of the folder follows.
    std::string error;
    // The library is touched only when something moved. A library error is reported but does not
    // change the exit status.
    if (!moved.empty() &&
        !KeepLibraryCurrent(RefileBase(output, served), moved, error))
      std::fprintf(stderr, "quorvel-replay refile: %s\n", error.c_str());
  }
  const auto n = [&](RefileAction a) { return count[static_cast<int>(a)]; };
  Print(std::string(dryRun ? "would move " : "moved ") +
        std::to_string(n(RefileAction::Moved)) + ", already in place " +
        std::to_string(n(RefileAction::InPlace)) + ", skipped " +
        std::to_string(n(RefileAction::Skipped)) + ", failed " +
        std::to_string(n(RefileAction::Failed)) + "\n");
  UnloadSettings();
  return folders.empty() || n(RefileAction::Failed) > 0 ? 1 : 0;
}

} // namespace

// The name and usage are shown by the tool's command table, and RunRefile receives the arguments.
const Command RefileCommand = {
    "refile", "[--dry-run] [--ini FILE] [FOLDER...]",
    "  Moves every replay below each output folder (by default where each\n"
    "  served folder's copies are filed) to the name the template\n"
    "  NewReplayName gives it now, named as file names a replay (the game's\n"
    "  own time): for a new template, the copies filed under the old one.\n"
    "  A name already right is left alone; a taken name gets _1, _2 and so\n"
    "  on. Each replay is renamed, never copied: its bytes and time stay.\n"
    "  The record Quorvel.filed and the library page follow, and the\n"
    "  folders left empty are removed. Links are not followed; LastReplay,\n"
    "  TempReplay.w3g, the Autosaved folder, the moved last replay and files\n"
    "  held open by another program are left alone. Cut off at any moment,\n"
    "  nothing is lost: the next run finishes the job. One line per replay,\n"
    "  then a summary: moved, already in place, skipped (with why), failed.\n"
    "    --dry-run   report what would be moved; change nothing\n"
    "  Exit status 0 when nothing failed, else 1.\n",
    RunRefile};
