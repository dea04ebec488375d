// quorvel-replay: shows what the replay reader reads from replay files, so
// that a user can see why a replay got the name it got.
//
//   quorvel-replay info FILE...   one JSON object per file, one per line
//
// Exit status: 0 when every file was read, 1 when one was not, 2 for a
// command line that makes no sense.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "replay/uTReplay.h"

namespace {

// ---- JSON ------------------------------------------------------------------

// Appends the bytes as a JSON string. Bytes that are valid UTF-8 are written
// as that text; any other bytes as Latin-1, one code point per byte, so
// nothing is lost and the output is always valid UTF-8.
void WriteJsonString(std::string &out, const std::string &bytes) {
  const bool utf8 = IsValidUtf8(bytes);
  out += '"';
  for (const char ch : bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += ch;
    } else if (b < 0x20 || b == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", b);
      out += escape;
    } else if (b < 0x80 || utf8) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | b >> 6);
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  out += '"';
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

// ---- info
// --------------------------------------------------------------------

// The file's name without its folders, as either system writes them.
std::string BaseName(const std::string &path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The whole file, opened for reading only: unlike the watcher, this command
// also reads replays that are read-only. False when it cannot be opened.
bool ReadWholeFile(const std::string &path, std::vector<std::uint8_t> &bytes) {
  const platform::FileHandle file = platform::OpenFile(
      path, platform::AccessRead, platform::ShareRead | platform::ShareWrite,
      platform::Disposition::OpenExisting);
  if (file == platform::InvalidFile)
    return false;
  std::uint8_t buffer[65536];
  while (const std::size_t n = platform::ReadFile(file, buffer, sizeof buffer))
    bytes.insert(bytes.end(), buffer, buffer + n);
  platform::CloseFile(file);
  return true;
}

// The JSON line of one replay, without its line end.
std::string InfoLine(const std::string &file, const TReplay &replay) {
  std::string out = "{";
  WriteJsonKey(out, "file");
  WriteJsonString(out, BaseName(file));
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
  out += '}';
  return out;
}

int RunInfo(int argc, char **argv) {
  if (argc < 1) {
    std::fputs("quorvel-replay info: no replay file given (see --help)\n",
               stderr);
    return 2;
  }
  bool allRead = true;
  for (int i = 0; i < argc; ++i) {
    const std::string path = argv[i];
    TReplay replay;
    std::vector<std::uint8_t> bytes;
    if (ReadWholeFile(path, bytes))
      replay.LoadFromMemory(bytes.data(), bytes.size());
    else
      replay.LoadResult = LoadCannotOpen;
    allRead = allRead && replay.LoadResult == LoadOk;
    const std::string line = InfoLine(path, replay) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  std::fflush(stdout);
  return allRead ? 0 : 1;
}

// ---- The command line
// ----------------------------------------------------------

struct Subcommand {
  const char *Name;
  const char *Usage; // what follows the name
  const char *Help;  // lines of the explanation, each ending in '\n'
  int (*Run)(int argc, char **argv);
};

const Subcommand Subcommands[] = {
    {"info", "FILE...",
     "  Reads each replay file and prints one JSON object per file, one per\n"
     "  line, with these keys in this order:\n"
     "    file          the name as given, without folders\n"
     "    loadResult    0 read; 1 cannot be opened; 2 not a replay;\n"
     "                  3 unsupported header, cut file or a broken block\n"
     "    fileSize      the size stored in the replay's header\n"
     "    replayLength  the game's length stored in the header, in ms\n"
     "    gameType      0 ladder, 1 custom, 2 single player, 3 team\n"
     "    mapName       the map's name without folders and extension\n"
     "    players       {id, name, race, team} in reading order; race 0\n"
     "                  random, 1 human, 2 orc, 3 undead, 4 night elf\n"
     "    teams         lists of 1-based positions in players, per team\n"
     "    observers     the same, for the observers\n"
     "  A text that is valid UTF-8 is shown as that text; any other text\n"
     "  byte for byte as Latin-1. Files are only read, read-only ones too.\n",
     RunInfo},
};

void PrintHelp(std::FILE *to) {
  std::fputs("Usage: quorvel-replay COMMAND ARGUMENTS...\n"
             "Shows what Quorvel reads from replay files (.w3g).\n\n",
             to);
  for (const Subcommand &c : Subcommands)
    std::fprintf(to, "quorvel-replay %s %s\n%s\n", c.Name, c.Usage, c.Help);
  std::fputs("Exit status: 0 when every file was read (loadResult 0), 1 when\n"
             "one was not, 2 for a wrong command line.\n",
             to);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    PrintHelp(stderr);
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
  std::fprintf(stderr, "quorvel-replay: unknown command '%s' (see --help)\n",
               name);
  return 2;
}
