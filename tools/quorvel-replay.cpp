// quorvel-replay: shows what the replay reader reads from replay files, so
// that a user can see why a replay got the name it got.
//
//   quorvel-replay info [--verify | --full] FILE...
//                                 one JSON object per file, one per line
//   quorvel-replay name FILE...   the path each file would be filed under
//   quorvel-replay folders        the replay folders Quorvel serves
//   quorvel-replay file PATH...   files the replays among the paths
//   quorvel-replay library [FOLDER...]
//                                 writes the library page of each folder
//
// All take the settings of --ini FILE, else of Quorvel.ini beside the
// command, else the defaults; for info and name --at 'YYYY-MM-DD HH:MM:SS'
// stands for the time of saving instead of now.
//
// Exit status: 0 when every file was read (file: filed or already filed),
// 1 when one was not, 2 for a command line that makes no sense.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "filework/uFileWork.h"
#include "filing/FileReplays.h"
#include "filing/ReplayFolders.h"
#include "filing/uFiling.h"
#include "library/uLibrary.h"
#include "naming/uAdd.h"
#include "options/uOptions.h"
#include "platform/Platform.h"
#include "replay/uGame.h"
#include "replay/uTReplay.h"

namespace {

// ---- JSON ------------------------------------------------------------------

void WriteJsonString(std::string &out, const std::string &bytes) {
  AppendJsonString(out, bytes, false);
}

// Appends the key of the next member of the object being written, with the
// separator that goes before it.
void WriteJsonKey(std::string &out, const char *key) {
  if (out.back() != '{')
    out += ", ";
  WriteJsonString(out, key);
  out += ": ";
}

void WriteJsonInt(std::string &out, std::int64_t value) {
  out += std::to_string(value);
}

// A team as the 1-based positions of its members in "players".
void WriteJsonTeam(std::string &out, const TTeam &team) {
  out += '[';
  for (std::int32_t k = 0; k < team.Count; ++k) {
    if (k > 0)
      out += ", ";
    WriteJsonInt(out, team.Members[static_cast<std::size_t>(k)] + 1);
  }
  out += ']';
}

// ---- info ------------------------------------------------------------------

// The file's name without its folders, as either system writes them.
// Opened for reading only: unlike the watcher, this command also reads
// replays that are read-only.
platform::FileHandle OpenForReading(const std::string &path) {
  return platform::OpenFile(path, platform::AccessRead,
                            platform::ShareRead | platform::ShareWrite,
                            platform::Disposition::OpenExisting);
}

// The whole file; false when it cannot be opened.
bool ReadWholeFile(const std::string &path, std::vector<std::uint8_t> &bytes) {
  const platform::FileHandle file = OpenForReading(path);
  if (file == platform::InvalidFile)
    return false;
  std::uint8_t buffer[65536];
  while (const std::size_t n = platform::ReadFile(file, buffer, sizeof buffer))
    bytes.insert(bytes.end(), buffer, buffer + n);
  platform::CloseFile(file);
  return true;
}

// The replay read from the file, opened for reading only; with verify every
// block is inflated, not only those of the game header.
TReplay ReadReplay(const std::string &path, bool verify) {
  TReplay replay;
  replay.LoadFromFile(path, LoadReadOnly | (verify ? LoadVerify : 0u));
  return replay;
}

// The bytes of a settings file. What is not a plain file (/dev/null, NUL, a
// pipe) is read through the C library; false when it cannot be read at all,
// is a folder, or holds more than any settings file would.
bool ReadSettings(const std::string &path, std::string &content) {
  constexpr std::size_t MaxSettingsSize = 1 << 20;
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
      return false;
    std::uint8_t buffer[4096];
    while (bytes.size() <= MaxSettingsSize)
      if (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file))
        bytes.insert(bytes.end(), buffer, buffer + n);
      else
        break;
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed)
      return false;
  }
  if (bytes.size() > MaxSettingsSize)
    return false;
  content.assign(bytes.begin(), bytes.end());
  return true;
}

// Creates the store Options from the settings of --ini FILE, else of
// Quorvel.ini beside the command, else the defaults. The lines of the file
// that were skipped and the template's unknown tokens are told on standard
// error as well as logged, since a person at a console does not read the
// log. False, after a message, when the file named cannot be read.
bool LoadSettings(const char *command, const std::string &ini) {
  std::string settings;
  if (!ini.empty() && !ReadSettings(ini, settings)) {
    std::fprintf(stderr, "quorvel-replay %s: cannot read settings file %s\n",
                 command, ini.c_str());
    return false;
  }
  Options = new TOptions;
  const std::string path = ini.empty() ? ExeDirFile("Quorvel.ini") : ini;
  const std::vector<std::string> skipped =
      ini.empty() ? Options->LoadFromFile(path)
                  : Options->LoadFromText(settings);
  for (const std::string &problem : skipped)
    std::fprintf(stderr, "quorvel-replay %s: %s, %s; the line is skipped\n",
                 command, platform::ShownPath(path).c_str(), problem.c_str());
  for (const std::string &token : LogUnknownTokens())
    std::fprintf(stderr,
                 "quorvel-replay %s: NewReplayName: unknown token %s, "
                 "written into the name as it stands\n",
                 command, token.c_str());
  return true;
}

// The JSON line of one replay, without its line end.
// A number, or null for -1.
void WriteJsonIntOrNull(std::string &out, std::int32_t value) {
  if (value < 0)
    out += "null";
  else
    WriteJsonInt(out, value);
}

// What the whole game tells of one player that is not an observer.
void WriteJsonPlayerGame(std::string &out, const TPlayerGame &p) {
  WriteJsonKey(out, "apm");
  WriteJsonInt(out, p.Apm);
  WriteJsonKey(out, "leftAt");
  WriteJsonInt(out, p.LeftAt);
  WriteJsonKey(out, "result");
  WriteJsonString(out, p.Result);
  WriteJsonKey(out, "raceDetected");
  WriteJsonIntOrNull(out, p.RaceDetected);
  WriteJsonKey(out, "heroes");
  out += '[';
  for (std::size_t h = 0; h < p.Heroes.size(); ++h) {
    const THero &hero = p.Heroes[h];
    out += h > 0 ? ", {" : "{";
    WriteJsonKey(out, "id");
    WriteJsonString(out, hero.Id);
    WriteJsonKey(out, "name");
    WriteJsonString(out, hero.Name);
    WriteJsonKey(out, "level");
    WriteJsonInt(out, hero.Level);
    WriteJsonKey(out, "skills");
    out += '[';
    for (std::size_t k = 0; k < hero.Skills.size(); ++k) {
      out += k > 0 ? ", {" : "{";
      WriteJsonKey(out, "time");
      WriteJsonInt(out, hero.Skills[k].Time);
      WriteJsonKey(out, "id");
      WriteJsonString(out, hero.Skills[k].Id);
      WriteJsonKey(out, "name");
      WriteJsonString(out, hero.Skills[k].Name);
      out += '}';
    }
    out += "]}";
  }
  out += ']';
  WriteJsonKey(out, "build");
  out += '[';
  for (std::size_t b = 0; b < p.Build.size(); ++b) {
    out += b > 0 ? ", {" : "{";
    WriteJsonKey(out, "time");
    WriteJsonInt(out, p.Build[b].Time);
    WriteJsonKey(out, "kind");
    WriteJsonString(out, p.Build[b].Kind);
    WriteJsonKey(out, "id");
    WriteJsonString(out, p.Build[b].Id);
    WriteJsonKey(out, "name");
    WriteJsonString(out, p.Build[b].Name);
    out += '}';
  }
  out += ']';
  WriteJsonKey(out, "buildOmitted");
  WriteJsonInt(out, p.BuildOmitted);
  WriteJsonKey(out, "apmTimeline");
  out += '[';
  for (std::size_t m = 0; m < p.ApmTimeline.size(); ++m) {
    if (m > 0)
      out += ", ";
    WriteJsonInt(out, p.ApmTimeline[m]);
  }
  out += ']';
}

// With the whole game read, the players that are not observers get its keys.
std::string InfoLine(const std::string &file, const TReplay &replay,
                     const TGame *game) {
  std::string out = "{";
  WriteJsonKey(out, "file");
  WriteJsonString(out, PathName(file));
  WriteJsonKey(out, "loadResult");
  WriteJsonInt(out, replay.LoadResult);
  WriteJsonKey(out, "fileSize");
  WriteJsonInt(out, replay.FileSize);
  WriteJsonKey(out, "replayLength");
  WriteJsonInt(out, replay.ReplayLength);
  WriteJsonKey(out, "gameType");
  WriteJsonInt(out, replay.GameType);
  WriteJsonKey(out, "mapName");
  WriteJsonString(out, replay.MapName);
  WriteJsonKey(out, "players");
  out += '[';
  for (std::int32_t i = 0; i < replay.PlayerCount; ++i) {
    const TPlayer &p = replay.Players[static_cast<std::size_t>(i)];
    if (i > 0)
      out += ", ";
    out += '{';
    WriteJsonKey(out, "id");
    WriteJsonInt(out, p.Id);
    WriteJsonKey(out, "name");
    WriteJsonString(out, p.Name);
    WriteJsonKey(out, "race");
    WriteJsonInt(out, p.Race);
    WriteJsonKey(out, "team");
    WriteJsonInt(out, p.Team);
    if (game)
      for (const TPlayerGame &g : game->Players)
        if (g.Index == i)
          WriteJsonPlayerGame(out, g);
    out += '}';
  }
  out += ']';
  WriteJsonKey(out, "teams");
  out += '[';
  for (std::int32_t t = 0; t < replay.TeamCount; ++t) {
    if (t > 0)
      out += ", ";
    WriteJsonTeam(out, replay.Teams[static_cast<std::size_t>(t)]);
  }
  out += ']';
  WriteJsonKey(out, "observers");
  WriteJsonTeam(out, replay.Observers);
  WriteJsonKey(out, "placeholders");
  out += '{';
  for (const char *token : {"%players", "%map", "%gametype", "%plcount",
                            "%observers", "%obsexist"}) {
    WriteJsonKey(out, token);
    WriteJsonString(
        out,
        PlaceholderValues[static_cast<std::size_t>(PlaceholderIndex(token))]);
  }
  out += "}}";
  return out;
}

// The whole game's keys at the top level.
void WriteJsonGame(std::string &out, const TGame &game) {
  const auto orNull = [&](std::int32_t value) {
    WriteJsonIntOrNull(out, value);
  };
  WriteJsonKey(out, "saver");
  orNull(game.Saver);
  WriteJsonKey(out, "winner");
  orNull(game.Winner);
  WriteJsonKey(out, "length");
  WriteJsonInt(out, game.Length);
  WriteJsonKey(out, "gameId");
  WriteJsonString(out, game.GameId);
  WriteJsonKey(out, "chat");
  out += '[';
  for (std::size_t i = 0; i < game.Chat.size(); ++i) {
    const TChat &c = game.Chat[i];
    out += i > 0 ? ", {" : "{";
    WriteJsonKey(out, "time");
    WriteJsonInt(out, c.Time);
    WriteJsonKey(out, "from");
    WriteJsonInt(out, c.From);
    WriteJsonKey(out, "to");
    WriteJsonString(out, c.To);
    WriteJsonKey(out, "text");
    WriteJsonString(out, c.Text);
    out += '}';
  }
  out += ']';
}

// ---- Settings and the time of saving ----------------------------------------

// What info and name share: the files, and the time of saving when given;
// for info, whether to inflate every block.
struct NamingArgs {
  std::vector<std::string> Files;
  bool HasAt = false;
  platform::LocalTime At{};
  bool Verify = false;
  bool Full = false; // info: also reads the whole game
};

// 'YYYY-MM-DD HH:MM:SS', each field in its range; false for anything else.
bool ParseAt(const std::string &text, platform::LocalTime &at) {
  return text.size() == 19 && text[4] == '-' && text[7] == '-' &&
         text[10] == ' ' && text[13] == ':' && text[16] == ':' &&
         DigitsAt(text, 0, 4, 1, 9999, at.Year) &&
         DigitsAt(text, 5, 2, 1, 12, at.Month) &&
         DigitsAt(text, 8, 2, 1, 31, at.Day) &&
         DigitsAt(text, 11, 2, 0, 23, at.Hour) &&
         DigitsAt(text, 14, 2, 0, 59, at.Minute) &&
         DigitsAt(text, 17, 2, 0, 59, at.Second);
}

// Reads --ini FILE and --at TIME among the arguments ("--" ends them; the
// rest are files) and creates the store Options from the settings. False,
// after a message, for a command line that makes no sense.
bool ParseNamingArgs(const char *command, int argc, char **argv,
                     NamingArgs &args) {
  std::string ini;
  bool options = true;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "--verify" &&
               std::strcmp(command, "info") == 0) {
      args.Verify = true;
    } else if (options && arg == "--full" &&
               std::strcmp(command, "info") == 0) {
      args.Full = true;
    } else if (options && (arg == "--ini" || arg == "--at")) {
      if (i + 1 == argc) {
        std::fprintf(stderr, "quorvel-replay %s: %s needs a value\n", command,
                     arg.c_str());
        return false;
      }
      const std::string value = argv[++i];
      if (arg == "--ini") {
        ini = value;
      } else if (!ParseAt(value, args.At)) {
        std::fprintf(stderr,
                     "quorvel-replay %s: --at takes 'YYYY-MM-DD HH:MM:SS', "
                     "not '%s'\n",
                     command, value.c_str());
        return false;
      } else {
        args.HasAt = true;
      }
    } else if (options && arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      std::fprintf(stderr, "quorvel-replay %s: unknown option %s\n", command,
                   arg.c_str());
      return false;
    } else {
      args.Files.push_back(arg);
    }
  }
  if (args.Files.empty()) {
    std::fprintf(stderr,
                 "quorvel-replay %s: no replay file given (see --help)\n",
                 command);
    return false;
  }
  return LoadSettings(command, ini);
}

// The first served folder, where a replay is filed when it is found there:
// the first folder of "ReplaysPath". Empty when it names none.
std::string FirstFolder() {
  const std::vector<std::string> folders = ServedFolders(*Options, {});
  return folders.empty() ? std::string() : folders.front();
}

// The placeholder values as a save of this file makes them: the clock of
// --at or of now (kept, as in a save, while the file is held elsewhere),
// then everything else.
void PrepareFor(const std::string &path, const TReplay &replay,
                const NamingArgs &args) {
  if (args.HasAt)
    SetClockValuesAt(args.At);
  else
    SetClockValues(path);
  TGame game;
  PrepareValues(replay, FirstFolder(),
                ReadGameForNames(path, replay, game) ? &game : nullptr);
}

// Runs one line's worth of work per file; the exit status of both commands.
int ForEachFile(const char *command, int argc, char **argv,
                std::string (*line)(const std::string &path,
                                    const TReplay &replay, const TGame *game)) {
  NamingArgs args;
  if (!ParseNamingArgs(command, argc, argv, args))
    return 2;
  bool allRead = true;
  for (const std::string &path : args.Files) {
    // The whole game's reading checks every block on its own way through.
    const TReplay replay = ReadReplay(path, args.Verify && !args.Full);
    allRead = allRead && replay.LoadResult == LoadOk;
    PrepareFor(path, replay, args);
    TGame game;
    const bool complete =
        args.Full ? ReadWholeGame(path, replay, game) : replay.Complete;
    const bool withGame = args.Full && replay.LoadResult == LoadOk;
    std::string text = line(path, replay, withGame ? &game : nullptr);
    if (withGame) {
      text.pop_back();
      WriteJsonGame(text, game);
      text += '}';
    }
    if (args.Verify || args.Full) // a last key in the line's object
      text.insert(text.size() - 1,
                  complete ? ", \"complete\": true" : ", \"complete\": false");
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  std::fflush(stdout);
  delete Options;
  Options = nullptr;
  return allRead ? 0 : 1;
}

int RunInfo(int argc, char **argv) {
  return ForEachFile("info", argc, argv, InfoLine);
}

// ---- name -------------------------------------------------------------------

// The path the save cycle would file the replay under, before it makes the
// name unique: the expanded template below the first replay folder, fitted;
// an empty line when the replay folder alone is too long.
std::string NameLine(const std::string &, const TReplay &, const TGame *) {
  return FilingTarget(FirstFolder());
}

int RunName(int argc, char **argv) {
  return ForEachFile("name", argc, argv, NameLine);
}

// ---- folders
// -----------------------------------------------------------------

// The served folders one per line, found as the program finds them.
int RunFolders(int argc, char **argv) {
  std::string ini;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--ini" && i + 1 < argc) {
      ini = argv[++i];
    } else {
      std::fprintf(stderr, "quorvel-replay folders: unexpected %s%s\n",
                   arg.c_str(), arg == "--ini" ? " without a value" : "");
      return 2;
    }
  }
  if (!LoadSettings("folders", ini))
    return 2;
  for (const std::string &folder :
       ServedFolders(*Options, platform::DocumentsFolders()))
    std::printf("%s\n", platform::ShownPath(folder).c_str());
  std::fflush(stdout);
  delete Options;
  Options = nullptr;
  return 0;
}

// ---- file ---------------------------------------------------------------

struct FileArgs {
  FileRunSettings Run;
  bool Json = false;
  std::string Ini;
  std::vector<std::string> Paths;
};

// False, after a message, for a command line that makes no sense.
bool ParseFileArgs(int argc, char **argv, FileArgs &args) {
  bool options = true;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "--dry-run") {
      args.Run.DryRun = true;
    } else if (options && arg == "--move") {
      args.Run.Move = true;
    } else if (options && arg == "--json") {
      args.Json = true;
    } else if (options && (arg == "--to" || arg == "--ini")) {
      if (i + 1 == argc || argv[i + 1][0] == '\0') {
        std::fprintf(stderr, "quorvel-replay file: %s needs a value\n",
                     arg.c_str());
        return false;
      }
      (arg == "--to" ? args.Run.To : args.Ini) = argv[++i];
    } else if (options && arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      std::fprintf(stderr, "quorvel-replay file: unknown option %s\n",
                   arg.c_str());
      return false;
    } else {
      args.Paths.push_back(arg);
    }
  }
  if (args.Paths.empty()) {
    std::fprintf(stderr,
                 "quorvel-replay file: no file or folder given (see --help)\n");
    return false;
  }
  return true;
}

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
  const std::string prefix = JoinPath({folder}) + "\\";
  if (folder.empty() || target.size() <= prefix.size() ||
      target.compare(0, prefix.size(), prefix) != 0)
    return target;
  return target.substr(prefix.size());
}

// One line per file: the source as given and the copy below its folder;
// in JSON both whole, for programs.
std::string FileLine(const FileReport &r, const FileArgs &args) {
  const std::string source = platform::ShownPath(r.Source);
  const std::string target = platform::ShownPath(
      args.Json ? r.Target : BelowFolder(r.Target, r.Folder));
  std::string reason = r.Reason;
  if (!r.SameAs.empty())
    reason = "same bytes as " + platform::ShownPath(r.SameAs);
  if (r.Action == FileAction::AlreadyFiled && r.Removed)
    reason += (reason.empty() ? "" : "; ") + std::string("source removed");
  std::string out;
  if (args.Json) {
    out = "{";
    WriteJsonKey(out, "action");
    WriteJsonString(out, ActionText(r, args.Run));
    WriteJsonKey(out, "source");
    WriteJsonString(out, source);
    WriteJsonKey(out, "target");
    WriteJsonString(out, target);
    WriteJsonKey(out, "reason");
    WriteJsonString(out, reason);
    out += "}";
  } else {
    out = std::string(ActionText(r, args.Run)) + ": " + source;
    if (!target.empty())
      out += " -> " + target;
    if (!reason.empty())
      out += " (" + reason + ")";
  }
  return out + "\n";
}

// The progress line on standard error, rewritten in place, at most ten
// times a second and at the end.
class Progress {
public:
  Progress() : shown_(platform::ErrorIsTerminal()) {}
  void Update(std::size_t done, std::size_t total) {
    if (!shown_)
      return;
    const std::uint64_t now = platform::MonotonicMs();
    if (done < total && now - last_ < 100)
      return;
    last_ = now;
    const double seconds = static_cast<double>(now - start_) / 1000.0;
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    const long left =
        rate > 0 ? static_cast<long>(static_cast<double>(total - done) / rate)
                 : 0;
    std::fprintf(stderr, "\r%zu of %zu files, %.0f files/s, %ld:%02ld left  ",
                 done, total, rate, left / 60, left % 60);
    std::fflush(stderr);
    drawn_ = true;
  }
  // Takes the line away, before other text is written; the next update
  // draws it again at once.
  void Clear() {
    if (drawn_)
      std::fprintf(stderr, "\r%60s\r", "");
    drawn_ = false;
    last_ = 0;
  }

private:
  bool shown_;
  bool drawn_ = false;
  std::uint64_t start_ = platform::MonotonicMs();
  std::uint64_t last_ = 0;
};

int RunFile(int argc, char **argv) {
  FileArgs args;
  if (!ParseFileArgs(argc, argv, args))
    return 2;
  if (!LoadSettings("file", args.Ini))
    return 2;
  args.Run.Served = ServedFolders(*Options, platform::DocumentsFolders());
  args.Run.TempName = FileTempName(platform::ProcessId());
  platform::RemoveFileOnInterrupt();

  std::size_t count[6] = {};
  std::map<std::string, std::vector<std::string>> made; // per folder
  Progress progress;
  FileReplays(
      args.Paths, args.Run,
      [&](const FileReport &r) {
        ++count[static_cast<int>(r.Action)];
        if (r.Action == FileAction::Filed && !args.Run.DryRun)
          made[r.Folder].push_back(r.Target);
        progress.Clear();
        const std::string line = FileLine(r, args);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
      },
      [&](std::size_t done, std::size_t total) {
        progress.Update(done, total);
      });
  progress.Clear();
  // The copies are on disk now: the pages of their folders take them.
  for (const auto &[folder, copies] : made) {
    std::string error;
    if (!KeepLibraryCurrent(folder, copies, error))
      std::fprintf(stderr, "quorvel-replay file: %s\n", error.c_str());
  }
  const auto n = [&](FileAction a) { return count[static_cast<int>(a)]; };
  const std::size_t skipped = n(FileAction::Skipped) + n(FileAction::Held);
  if (args.Json)
    std::printf("{\"summary\": {\"filed\": %zu, \"alreadyFiled\": %zu, "
                "\"skipped\": %zu, \"notReplays\": %zu, \"failed\": %zu}}\n",
                n(FileAction::Filed), n(FileAction::AlreadyFiled), skipped,
                n(FileAction::NotReplay), n(FileAction::Failed));
  else
    std::printf("%s %zu, already filed %zu, skipped %zu, not replays %zu, "
                "failed %zu\n",
                args.Run.DryRun ? "would file" : "filed", n(FileAction::Filed),
                n(FileAction::AlreadyFiled), skipped, n(FileAction::NotReplay),
                n(FileAction::Failed));
  std::fflush(stdout);
  delete Options;
  Options = nullptr;
  return n(FileAction::Failed) + n(FileAction::Held) == 0 ? 0 : 1;
}

// ---- library ----------------------------------------------------------------

// The folders whose pages are written when none is given: where each served
// folder's copies are filed, those that exist, each once.
std::vector<std::string> LibraryFolders() {
  std::vector<std::string> folders;
  for (const std::string &served :
       ServedFolders(*Options, platform::DocumentsFolders())) {
    const std::string folder = LibraryFolder(served);
    if (IsDirectory(folder) &&
        std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  return folders;
}

int RunLibrary(int argc, char **argv) {
  std::string ini;
  std::vector<std::string> folders;
  bool options = true;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "--ini") {
      if (i + 1 == argc) {
        std::fprintf(stderr, "quorvel-replay library: --ini needs a value\n");
        return 2;
      }
      ini = argv[++i];
    } else if (options && arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      std::fprintf(stderr, "quorvel-replay library: unknown option %s\n",
                   arg.c_str());
      return 2;
    } else {
      folders.push_back(arg);
    }
  }
  if (!LoadSettings("library", ini))
    return 2;
  if (folders.empty())
    folders = LibraryFolders();
  if (folders.empty())
    std::fprintf(stderr, "quorvel-replay library: no output folder found; "
                         "name one\n");
  bool allRead = !folders.empty();
  for (const std::string &folder : folders) {
    Progress progress;
    TLibrarySummary summary;
    std::string error;
    const bool written = BuildLibrary(folder, summary, error,
                                      [&](std::size_t done, std::size_t total) {
                                        progress.Update(done, total);
                                      });
    progress.Clear();
    if (!written) {
      std::fprintf(stderr, "quorvel-replay library: %s\n", error.c_str());
      allRead = false;
      continue;
    }
    allRead = allRead && summary.Unreadable == 0;
    std::printf("%zu game%s, %zu replay%s, %zu unreadable: %s\n", summary.Games,
                summary.Games == 1 ? "" : "s", summary.Replays,
                summary.Replays == 1 ? "" : "s", summary.Unreadable,
                platform::ShownPath(summary.Page).c_str());
    std::fflush(stdout);
  }
  delete Options;
  Options = nullptr;
  return allRead ? 0 : 1;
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

// A path given without a command, as Explorer passes a folder dropped on
// the program: it is filed.
int RunDropped(int argc, char **argv) {
  const int status = RunFile(argc, argv);
  WaitIfOwnConsole();
  return status;
}

// ---- The command line -------------------------------------------------------

struct Subcommand {
  const char *Name;
  const char *Usage; // what follows the name
  const char *Help;  // lines of the explanation, each ending in '\n'
  int (*Run)(int argc, char **argv);
};

const Subcommand Subcommands[] = {
    {"info", "[--verify | --full] FILE...",
     "  Reads each replay file and prints one JSON object per file, one per\n"
     "  line, with these keys in this order:\n"
     "    file          the name as given, without folders\n"
     "    loadResult    0 read; 1 cannot be opened; 2 not a replay;\n"
     "                  3 unsupported header, or the file cut or a block\n"
     "                  broken before the game header ends\n"
     "    fileSize      the size stored in the replay's header\n"
     "    replayLength  the game's length stored in the header, in ms\n"
     "    gameType      0 ladder, 1 custom, 2 single player, 3 team\n"
     "    mapName       the map's name without folders and extension\n"
     "    players       {id, name, race, team} in reading order; race 0\n"
     "                  random, 1 human, 2 orc, 3 undead, 4 night elf\n"
     "    teams         lists of 1-based positions in players, per team\n"
     "    observers     the same, for the observers\n"
     "    placeholders  the values of %players, %map, %gametype, %plcount,\n"
     "                  %observers and %obsexist for this file\n"
     "  A text that is valid UTF-8 is shown as that text; any other text\n"
     "  byte for byte as Latin-1. Files are only read, read-only ones too.\n"
     "  Only the game header at the start of a replay is read, so a replay\n"
     "  cut or damaged after it still shows its players and map. --verify\n"
     "  also reads and inflates every block and adds a last key:\n"
     "    complete      true when every block is in the file whole and\n"
     "                  inflates without error, else false\n"
     "  --full reads the whole game as well and adds saver, winner, length,\n"
     "  gameId and chat, and for each player who is not an observer apm,\n"
     "  leftAt, result, raceDetected, heroes (with their skills), build,\n"
     "  buildOmitted and apmTimeline, then complete (see the README).\n",
     RunInfo},
    {"name", "FILE...",
     "  Prints, one line per file, the path under which Quorvel would file\n"
     "  the replay: the template NewReplayName expanded for it, below the\n"
     "  first folder of ReplaysPath (a replay found in another served folder\n"
     "  goes below that one), each part shortened where Windows or Linux\n"
     "  would refuse it as too long; an empty line when no name fits. Where a\n"
     "  file of that name exists, Quorvel adds _1, _2 and so on before the\n"
     "  extension; this command does not look.\n",
     RunName},
    {"folders", "[--ini FILE]",
     "  Prints the replay folders Quorvel serves, one per line, in the order\n"
     "  it serves them: those ReplaysPath names when the settings file sets\n"
     "  it; else the game's folder and every replay folder of the game's\n"
     "  newer releases below Documents (Warcraft III\\Replay and\n"
     "  Warcraft III\\BattleNet\\<account>\\Replays) that exists now.\n",
     RunFolders},
    {"file", "[--dry-run] [--move] [--to FOLDER] [--ini FILE] [--json] PATH...",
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
     RunFile},
    {"library", "[--ini FILE] [FOLDER...]",
     "  Writes index.html in each folder (by default where each served\n"
     "  folder's copies are filed): a page that opens from disk in a\n"
     "  browser and lists every game of the *.w3g files below the folder\n"
     "  (links are not followed): who played, who won, length, APM, chat,\n"
     "  the owner's record. Beside it: library.js, library.css,\n"
     "  library-data.js; what was read is kept in Quorvel.filed, so a\n"
     "  replay that did not change is not read again. No replay changes.\n"
     "  One line per folder: games, replays, unreadable files, the page.\n"
     "  Exit status 0 when every file was read, else 1.\n",
     RunLibrary},
};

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
  for (const Subcommand &c : Subcommands)
    std::fprintf(to, "quorvel-replay %s %s\n%s\n", c.Name, c.Usage, c.Help);
  std::fputs(OptionsHelp, to);
  std::fputs("Every command tells the lines of the settings file it skips\n"
             "and the template's unknown tokens on standard error.\n\n",
             to);
  std::fputs("Exit status of info and name: 0 when every file was read\n"
             "(loadResult 0), 1 when one was not; of every command 2 for a\n"
             "wrong command line.\n",
             to);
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
  for (const Subcommand &c : Subcommands)
    if (std::strcmp(name, c.Name) == 0)
      return c.Run(argc - 2, argv + 2);
  if (name[0] != '-' && platform::PathExists(name))
    return RunDropped(argc - 1, argv + 1);
  std::fprintf(stderr, "quorvel-replay: unknown command '%s' (see --help)\n",
               name);
  return 2;
}
