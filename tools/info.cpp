// quorvel-replay info: what the replay reader reads from each file, as one
// JSON object per line.
#include "filework/uFileWork.h"
#include "naming/uAdd.h"
#include "replay/uGame.h"
#include "replay/uTReplay.h"
#include "tools/Tool.h"

namespace {

// A team as the 1-based positions of its members in "players".
void WriteJsonTeam(std::string &out, const TTeam &team) {
  out += '[';
  // Members hold 0-based player positions, and Count says how many are used; {0, 2} prints [1, 3].
  for (std::int32_t k = 0; k < team.Count; ++k) {
    if (k > 0)
      out += ", ";
    WriteJsonInt(out, team.Members[static_cast<std::size_t>(k)] + 1);
  }
  out += ']';
}

// What the whole game tells of one player that is not an observer.
void WriteJsonPlayerGame(std::string &out, const TPlayerGame &p) {
  // This continues an open player object after its team key, so the first key here takes a comma.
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
    // Each array item writes its brace before its first key, so WriteJsonKey sees '{' and adds no
    // comma there; the ', ' between items is written here instead.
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
    // This closes the skills array and the hero object.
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

// The JSON object of one replay, without its closing brace. With the whole
// game read, the players that are not observers get its keys.
std::string InfoObject(const std::string &file, const TReplay &replay,
                       const TGame *game) {
  std::string out = "{";
  WriteJsonKey(out, "file");
  // Only the file name is written, with folders stripped.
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
  // Players are written in reading order. i is also the position the team lists hold and the Index
  // the game's players are matched by.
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
    // Without a game, or for a player no game entry has as its Index, the object holds only the
    // four header keys.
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
  // The values come from the global PlaceholderValues, which PrepareValues in ForEachReplay fills
  // before this line is made. They are written in the order of this list.
  for (const char *token : {"%players", "%map", "%gametype", "%plcount",
                            "%observers", "%obsexist"}) {
    WriteJsonKey(out, token);
    WriteJsonString(
        out,
        PlaceholderValues[static_cast<std::size_t>(PlaceholderIndex(token))]);
  }
  out += '}';
  // The object is left open so InfoLine can add the game and complete keys.
  return out;
}

// The whole game's keys at the top level.
void WriteJsonGame(std::string &out, const TGame &game) {
  WriteJsonKey(out, "saver");
  // A negative Saver or Winner prints null.
  WriteJsonIntOrNull(out, game.Saver);
  WriteJsonKey(out, "winner");
  WriteJsonIntOrNull(out, game.Winner);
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

std::string InfoLine(const std::string &path, const TReplay &replay,
                     const ReplayArgs &args) {
  TGame game;
  // --full reads the whole file again here and takes complete from that reading. Otherwise
  // complete comes from the load, which inflated every block when --verify was given.
  const bool complete =
      args.Full ? ReadWholeGame(path, replay, game) : replay.Complete;
  // Game keys are added only when the header loaded; complete is still written for a failed load.
  const bool withGame = args.Full && replay.LoadResult == LoadOk;
  std::string out = InfoObject(path, replay, withGame ? &game : nullptr);
  if (withGame)
    WriteJsonGame(out, game);
  // With both flags, --full decides, because ForEachReplay dropped LoadVerify in that case.
  if (args.Verify || args.Full) {
    WriteJsonKey(out, "complete");
    out += complete ? "true" : "false";
  }
  return out + '}';
}

int RunInfo(int argc, char **argv) {
  // --verify and --full are plain flags; --ini, --at and the files are handled by ForEachReplay.
  return ForEachReplay("info", argc, argv,
                       {{"--verify", false}, {"--full", false}}, InfoLine);
}

} // namespace

// The usage shows the two flags as exclusive, but the command line accepts both.
const Command InfoCommand = {
    "info", "[--verify | --full] FILE...",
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
    RunInfo};
