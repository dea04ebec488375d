// quorvel-replay file: files the replays among the paths as Quorvel files a
// new one.
#include <cstdio>
#include <map>

#include "filework/uFileWork.h"
#include "filing/FileReplays.h"
#include "filing/ReplayFolders.h"
#include "library/uLibrary.h"
#include "options/uOptions.h"
#include "tools/Tool.h"

namespace {

// Filed depends on the run. A dry run says what --move would choose; a real run looks at
// r.Removed, whether the source really went. Held reads as skipped. Failed, and any value outside
// the listed ones, falls out of the switch as failed.
const char *ActionText(const FileReport &r, const FileRunSettings &run) {
  switch (r.Action) {
  case FileAction::Filed:
    return run.DryRun  ? (run.Move ? "would move" : "would file")
           : r.Removed ? "moved"
                       : "filed";
  case FileAction::AlreadyFiled:
    return "already filed";
  case FileAction::Skipped:
  case FileAction::Held:
    return "skipped";
  case FileAction::NotReplay:
    return "not a replay";
  case FileAction::Failed:
    break;
  }
  return "failed";
}

// The copy's path below the folder it is filed in, which keeps a line short
// enough for a console; the whole path when it is not below it.
std::string BelowFolder(const std::string &target, const std::string &folder) {
  // The prefix is the folder as JoinPath writes it, plus a backslash. A target equal to it or
  // outside it, or an empty folder, keeps the whole path. Example: folder 'D:\Lib' and target
  // 'D:\Lib\x\a.w3g' give 'x\a.w3g'. The comparison is byte for byte, so case must match.
  const std::string prefix = JoinPath({folder}) + "\\";
  if (folder.empty() || target.size() <= prefix.size() ||
      target.compare(0, prefix.size(), prefix) != 0)
    return target;
  return target.substr(prefix.size());
}

// One line per file: the source as given and the copy below its folder;
// in JSON both whole, for programs.
std::string FileLine(const FileReport &r, const FileRunSettings &run,
                     bool json) {
  const std::string source = platform::ShownPath(r.Source);
  const std::string target =
      platform::ShownPath(json ? r.Target : BelowFolder(r.Target, r.Folder));
  std::string reason = r.Reason;
  // A duplicate's reason replaces whatever reason the report carried.
  if (!r.SameAs.empty())
    reason = "same bytes as " + platform::ShownPath(r.SameAs);
  // Example: a reason 'x' becomes 'x; source removed', and an empty reason becomes just 'source
  // removed'.
  if (r.Action == FileAction::AlreadyFiled && r.Removed)
    reason += (reason.empty() ? "" : "; ") + std::string("source removed");
  std::string out;
  if (json) {
    out = "{";
    WriteJsonKey(out, "action");
    WriteJsonString(out, ActionText(r, run));
    WriteJsonKey(out, "source");
    WriteJsonString(out, source);
    WriteJsonKey(out, "target");
    WriteJsonString(out, target);
    WriteJsonKey(out, "reason");
    WriteJsonString(out, reason);
    out += "}";
  } else {
    // The console form is 'filed: SRC -> TARGET (REASON)'; the arrow or parentheses are dropped
    // when their part is empty.
    out = std::string(ActionText(r, run)) + ": " + source;
    if (!target.empty())
      out += " -> " + target;
    if (!reason.empty())
      out += " (" + reason + ")";
  }
  return out + "\n";
}

// The output folder the path is or lies in, where copies are filed: the
// output folder of a folder filed from (a served folder or --to), or a
// folder other than those that holds a record. Empty text for any other
// path. `file` files nothing there: it never walks an output folder, so
// that it never files a copy again.
std::string OutputFolderOf(const std::string &path,
                           const std::vector<std::string> &filedFrom) {
  // A file is never an output folder, so every file path goes on to FileReplays.
  if (!IsDirectory(path))
    return std::string();
  // This is the same absolute-path test as AbsolutePath, so the comparisons below use a whole
  // path.
  const bool absolute = path.compare(0, 1, "\\") == 0 ||
                        path.compare(0, 1, "/") == 0 ||
                        (path.size() > 1 && path[1] == ':');
  const std::string whole =
      absolute ? path : JoinPath({platform::GetCurrentDir(), path});
  bool filedFromHere = false;
  for (const std::string &folder : filedFrom) {
    // This remembers whether the path is itself a folder filed from, which rules out the
    // record-file case below.
    filedFromHere = filedFromHere || platform::SameFile(folder, whole);
    const std::string root = OutputRoot(folder);
    // The walk goes up from the path, comparing each ancestor with the folder's output root, so
    // the root and any folder below it both yield the root. It ends when PathFolder returns its
    // input at the top of the path, or when the path becomes empty.
    for (std::string up = whole; !root.empty() && !up.empty();) {
      if (platform::SameFile(up, root))
        return root;
      const std::string parent = PathFolder(up);
      if (parent == up)
        break;
      up = parent;
    }
  }
  // A folder that holds the record file but is not filed from is reported as it stands, in the
  // form given rather than as the whole path.
  return !filedFromHere &&
                 platform::PathExists(JoinPath({whole, RecordFileName}))
             ? path
             : std::string();
}

int RunFile(int argc, char **argv) {
  CommandLine given;
  // --dry-run, --move and --json are flags; --to and --ini take a value.
  if (!ReadCommandLine("file", argc, argv,
                       {{"--dry-run", false},
                        {"--move", false},
                        {"--json", false},
                        {"--to", true},
                        {"--ini", true}},
                       true, given))
    return 2;
  if (given.Rest.empty()) {
    std::fprintf(stderr,
                 "quorvel-replay file: no file or folder given (see --help)\n");
    return 2;
  }
  if (!LoadSettings("file", given.Value("--ini")))
    return 2;
  FileRunSettings run;
  run.DryRun = given.Has("--dry-run");
  run.Move = given.Has("--move");
  run.To = given.Value("--to");
  // This is the same folder list the folders command prints.
  run.Served = ServedFolders(*Options, platform::DocumentsFolders());
  run.TempName = FileTempName(platform::ProcessId());
  const bool json = given.Has("--json");
  platform::RemoveFileOnInterrupt();

  // Every served folder and --to count as filed from when looking for output folders.
  std::vector<std::string> filedFrom = run.Served, paths;
  if (!run.To.empty())
    filedFrom.push_back(run.To);
  for (const std::string &path : given.Rest) {
    // An output folder gets its skipped line at once and never reaches FileReplays, so it is not
    // counted in the summary.
    const std::string output = OutputFolderOf(path, filedFrom);
    if (output.empty()) {
      paths.push_back(path);
      continue;
    }
    FileReport r;
    r.Action = FileAction::Skipped;
    r.Source = path;
    r.Reason = "an output folder, where file files nothing; to move its "
               "replays to the names of the current template: "
               "quorvel-replay refile " +
               platform::ShownPath(output);
    Print(FileLine(r, run, json));
  }
  // When every path was an output folder, the command exits 0 with no summary.
  if (paths.empty()) {
    UnloadSettings();
    return 0;
  }

  // There is one counter per FileAction, indexed by its integer value; the six slots match the six
  // actions ActionText handles.
  std::size_t count[6] = {};
  // Only copies really made are kept here, grouped by folder, for the library update after the
  // run.
  std::map<std::string, std::vector<std::string>> made; // per folder
  Progress progress;
  FileReplays(
      paths, run,
      [&](const FileReport &r) {
        ++count[static_cast<int>(r.Action)];
        if (r.Action == FileAction::Filed && !run.DryRun)
          made[r.Folder].push_back(r.Target);
        // The progress line is removed before each report line so the two do not mix; the next
        // progress update draws it again.
        progress.Clear();
        Print(FileLine(r, run, json));
      },
      [&](std::size_t done, std::size_t total) {
        progress.Update(done, total);
      });
  progress.Clear();
  // The copies are on disk now: the pages of their folders take them.
  for (const auto &[folder, copies] : made) {
    std::string error;
    // A library that cannot be kept current is reported but does not change the exit status.
    if (!KeepLibraryCurrent(folder, copies, error))
      std::fprintf(stderr, "quorvel-replay file: %s\n", error.c_str());
  }
  const auto n = [&](FileAction a) { return count[static_cast<int>(a)]; };
  // Held files count as skipped in the summary but, unlike Skipped, fail the exit status. For
  // example, 3 filed and 1 held reads 'skipped 1' and exits 1.
  const std::size_t skipped = n(FileAction::Skipped) + n(FileAction::Held);
  std::string out;
  if (json) {
    out = "{";
    WriteJsonKey(out, "summary");
    out += "{";
    WriteJsonKey(out, "filed");
    WriteJsonInt(out, static_cast<std::int64_t>(n(FileAction::Filed)));
    WriteJsonKey(out, "alreadyFiled");
    WriteJsonInt(out, static_cast<std::int64_t>(n(FileAction::AlreadyFiled)));
    WriteJsonKey(out, "skipped");
    WriteJsonInt(out, static_cast<std::int64_t>(skipped));
    WriteJsonKey(out, "notReplays");
    WriteJsonInt(out, static_cast<std::int64_t>(n(FileAction::NotReplay)));
    WriteJsonKey(out, "failed");
    WriteJsonInt(out, static_cast<std::int64_t>(n(FileAction::Failed)));
    // This closes the summary object and the outer one.
    out += "}}\n";
  } else {
    out = std::string(run.DryRun ? "would file" : "filed") + " " +
          std::to_string(n(FileAction::Filed)) + ", already filed " +
          std::to_string(n(FileAction::AlreadyFiled)) + ", skipped " +
          std::to_string(skipped) + ", not replays " +
          std::to_string(n(FileAction::NotReplay)) + ", failed " +
          std::to_string(n(FileAction::Failed)) + "\n";
  }
  Print(out);
  UnloadSettings();
  // Already filed, not-a-replay and skipped files leave the status at 0.
  return n(FileAction::Failed) + n(FileAction::Held) == 0 ? 0 : 1;
}

} // namespace

const Command FileCommand = {
    "file", "[--dry-run] [--move] [--to FOLDER] [--ini FILE] [--json] PATH...",
    "  Files every replay among the paths (files, and the *.w3g files of\n"
    "  folders and all their subfolders; links are not followed) as Quorvel\n"
    "  files a new replay: under the template NewReplayName, below --to\n"
    "  FOLDER, else below the served folder that holds the file, else below\n"
    "  the first served folder. The date and time are the game's own: from\n"
    "  a name Replay_YYYY_MM_DD_HHMM.w3g, else the file's modification time.\n"
    "  A replay whose bytes are already filed there, or that another input\n"
    "  holds too, is not copied again; the output folder of the template is\n"
    "  never walked. LastReplay, TempReplay.w3g, the moved last replay and\n"
    "  files held open by another program are skipped. One line per file:\n"
    "  what was done, the source as given, the copy's path below the\n"
    "  folder it is filed in; then a summary.\n"
    "    --dry-run   report what would be done; change nothing\n"
    "    --move      remove each source once its copy is on disk and equal\n"
    "    --json      one JSON object per file (action, source, target,\n"
    "                reason; whole paths), then one with the summary\n"
    "  Exit status 0 when every replay was filed or already filed, else 1.\n"
    "  A path given without a command is filed too (a folder dropped on\n"
    "  the program in Explorer).\n",
    RunFile};
