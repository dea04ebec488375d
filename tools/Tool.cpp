/*
 * Shared machinery of the quorvel-replay commands: it reads arguments into a CommandLine, creates
 * and deletes the global Options store, lists served and output folders, runs a per-file callback
 * over replays, and writes JSON, plain output and a progress line. A command reads its command
 * line first, then calls LoadSettings. FirstFolder, DefaultOutputFolders and the per-replay work
 * dereference Options, so they must come between LoadSettings and UnloadSettings. ForEachReplay
 * keeps that order itself and hands each loaded replay to the callback that makes its printed
 * line. The JSON writers only append to a string, choosing each separator from its last character.
 */
#include "tools/Tool.h"

#include <algorithm>
#include <cstdio>

#include "filework/uFileWork.h"
#include "filing/ReplayFolders.h"
#include "library/uLibrary.h"
#include "naming/uAdd.h"
#include "options/uOptions.h"
#include "replay/uGame.h"
#include "replay/uTReplay.h"

namespace {

// The bytes of a settings file. What is not a plain file (/dev/null, NUL, a
// pipe) is read through the C library; false when it cannot be read at all,
// is a folder, or holds more than any settings file would.
bool ReadSettings(const std::string &path, std::string &content) {
  // The cap is 1 << 20 = 1048576 bytes. The plain-file branch reads everything and rejects it
  // afterwards. The stream branch stops reading soon after passing the cap, so an endless source
  // such as a pipe cannot grow the vector without end.
  constexpr std::size_t MaxSettingsSize = 1 << 20;
  std::vector<std::uint8_t> bytes;
  // This is 64 KiB on the stack. Each platform read may fill all of it; the C library read uses
  // only its first 4096 bytes.
  std::uint8_t buffer[65536];
  const platform::FileHandle file = platform::OpenFile(
      path, platform::AccessRead, platform::ShareRead | platform::ShareWrite,
      platform::Disposition::OpenExisting);
  // A path the platform call cannot open, for whatever reason, falls through to fopen. Each
  // ReadFile result is appended until a call returns 0 bytes.
  if (file != platform::InvalidFile) {
    while (const std::size_t n =
               platform::ReadFile(file, buffer, sizeof buffer))
      bytes.insert(bytes.end(), buffer, buffer + n);
    platform::CloseFile(file);
  } else {
    std::FILE *stream = std::fopen(path.c_str(), "rb");
    if (!stream)
      return false;
    // Reading stops once more than the cap has been read. 256 reads of 4096 reach exactly 1048576,
    // which is still allowed, so a 257th read runs and brings 1052672; that ends the loop and
    // fails the check below.
    while (bytes.size() <= MaxSettingsSize)
      if (const std::size_t n = std::fread(buffer, 1, 4096, stream))
        bytes.insert(bytes.end(), buffer, buffer + n);
      else
        break;
    // fread returns 0 both at end of file and on error; ferror tells them apart, and only an error
    // fails.
    const bool failed = std::ferror(stream);
    std::fclose(stream);
    if (failed)
      return false;
  }
  // This check applies to both branches.
  if (bytes.size() > MaxSettingsSize)
    return false;
  content.assign(bytes.begin(), bytes.end());
  return true;
}

} // namespace

// ---- The command line -------------------------------------------------------

std::string CommandLine::Value(const char *option) const {
  // A flag's entry holds empty text, so this cannot tell a given flag from an absent one; Has
  // does.
  const auto given = Given.find(option);
  return given == Given.end() ? std::string() : given->second;
}

// argv holds only the arguments after the command name. An option must match a KnownOption name
// exactly, so '--ini=x' is not split and is reported as unknown.
bool ReadCommandLine(const char *command, int argc, char **argv,
                     const std::vector<KnownOption> &options, bool takesRest,
                     CommandLine &line) {
  bool optionsEnd = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // Only the first '--' ends the options; a later one is no longer treated as dashed and goes
    // into Rest.
    if (!optionsEnd && arg == "--") {
      optionsEnd = true;
      continue;
    }
    // The length over 2 excludes '--' itself. Single-dash words such as '-' or '-v' are never
    // options and count as rest.
    const bool dashed =
        !optionsEnd && arg.size() > 2 && arg.compare(0, 2, "--") == 0;
    if (!dashed) {
      if (!takesRest) {
        std::fprintf(stderr, "quorvel-replay %s: unexpected %s\n", command,
                     arg.c_str());
        return false;
      }
      line.Rest.push_back(arg);
      continue;
    }
    const auto known =
        std::find_if(options.begin(), options.end(),
                     [&](const KnownOption &o) { return arg == o.Name; });
    if (known == options.end()) {
      std::fprintf(stderr, "quorvel-replay %s: unknown option %s\n", command,
                   arg.c_str());
      return false;
    }
    if (!known->TakesValue) {
      // A repeated flag keeps one entry.
      line.Given[arg].clear();
      continue;
    }
    // The value is the next argument whatever it is, even '--json'. Only a missing or empty one is
    // refused.
    if (i + 1 == argc || argv[i + 1][0] == '\0') {
      std::fprintf(stderr, "quorvel-replay %s: %s needs a value\n", command,
                   arg.c_str());
      return false;
    }
    // This consumes the value; a repeated option keeps its last value.
    line.Given[arg] = argv[++i];
  }
  return true;
}

// ---- Settings ---------------------------------------------------------------

bool LoadSettings(const char *command, const std::string &ini) {
  // The named file is read before Options is created, so a failure leaves nothing to delete.
  std::string settings;
  if (!ini.empty() && !ReadSettings(ini, settings)) {
    std::fprintf(stderr, "quorvel-replay %s: cannot read settings file %s\n",
                 command, ini.c_str());
    return false;
  }
  Options = new TOptions;
  // Without --ini, TOptions loads the file beside the program itself. With --ini, the text read
  // above is handed over, so a non-plain file such as /dev/null works and gives empty text. path
  // names the file in the messages in both cases.
  const std::string path = ini.empty() ? ExeDirFile("Quorvel.ini") : ini;
  const std::vector<std::string> skipped =
      ini.empty() ? Options->LoadFromFile(path)
                  : Options->LoadFromText(settings);
  for (const std::string &problem : skipped)
    std::fprintf(stderr, "quorvel-replay %s: %s, %s; the line is skipped\n",
                 command, platform::ShownPath(path).c_str(), problem.c_str());
  // These are tokens the template holds but naming does not know; they are reported, not refused.
  for (const std::string &token : LogUnknownTokens())
    std::fprintf(stderr,
                 "quorvel-replay %s: NewReplayName: unknown token %s, "
                 "written into the name as it stands\n",
                 command, token.c_str());
  // This is reached for every readable file: skipped lines never fail a command.
  return true;
}

void UnloadSettings() {
  // Any call that dereferences Options is invalid from here until the next LoadSettings.
  delete Options;
  Options = nullptr;
}

std::string FirstFolder() {
  // No Documents folders are passed here, unlike DefaultOutputFolders and the folders command.
  // Only what ServedFolders derives without them counts, and the result is empty text when that is
  // nothing.
  const std::vector<std::string> folders = ServedFolders(*Options, {});
  return folders.empty() ? std::string() : folders.front();
}

std::vector<std::string> DefaultOutputFolders() {
  std::vector<std::string> folders;
  for (const std::string &served :
       ServedFolders(*Options, platform::DocumentsFolders())) {
    // LibraryFolder maps each served folder to where its copies go. A folder missing on disk is
    // left out, and two served folders mapping to one folder give one entry, kept in served order.
    const std::string folder = LibraryFolder(served);
    if (IsDirectory(folder) &&
        std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  return folders;
}

// ---- Replays one at a time (info, name)
// --------------------------------------

namespace {

// 'YYYY-MM-DD HH:MM:SS', each field in its range; false for anything else.
bool ParseAt(const std::string &text, platform::LocalTime &at) {
  // The text must be exactly 19 characters, with separators at offsets 4, 7, 10, 13 and 16. Each
  // DigitsAt call gives the offset, digit count and range of one field. The day is bounded by 31
  // alone, not by the month.
  return text.size() == 19 && text[4] == '-' && text[7] == '-' &&
         text[10] == ' ' && text[13] == ':' && text[16] == ':' &&
         DigitsAt(text, 0, 4, 1, 9999, at.Year) &&
         DigitsAt(text, 5, 2, 1, 12, at.Month) &&
         DigitsAt(text, 8, 2, 1, 31, at.Day) &&
         DigitsAt(text, 11, 2, 0, 23, at.Hour) &&
         DigitsAt(text, 14, 2, 0, 59, at.Minute) &&
         DigitsAt(text, 17, 2, 0, 59, at.Second);
}

} // namespace

int ForEachReplay(const char *command, int argc, char **argv,
                  const std::vector<KnownOption> &extra,
                  std::string (*line)(const std::string &path,
                                      const TReplay &replay,
                                      const ReplayArgs &args)) {
  // --ini and --at are known to every command that uses this; extra adds the command's own flags.
  // Has on a flag the command does not know, such as --verify for name, is simply false.
  std::vector<KnownOption> options = {{"--ini", true}, {"--at", true}};
  options.insert(options.end(), extra.begin(), extra.end());
  CommandLine given;
  if (!ReadCommandLine(command, argc, argv, options, true, given))
    return 2;
  ReplayArgs args;
  args.Files = given.Rest;
  args.Verify = given.Has("--verify");
  args.Full = given.Has("--full");
  args.HasAt = given.Has("--at");
  // --at and the file list are checked before the settings load, so these exits leave no Options
  // behind.
  if (args.HasAt && !ParseAt(given.Value("--at"), args.At)) {
    std::fprintf(stderr,
                 "quorvel-replay %s: --at takes 'YYYY-MM-DD HH:MM:SS', "
                 "not '%s'\n",
                 command, given.Value("--at").c_str());
    return 2;
  }
  if (args.Files.empty()) {
    std::fprintf(stderr,
                 "quorvel-replay %s: no replay file given (see --help)\n",
                 command);
    return 2;
  }
  if (!LoadSettings(command, given.Value("--ini")))
    return 2;
  bool allRead = true;
  for (const std::string &path : args.Files) {
    // The whole game's reading checks every block on its own way through.
    TReplay replay;
    replay.LoadFromFile(
        path, LoadReadOnly | (args.Verify && !args.Full ? LoadVerify : 0u));
    // A failed load does not stop the loop: its line is still made and printed, and only the exit
    // status records it.
    allRead = allRead && replay.LoadResult == LoadOk;
    // The clock of --at or of now (kept, as in a save, while the file is
    // held elsewhere), then everything else.
    if (args.HasAt)
      SetClockValuesAt(args.At);
    else
      SetClockValues(path);
    // game is passed on only when ReadGameForNames succeeds; otherwise PrepareValues gets null.
    TGame game;
    // The placeholder values must be prepared before line runs, because info reads
    // PlaceholderValues while building its object. FirstFolder walks the settings again for each
    // file.
    PrepareValues(replay, FirstFolder(),
                  ReadGameForNames(path, replay, game) ? &game : nullptr);
    // Print flushes, so each file's line appears as soon as it is made.
    Print(line(path, replay, args) + "\n");
  }
  UnloadSettings();
  return allRead ? 0 : 1;
}

std::string AbsolutePath(const std::string &path) {
  // A path counts as absolute when it starts with a slash or backslash, or has a colon in second
  // place, so 'C:name' counts too. 'a\b.w3g' is instead joined below the current folder.
  const bool absolute = path.compare(0, 1, "\\") == 0 ||
                        path.compare(0, 1, "/") == 0 ||
                        (path.size() > 1 && path[1] == ':');
  return absolute ? path : JoinPath({platform::GetCurrentDir(), path});
}

// ---- Output -----------------------------------------------------------------

void WriteJsonString(std::string &out, const std::string &bytes) {
  AppendJsonString(out, bytes, false);
}

void WriteJsonKey(std::string &out, const char *key) {
  // A comma is written unless out is empty or ends with '{'. For example, '{' becomes '{"a": ',
  // and after writing 1 another key gives '{"a": 1, "b": '. Callers never write a key right after
  // '['; each array item opens with '{' first.
  if (!out.empty() && out.back() != '{')
    out += ", ";
  WriteJsonString(out, key);
  out += ": ";
}

void WriteJsonInt(std::string &out, std::int64_t value) {
  out += std::to_string(value);
}

void WriteJsonIntOrNull(std::string &out, std::int32_t value) {
  // -1 writes null and 0 writes 0; any negative value means absent.
  if (value < 0)
    out += "null";
  else
    WriteJsonInt(out, value);
}

void Print(const std::string &text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // The flush keeps standard output from lagging behind the progress line on standard error.
  std::fflush(stdout);
}

void Progress::Update(std::size_t done, std::size_t total) {
  // When standard error is not a terminal, nothing is drawn and drawn_ stays false.
  if (!shown_)
    return;
  const std::uint64_t now = platform::MonotonicMs();
  // The line is redrawn at most every 100 ms. The update with done equal to total always draws, so
  // the last count is shown.
  if (done < total && now - last_ < 100)
    return;
  last_ = now;
  // Example: 50 files in 10 s gives 5 files/s. Of 200, the 150 left take 30 s, shown as 0:30.
  // Before any time has passed, both rate and left are 0.
  const double seconds = static_cast<double>(now - start_) / 1000.0;
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  const long left =
      rate > 0 ? static_cast<long>(static_cast<double>(total - done) / rate)
               : 0;
  // '\r' returns to the start of the same line. The two trailing spaces cover the tail of a
  // slightly longer earlier line.
  std::fprintf(stderr, "\r%zu of %zu files, %.0f files/s, %ld:%02ld left  ",
               done, total, rate, left / 60, left % 60);
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::Clear() {
  // Sixty spaces between two carriage returns overwrite the drawn line and leave the cursor at its
  // start.
  if (drawn_)
    std::fprintf(stderr, "\r%60s\r", "");
  drawn_ = false;
  last_ = 0;
}
