/*
 * Builds replay file names from a template of placeholder tokens. PlaceholderValues is shared
 * state, with one slot per entry of PlaceholderNames. The clock, fixed, replay and game setters
 * fill it through SetValue, ExpandTemplate reads it, and the slots keep their values from one save
 * to the next. A save reads the replay (ReadForName) and sets the clock values. PrepareValues then
 * sets the fixed values, expands the format options against the values as they stand, and sets the
 * replay and game values with that format, after which ExpandNewReplayName gives the name. The
 * Format functions turn teams, players and observers into text using a TNameFormat's separators.
 */
#include "naming/uAdd.h"

#include <algorithm>
#include <string_view>

#include "filework/uFileWork.h"
#include "log/uLog.h"
#include "naming/BaseMap.h"
#include "options/uOptions.h"

// Each index is also the slot of that token's value in PlaceholderValues; MatchPlaceholderAt takes
// the first token in this order that matches.
const std::array<const char *, PlaceholderCount> PlaceholderNames = {
    "%%",        "%_",       "%rp",        "%e",        "%dy",
    "%dsy",      "%dm",      "%dd",        "%df",       "%th",
    "%tm",       "%ts",      "%tf",        "%players",  "%map",
    "%gametype", "%plcount", "%observers", "%obsexist", "%length",
    "%winner",   "%result",  "%date",      "%time",     "%basemap"};

// Empty until a setter runs; SetClockValues reads the emptiness of "%dy" to spot a run's first
// save.
std::array<std::string, PlaceholderCount> PlaceholderValues;

namespace {

// Every value is written through its token, never through a fixed slot.
void SetValue(const std::string &token, const std::string &value) {
  // A token not in the table is ignored, and every slot stays as it was.
  const int i = PlaceholderIndex(token);
  if (i >= 0)
    PlaceholderValues[static_cast<std::size_t>(i)] = value;
}

// Replaces the first occurrence of token, if any, by value.
void ReplaceFirst(std::string &text, const std::string &token,
                  const std::string &value) {
  const std::size_t at = text.find(token);
  if (at != std::string::npos)
    text.replace(at, token.size(), value);
}

// Counts come from the reader; never index past the arrays whatever they say.
std::int32_t Bounded(std::int32_t count) {
  return std::clamp<std::int32_t>(count, 0, MaxPlayers);
}

} // namespace

int PlaceholderIndex(const std::string &token) {
  for (int i = 0; i < PlaceholderCount; ++i)
    if (token == PlaceholderNames[static_cast<std::size_t>(i)])
      return i;
  return -1;
}

int MatchPlaceholderAt(const std::string &templ, std::size_t pos) {
  if (pos >= templ.size())
    return -1;
  for (int i = 0; i < PlaceholderCount; ++i) {
    const std::string token = PlaceholderNames[static_cast<std::size_t>(i)];
    // compare stops at the template's end, so a token cut short there, e.g. "%ma" closing the
    // template, does not match.
    if (templ.compare(pos, token.size(), token) == 0)
      return i;
  }
  return -1;
}

std::string ExpandTemplate(const std::string &templ) {
  std::string result;
  std::size_t pos = 0;
  while (pos < templ.size()) {
    const int i = templ[pos] == '%' ? MatchPlaceholderAt(templ, pos) : -1;
    if (i < 0) {
      result += templ[pos];
      ++pos;
    } else {
      const auto slot = static_cast<std::size_t>(i);
      result += PlaceholderValues[slot];
      // Trace: "%%map" gives "%" for "%%" and then copies "map" as text, since the value is not
      // rescanned; "%map_%e" with "%map" set to "Ruins" gives "Ruins_.w3g".
      pos += std::char_traits<char>::length(PlaceholderNames[slot]);
    }
  }
  return result;
}

std::string ExpandNewReplayName() {
  return ExpandTemplate(Options->Get("NewReplayName"));
}

TNameFormat ExpandNameFormat() {
  TNameFormat format;
  format.TeamSeparator = ExpandTemplate(Options->Get("%TC"));
  format.PlayerSeparator = ExpandTemplate(Options->Get("%PC"));
  format.CountSeparator = ExpandTemplate(Options->Get("%NC"));
  format.PlayerFormat = ExpandTemplate(Options->Get("%PS"));
  format.ObserversText = ExpandTemplate(Options->Get("%OE"));
  format.NoObserversText = ExpandTemplate(Options->Get("%ONE"));
  return format;
}

void ReadForName(const std::string &path, TReadForName &read) {
  // Whatever the load filled in is used.
  read.Replay.LoadFromFile(path, LoadReadOnly);
  // HasGame is false, and Game left as constructed, when the header failed to load or no template
  // needs the game.
  read.HasGame = ReadGameForNames(path, read.Replay, read.Game);
}

void PrepareValues(const std::string &path, const std::string &folder,
                   const TReadForName &read) {
  // The clock comes first so that the options expanded inside PrepareValues see this save's date
  // and time.
  SetClockValues(path);
  PrepareValues(read.Replay, folder, read.HasGame ? &read.Game : nullptr);
}

void PrepareValues(const std::string &path, const std::string &folder) {
  TReadForName read;
  ReadForName(path, read);
  PrepareValues(path, folder, read);
}

void PrepareValues(const TReplay &replay, const std::string &folder) {
  // Without a game, "%length", "%winner" and "%result" are set empty rather than kept from the
  // previous save.
  PrepareValues(replay, folder, nullptr);
}

bool NamesNeedWholeGame() {
  // The raw option texts are searched before any expansion; any of the three tokens in any of the
  // seven options is enough.
  for (const char *option :
       {"NewReplayName", "%TC", "%PC", "%NC", "%PS", "%OE", "%ONE"}) {
    const std::string text = Options->Get(option);
    for (const char *token : {"%length", "%winner", "%result"})
      if (text.find(token) != std::string::npos)
        return true;
  }
  return false;
}

bool ReadGameForNames(const std::string &path, const TReplay &replay,
                      TGame &game) {
  // A header that failed to load gives no game even when names need one; the options are then not
  // searched at all.
  if (replay.LoadResult != LoadOk || !NamesNeedWholeGame())
    return false;
  ReadWholeGame(path, replay, game); // a part read still names the game
  return true;
}

void SetGameValues(const TReplay &replay, const TGame *game,
                   const TNameFormat &format) {
  std::string length, winner, result;
  if (game) {
    const std::int32_t seconds = game->Length / 1000;
    length = NumToStr(seconds / 60) + "m" + NumToStr(seconds % 60, 2) + "s";
    for (std::int32_t t = 0; t < Bounded(replay.TeamCount); ++t) {
      const TTeam &team = replay.Teams[static_cast<std::size_t>(t)];
      // A team wins when its first member is on the winning side; Count > 0 keeps Member(team, 0)
      // from being asked of an empty team, and a Winner below 0 makes no team the winner.
      if (game->Winner >= 0 && team.Count > 0 &&
          replay.Member(team, 0).Team == game->Winner)
        winner = FormatTeam(replay, team, format);
    }
    for (const TPlayerGame &p : game->Players)
      if (p.Id == game->Saver && p.Id > 0)
        result = p.Result == "won"    ? "W"
                 : p.Result == "lost" ? "L"
                 : p.Result == "draw" ? "D"
                                      : "";
  }
  SetValue("%length", length);
  SetValue("%winner", winner);
  SetValue("%result", result);
}

void PrepareValues(const TReplay &replay, const std::string &folder,
                   const TGame *game) {
  // The fixed values are set on every call, before the options that may hold them are expanded.
  SetValue("%%", "%");
  SetValue("%_", " ");
  SetValue("%rp", folder);
  SetValue("%e", ".w3g");
  // After the fixed and clock values, before the replay values: an option
  // may use this save's date, and sees the previous save's players.
  const TNameFormat format = ExpandNameFormat();
  SetReplayValues(replay, format);
  SetGameValues(replay, game, format);
}

void SetClockValues(const std::string &path) {
  // Sharing nothing: while the game or anyone else still has the file open,
  // this save keeps the previous save's date and time.
  const platform::FileHandle file =
      platform::OpenFile(path, platform::AccessRead, platform::ShareNone,
                         platform::Disposition::OpenExisting);
  // The first save of a run has no previous date to keep: it takes the
  // clock anyway, so its copy still lands in a date folder.
  const bool firstSave =
      PlaceholderValues[static_cast<std::size_t>(PlaceholderIndex("%dy"))]
          .empty();
  if (file == platform::InvalidFile && !firstSave)
    return;
  SetClockValuesAt(platform::GetLocalTime());
  platform::CloseFile(file);
}

void SetClockValuesAt(const platform::LocalTime &time) {
  // E.g. at 9:07:04 on day 5 of month 3, "%tf" is "9_7_4", "%df" starts "5.3.", "%date" ends
  // "-03-05" and "%time" is "0907".
  const std::string year = NumToStr(time.Year);
  const std::string month = NumToStr(time.Month);
  const std::string day = NumToStr(time.Day);
  const std::string hour = NumToStr(time.Hour);
  const std::string minute = NumToStr(time.Minute);
  const std::string second = NumToStr(time.Second);
  SetValue("%dy", year);
  // The year's last two digits at width 2, so a year ending in 07 gives "07".
  SetValue("%dsy", NumToStr(time.Year % 100, 2));
  SetValue("%dm", month);
  SetValue("%dd", day);
  SetValue("%df", day + "." + month + "." + year);
  SetValue("%th", hour);
  SetValue("%tm", minute);
  SetValue("%ts", second);
  SetValue("%tf", hour + "_" + minute + "_" + second);
  // Zero-padded, so that names sort by date and time as text; the time as
  // the game's own autosave names have it, hours and minutes.
  SetValue("%date", NumToStr(time.Year, 4) + "-" + NumToStr(time.Month, 2) +
                        "-" + NumToStr(time.Day, 2));
  SetValue("%time", NumToStr(time.Hour, 2) + NumToStr(time.Minute, 2));
}

void SetReplayValues(const TReplay &replay, const TNameFormat &format) {
  SetValue("%players", FormatTeams(replay, format));
  // Both map values pass through SafeName; "%basemap" first loses its player count, ladder
  // prefixes and version tails through BaseMapName.
  SetValue("%map", SafeName(replay.MapName));
  SetValue("%basemap", SafeName(BaseMapName(replay.MapName)));
  SetValue("%gametype", GameTypeName(replay.GameType));
  SetValue("%plcount", PlayerCountText(replay, format));
  SetValue("%observers", FormatObservers(replay, format));
  // Zero observers give the expanded "%ONE" text, any other count the expanded "%OE" text.
  SetValue("%obsexist", replay.Observers.Count != 0 ? format.ObserversText
                                                    : format.NoObserversText);
}

std::vector<std::string> UnknownTokens(const std::string &templ) {
  const auto wordByte = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9');
  };
  std::vector<std::string> unknown;
  std::size_t pos = 0;
  while (pos < templ.size()) {
    if (templ[pos] != '%') {
      ++pos;
      continue;
    }
    const int i = MatchPlaceholderAt(templ, pos);
    // A known token is skipped whole, so letters after it are never read as a word: "%mapx" is
    // "%map" plus the text "x", not an unknown "%mapx".
    if (i >= 0) {
      pos += std::char_traits<char>::length(
          PlaceholderNames[static_cast<std::size_t>(i)]);
      continue;
    }
    std::size_t end = pos + 1;
    // The word runs over ASCII letters and digits only, so "%foo_bar" reports "%foo".
    while (end < templ.size() && wordByte(templ[end]))
      ++end;
    const std::string word = templ.substr(pos, end - pos);
    // A bare '%' makes a one-byte word and is left out; a word seen before is not added again.
    if (word.size() > 1 &&
        std::find(unknown.begin(), unknown.end(), word) == unknown.end())
      unknown.push_back(word);
    pos = end;
  }
  return unknown;
}

std::vector<std::string> LogUnknownTokens() {
  const std::vector<std::string> unknown =
      UnknownTokens(Options->Get("NewReplayName"));
  // One warning record per distinct unknown word; the same list is also returned.
  for (const std::string &token : unknown)
    WriteLog(LogText("Загрузка настроек. В NewReplayName нет поля ",
                     "Loading the settings: NewReplayName has no token ") +
                 token +
                 LogText(", оно войдёт в имя как есть",
                         ", it goes into names as it stands"),
             LogWarning);
  return unknown;
}

std::string SafeName(const std::string &name) {
  std::string safe = name;
  for (char &c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are not touched, so multibyte names keep their bytes.
    if (byte < 0x20 ||
        std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
      c = '_';
  }
  // A name of dots only would read as "." or "..", the folder itself or its parent; ".." becomes
  // "__".
  if (!safe.empty() && safe.find_first_not_of('.') == std::string::npos)
    safe.assign(safe.size(), '_');
  return safe;
}

std::string RaceShortName(std::uint8_t race) {
  static const char *const names[] = {"Ran", "Hum", "Orc", "Ud", "NE"};
  return race < 5 ? names[race] : "";
}

std::string RaceLongName(std::uint8_t race) {
  static const char *const names[] = {"Random", "Human", "Orc", "Undead",
                                      "Night Elf"};
  return race < 5 ? names[race] : "";
}

std::string GameTypeName(std::uint8_t gameType) {
  static const char *const names[] = {"Ladder", "Custom", "Singe", "Team"};
  return gameType < 4 ? names[gameType] : "";
}

std::string FormatPlayer(const TPlayer &player, const std::string &format) {
  std::string text = format;
  ReplaceFirst(text, "%PSR", RaceShortName(player.Race));
  ReplaceFirst(text, "%PR", RaceLongName(player.Race));
  ReplaceFirst(text, "%PN", SafeName(player.Name));
  return text;
}

std::string FormatTeam(const TReplay &replay, const TTeam &team,
                       const TNameFormat &format) {
  std::string text;
  // The separator goes before each player but the first: with the defaults, two players give "A
  // [Orc]+B [Hum]", and one player gives no separator.
  for (std::int32_t k = 0; k < Bounded(team.Count); ++k) {
    if (k > 0)
      text += format.PlayerSeparator;
    text += FormatPlayer(replay.Member(team, k), format.PlayerFormat);
  }
  return text;
}

std::string FormatTeams(const TReplay &replay, const TNameFormat &format) {
  std::string text;
  // With the defaults, two single-player teams give "A [Orc]-vs-B [Hum]"; a TeamCount of 0 or
  // below gives empty text.
  for (std::int32_t t = 0; t < Bounded(replay.TeamCount); ++t) {
    if (t > 0)
      text += format.TeamSeparator;
    text +=
        FormatTeam(replay, replay.Teams[static_cast<std::size_t>(t)], format);
  }
  return text;
}

std::string FormatObservers(const TReplay &replay, const TNameFormat &format) {
  std::string text;
  TPlayer observer;
  // Observers are numbered from 1 and read until GetObserver first returns false; the separator
  // goes before each but the first.
  for (std::int32_t k = 1; replay.GetObserver(k, observer); ++k) {
    if (k > 1)
      text += format.PlayerSeparator;
    text += FormatPlayer(observer, format.PlayerFormat);
  }
  return text;
}

std::string PlayerCountText(const TReplay &replay, const TNameFormat &format) {
  const std::int32_t teamCount = Bounded(replay.TeamCount);
  const auto team = [&](std::int32_t t) -> const TTeam & {
    return replay.Teams[static_cast<std::size_t>(t)];
  };
  // FFA needs more than two teams of exactly one player each: three single teams give "FFA", two
  // give "1x1", and teams of 2 and 2 give "2x2" with the default separator.
  bool allSingle = teamCount > 2;
  for (std::int32_t t = 0; t < teamCount; ++t)
    allSingle = allSingle && team(t).Count == 1;
  if (allSingle)
    return "FFA";
  std::string text;
  for (std::int32_t t = 0; t < teamCount; ++t) {
    if (t > 0)
      text += format.CountSeparator;
    text += NumToStr(team(t).Count);
  }
  return text;
}
