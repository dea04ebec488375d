// What the commands of quorvel-replay share: the table entry each command
// is, one way to read a command line and the settings, one JSON writer, the
// progress line and the folders a command works in by default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Platform.h"

class TReplay;

// One command of the tool: its name, what follows the name in its usage,
// the lines of its help (each ending in '\n') and what runs it with the
// arguments after the name. Its exit status: 0 when all went well, 1 when
// one file or folder did not, 2 for a command line that makes no sense.
struct Command {
  const char *Name;
  const char *Usage;
  const char *Help;
  int (*Run)(int argc, char **argv);
};

extern const Command InfoCommand, NameCommand, FoldersCommand, FileCommand,
    RefileCommand, LibraryCommand;

// ---- The command line -------------------------------------------------------

// An option a command takes: a flag, or one followed by its value.
struct KnownOption {
  const char *Name; // with its dashes, "--ini"
  bool TakesValue;
};

// A command line read: the options given, and the rest in order (files or
// folders).
struct CommandLine {
  std::map<std::string, std::string> Given; // a flag's value is empty
  std::vector<std::string> Rest;
  bool Has(const char *option) const { return Given.count(option) > 0; }
  // The value given, else empty text.
  std::string Value(const char *option) const;
};

// Reads the arguments of a command: the options among `options`, anywhere
// until "--" ends them; everything else is the rest. A command that takes
// no rest is given none. False, after a message on standard error, for an
// unknown option, an option without its value, or a rest where none is
// taken.
bool ReadCommandLine(const char *command, int argc, char **argv,
                     const std::vector<KnownOption> &options, bool takesRest,
                     CommandLine &line);

// ---- Settings ---------------------------------------------------------------

// Creates the store Options from the settings of `ini`, else of Quorvel.ini
// beside the command, else the defaults. The lines of the file that were
// skipped and the template's unknown tokens are told on standard error as
// well as logged, since a person at a console does not read the log. False,
// after a message, when the file named cannot be read.
bool LoadSettings(const char *command, const std::string &ini);
// Deletes the store Options again.
void UnloadSettings();

// The first served folder, where a replay is filed when it is found there:
// the first folder of "ReplaysPath". Empty when it names none. Needs the
// store Options.
std::string FirstFolder();

// Where each served folder's copies are filed (LibraryFolder), those that
// exist, each once: the folders library and refile work in when none is
// given. Needs the store Options.
std::vector<std::string> DefaultOutputFolders();

// ---- Replays one at a time (info, name)
// --------------------------------------

// What info and name share: the files, and the time of saving when given
// (--at); for info, whether to inflate every block or read the whole game.
struct ReplayArgs {
  std::vector<std::string> Files;
  bool HasAt = false;
  platform::LocalTime At{};
  bool Verify = false;
  bool Full = false;
};

// Reads --ini FILE and --at TIME (and the flags among `extra`) among the
// arguments, the rest being files, and loads the settings; then, for each
// file, reads its replay (opened for reading only, every block inflated
// with --verify and without --full), prepares the placeholder values as a
// save of it makes them (the clock of --at or of now, the first served
// folder) and prints the line `line` makes of it. The exit status: 0 when
// every replay was read, 1 when one was not, 2 for a wrong command line.
int ForEachReplay(const char *command, int argc, char **argv,
                  const std::vector<KnownOption> &extra,
                  std::string (*line)(const std::string &path,
                                      const TReplay &replay,
                                      const ReplayArgs &args));

// The path as given when it is absolute, else below the current folder.
std::string AbsolutePath(const std::string &path);

// ---- Output -----------------------------------------------------------------

// The JSON writer of every command: text is built in `out`, an object at a
// time. A key takes the separator it needs after what `out` ends with.
void WriteJsonString(std::string &out, const std::string &bytes);
void WriteJsonKey(std::string &out, const char *key);
void WriteJsonInt(std::string &out, std::int64_t value);
// A number, or null for a negative one.
void WriteJsonIntOrNull(std::string &out, std::int32_t value);

// Writes the text to standard output as it stands and flushes it.
void Print(const std::string &text);

// The progress line on standard error, rewritten in place, at most ten
// times a second and at the end; only when standard error is a terminal.
class Progress {
public:
  Progress() : shown_(platform::ErrorIsTerminal()) {}
  void Update(std::size_t done, std::size_t total);
  // Takes the line away, before other text is written; the next update
  // draws it again at once.
  void Clear();

private:
  bool shown_;
  bool drawn_ = false;
  std::uint64_t start_ = platform::MonotonicMs();
  std::uint64_t last_ = 0;
};
