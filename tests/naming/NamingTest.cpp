// Template expansion, the placeholder values of one save, and the names
// made safe from replay data. Replays are filled by hand here so that the
// formatting is tested apart from the file reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "filework/uFileWork.h"
#include "log/uLog.h"
#include "naming/uAdd.h"
#include "options/uOptions.h"
#include "replay/ReplayBuilder.h"
#include "support/TestSupport.h"

namespace {

// Only used with known tokens, whose index is at least 0.
std::string &Value(const std::string &token) {
  return PlaceholderValues[static_cast<std::size_t>(PlaceholderIndex(token))];
}

struct HandPlayer {
  std::string Name;
  std::uint8_t Race;
  std::int32_t Team;
};

// A replay as the reader would leave it: players in order, then grouped.
TReplay HandReplay(const std::vector<HandPlayer> &players,
                   const std::string &map = "", std::uint8_t gameType = 0) {
  // Slots are filled in the order given, with ids counting from 1, before GroupTeams groups them,
  // as the reader does.
  TReplay replay;
  for (const HandPlayer &p : players) {
    TPlayer &slot =
        replay.Players[static_cast<std::size_t>(replay.PlayerCount)];
    slot.Id = replay.PlayerCount + 1;
    slot.Name = p.Name;
    slot.Race = p.Race;
    slot.Team = p.Team;
    ++replay.PlayerCount;
  }
  replay.MapName = map;
  replay.GameType = gameType;
  replay.GroupTeams();
  return replay;
}

constexpr std::int32_t Obs = ObserverTeam;

// The log file and the global Options object last for the whole suite. Each test resets the
// options to their defaults and empties every placeholder value, so no test sees another's values.
class Naming : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = ScratchDir("naming");
    SetLogFilePath(dir_ + "\\Quorvel.log");
    Options = new TOptions;
  }
  static void TearDownTestSuite() {
    delete Options;
    Options = nullptr;
    SetLogFilePath("");
  }
  void SetUp() override {
    *Options = TOptions();
    PlaceholderValues = {};
  }

  static std::string dir_;
};
std::string Naming::dir_;

// ---- The token table and expansion ----------------------------------------

TEST_F(Naming, PlaceholderIndexFindsOnlyWholeTokens) {
  // Only a whole token matches, and case counts: "%DY" and "%map " are not tokens. The option
  // names %PS, %PN, %TC and %ONE are not placeholders either.
  const struct {
    std::string token;
    int index;
  } cases[] = {
      {"%%", 0},        {"%_", 1},    {"%rp", 2},        {"%e", 3},
      {"%dy", 4},       {"%dsy", 5},  {"%df", 8},        {"%tf", 12},
      {"%players", 13}, {"%map", 14}, {"%obsexist", 18}, {"%DY", -1},
      {"", -1},         {"%", -1},    {"%map ", -1},     {"%PS", -1},
      {"%PN", -1},      {"%TC", -1},  {"%ONE", -1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(PlaceholderIndex(c.token), c.index) << c.token;
}

// Because no token begins another, a match at a position can have only one result; otherwise "%d"
// could swallow "%dy". The test checks each b against each a: b starting with a means rfind at 0
// returns 0.
TEST_F(Naming, NoTokenIsAPrefixOfAnother) {
  for (const char *a : PlaceholderNames)
    for (const char *b : PlaceholderNames)
      if (a != b) {
        EXPECT_NE(std::string(b).rfind(a, 0), 0u) << a << " starts " << b;
      }
}

// Only the text at pos is tested. "%%map" gives %% at 0 but %map at 1, which is why expansion must
// consume "%%" as one unit. A position at or past the end gives -1.
TEST_F(Naming, MatchPlaceholderAtLooksOnlyAtThePosition) {
  const struct {
    std::string templ;
    std::size_t pos;
    int index;
  } cases[] = {
      {"a%dsy", 1, 5},  {"a%dsy", 0, -1}, {"%%map", 0, 0}, {"%%map", 1, 14},
      {"%pl", 0, -1},   {"x%", 1, -1},    {"%e", 2, -1},   {"%e", 9, -1},
      {"%map%e", 4, 3}, {"%Map", 0, -1},  {"", 0, -1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(MatchPlaceholderAt(c.templ, c.pos), c.index)
        << c.templ << " at " << c.pos;
}

// Each "%%" is replaced as a unit: "%%players" gives "%players" and "%%%%" gives "%%". Text that
// is not a token is copied, including a lone "%" and case variants such as "%Map". A value never
// set expands to nothing.
TEST_F(Naming, ExpandTemplate) {
  Value("%%") = "%";
  Value("%_") = " ";
  Value("%e") = ".w3g";
  Value("%map") = "Stone Ford";
  Value("%players") = "A-vs-B";
  const struct {
    std::string templ, expanded;
  } cases[] = {
      {"", ""},
      {"plain\\sub folder\\name.txt", "plain\\sub folder\\name.txt"},
      {"100%", "100%"},
      {"%pl", "%pl"},
      {"%%players", "%players"},
      {"%%%e", "%.w3g"},
      {"%%map", "%map"},
      {"%Map %DF %PN [%PSR] %TC", "%Map %DF %PN [%PSR] %TC"},
      {"%players%_%map%e", "A-vs-B Stone Ford.w3g"},
      {"%%%%", "%%"},
      {"%%_", "%_"},
      {"%df\\%map", "\\Stone Ford"}, // a value never set is empty
  };
  for (const auto &c : cases)
    EXPECT_EQ(ExpandTemplate(c.templ), c.expanded) << c.templ;
}

// Inserted values are copied, never scanned again, so "%map%e %%" stays literal inside the result.
TEST_F(Naming, ValuesAreNeverScannedAgain) {
  Value("%%") = "%";
  Value("%e") = ".w3g";
  Value("%players") = "%map%e %%";
  Value("%map") = "%players";
  EXPECT_EQ(ExpandTemplate("%players|%map"), "%map%e %%|%players");
}

TEST_F(Naming, EveryTokenIsEmptyBeforeTheFirstSave) {
  // With every value empty, the default name keeps only its literal backslashes and one blank.
  EXPECT_EQ(ExpandNewReplayName(), "Quorvel\\\\ ");
}

// An unknown token is a "%" followed by letters and digits that no known token begins. "%mapx"
// therefore counts as %map plus text, while "%x1y" is unknown. Each unknown token is listed once,
// in order of first appearance: "%d" twice gives one entry. A lone "%" and the escaped "%%race"
// are not reported.
TEST_F(Naming, UnknownTokens) {
  const struct {
    std::string templ;
    std::vector<std::string> unknown;
  } cases[] = {
      {"Quorvel\\%df\\%players %map%e", {}},
      {"Quorvel\\%date\\%time %players %basemap%e", {}},
      {"%race %players %Map%e", {"%race", "%Map"}},
      {"%PS %PN %TC", {"%PS", "%PN", "%TC"}},
      {"%d.%d %dd", {"%d"}},
      {"100% %%race %_x % 5%", {}},
      {"%mapx %players2", {}}, // a token followed by text
      {"%x1y%", {"%x1y"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(UnknownTokens(c.templ), c.unknown) << c.templ;
}

// The program's start and reload write one warning per unknown token.
TEST_F(Naming, UnknownTokensOfTheTemplateAreLogged) {
  const std::string log = dir_ + "\\Quorvel.log";
  const std::size_t before = LogRecords(log).size();
  // "%race" appears twice, yet it gives one warning record. A template with no unknown token
  // writes none.
  Options->Set("NewReplayName", "%date\\%race %map%e %race");
  EXPECT_EQ(LogUnknownTokens(), std::vector<std::string>{"%race"});
  const std::vector<std::string> records = LogRecords(log);
  ASSERT_EQ(records.size(), before + 1);
  EXPECT_EQ(records.back(),
            Cp1251(" Предупреждение: Загрузка настроек. В NewReplayName нет "
                   "поля %race, оно войдёт в имя как есть"));
  Options->Set("NewReplayName", "%date\\%map%e");
  EXPECT_EQ(LogUnknownTokens(), std::vector<std::string>{});
  EXPECT_EQ(LogRecords(log).size(), before + 1);
}

// ---- Names, races, game types ---------------------------------------------

TEST_F(Naming, RaceAndGameTypeNames) {
  // Only race codes 0 to 4 have names; 5 and 255 give empty text.
  const char *shortNames[] = {"Ran", "Hum", "Orc", "Ud", "NE", "", ""};
  const char *longNames[] = {"Random",    "Human", "Orc", "Undead",
                             "Night Elf", "",      ""};
  const std::uint8_t races[] = {0, 1, 2, 3, 4, 5, 255};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(RaceShortName(races[i]), shortNames[i]) << int(races[i]);
    EXPECT_EQ(RaceLongName(races[i]), longNames[i]) << int(races[i]);
  }
  const char *types[] = {"Ladder", "Custom", "Singe", "Team", "", ""};
  const std::uint8_t codes[] = {0, 1, 2, 3, 4, 255};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(GameTypeName(codes[i]), types[i]) << int(codes[i]);
}

// Only uppercase %PSR, %PR and %PN are replaced, in that order, and %PN only once. In "%P%PSR",
// %PSR gives "Ran" and forms "%PRan", which the %PR step turns into "Randoman". The name, put in
// last through SafeName, is never searched: "..\\C:/x" becomes ".._C__x".
TEST_F(Naming, FormatPlayer) {
  const struct {
    std::string format, name;
    std::uint8_t race;
    std::string text;
  } cases[] = {
      {"%PN [%PSR]", "Alpha", 1, "Alpha [Hum]"},
      {"%PN (%PR)", "Alpha", 1, "Alpha (Human)"},
      {"%PR/%PSR", "Alpha", 1, "Human/Hum"},
      {"%PN and %PN", "Alpha", 1, "Alpha and %PN"},
      {"%PN [%PSR]", "Alpha", 7, "Alpha []"},
      {"%PN [%PSR]", "", 4, " [NE]"},
      {"%PN [%PSR]", "Normal computer", 2, "Normal computer [Orc]"},
      // The inserted "Ran" completes a "%PR", which the next step replaces.
      {"%P%PSR", "Alpha", 0, "Randoman"},
      // The name goes in last and is never searched.
      {"%PN [%PSR]", "%PR%PSR", 3, "%PR%PSR [Ud]"},
      {"%pn [%psr]", "Alpha", 1, "%pn [%psr]"},
      {"", "Alpha", 1, ""},
      {"%PN", "..\\C:/x", 1, ".._C__x"},
  };
  for (const auto &c : cases) {
    TPlayer player;
    player.Name = c.name;
    player.Race = c.race;
    EXPECT_EQ(FormatPlayer(player, c.format), c.text) << c.format;
  }
}

// ---- Teams, sizes and observers -------------------------------------------

TEST_F(Naming, TeamsAndTeamSizes) {
  // Teams are grouped by first appearance, and observers are left out. The count text joins the
  // team sizes with "x", except that three or more teams of one give "FFA"; two such teams still
  // give "1x1". One team gives only its size, and no players gives empty text.
  const struct {
    std::vector<HandPlayer> players;
    std::string players_, plcount;
  } cases[] = {
      {{{"Alpha", 1, 0}, {"Beta", 3, 1}}, "Alpha [Hum]-vs-Beta [Ud]", "1x1"},
      {{{"Alpha", 1, 0}, {"Beta", 2, 0}, {"Gamma", 3, 1}, {"Delta", 4, 1}},
       "Alpha [Hum]+Beta [Orc]-vs-Gamma [Ud]+Delta [NE]",
       "2x2"},
      {{{"A", 0, 0}, {"B", 0, 1}, {"C", 0, 2}, {"D", 0, 3}},
       "A [Ran]-vs-B [Ran]-vs-C [Ran]-vs-D [Ran]",
       "FFA"},
      {{{"A", 0, 5}, {"B", 0, 6}, {"C", 0, 7}},
       "A [Ran]-vs-B [Ran]-vs-C [Ran]",
       "FFA"},
      {{{"A", 1, 0}, {"B", 1, 0}, {"C", 2, 1}, {"D", 3, 2}},
       "A [Hum]+B [Hum]-vs-C [Orc]-vs-D [Ud]",
       "2x1x1"},
      // Teams are numbered by first appearance, members keep their order.
      {{{"A", 1, 1}, {"B", 2, 0}, {"C", 3, 1}, {"D", 4, 3}},
       "A [Hum]+C [Ud]-vs-B [Orc]-vs-D [NE]",
       "2x1x1"},
      {{{"A", 1, 0}, {"B", 1, 0}, {"C", 1, 0}}, "A [Hum]+B [Hum]+C [Hum]", "3"},
      {{{"A", 1, 0}}, "A [Hum]", "1"},
      {{}, "", ""},
      {{{"O", 0, Obs}, {"P", 0, Obs}}, "", ""},
  };
  const TNameFormat format;
  for (const auto &c : cases) {
    const TReplay replay = HandReplay(c.players);
    EXPECT_EQ(FormatTeams(replay, format), c.players_);
    EXPECT_EQ(PlayerCountText(replay, format), c.plcount) << c.players_;
  }
}

// Length is in whole minutes, unpadded and past 60, plus two-digit seconds, truncated: 1385000 ms
// is 23 min 5 s. Winner is the index of a team, whose players are formatted, and -1 gives empty
// text. The result comes from the saver's own Result only: won W, lost L, draw D, anything else
// empty.
TEST_F(Naming, LengthWinnerAndResultFromTheWholeGame) {
  // Player ids are 1, 2, 3 in the order given; 3 saved the game.
  const TReplay replay =
      HandReplay({{"Alpha", 1, 0}, {"Beta", 2, 1}, {"Gamma", 3, 1}});
  const struct {
    std::int32_t length, winner;
    const char *saverResult;
    std::string expectLength, expectWinner, expectResult;
  } cases[] = {
      {1385000, 1, "won", "23m05s", "Beta [Orc]+Gamma [Ud]", "W"},
      {59999, 0, "lost", "0m59s", "Alpha [Hum]", "L"},
      {7261229, -1, "draw", "121m01s", "", "D"},
      {0, -1, "unknown", "0m00s", "", ""},
      {1000, -1, "left", "0m01s", "", ""},
  };
  const TNameFormat format;
  for (const auto &c : cases) {
    TGame game;
    game.Length = c.length;
    game.Winner = c.winner;
    game.Saver = 3;
    for (std::int32_t id = 1; id <= 3; ++id) {
      TPlayerGame p;
      p.Id = id;
      p.Result = id == 3 ? c.saverResult : "unknown";
      game.Players.push_back(p);
    }
    SetGameValues(replay, &game, format);
    EXPECT_EQ(Value("%length"), c.expectLength);
    EXPECT_EQ(Value("%winner"), c.expectWinner);
    EXPECT_EQ(Value("%result"), c.expectResult);
  }
  SetGameValues(replay, nullptr, format); // no whole game read: all empty
  for (const char *token : {"%length", "%winner", "%result"})
    EXPECT_EQ(Value(token), "") << token;
}

// All four separators and the player format come from the format; observers use the player
// separator too.
TEST_F(Naming, SeparatorsComeFromTheFormat) {
  const TReplay replay = HandReplay({{"A", 1, 0},
                                     {"B", 2, 0},
                                     {"C", 3, 1},
                                     {"D", 4, 1},
                                     {"X", 0, Obs},
                                     {"Y", 1, Obs}});
  TNameFormat format;
  format.TeamSeparator = " vs ";
  format.PlayerSeparator = "&";
  format.CountSeparator = "on";
  format.PlayerFormat = "%PN";
  EXPECT_EQ(FormatTeams(replay, format), "A&B vs C&D");
  EXPECT_EQ(PlayerCountText(replay, format), "2on2");
  EXPECT_EQ(FormatObservers(replay, format), "X&Y");
}

// Observers are listed in their order with the player format. %obsexist takes ObserversText or
// NoObserversText; a replay with no players counts as none.
TEST_F(Naming, ObserversAndObsexist) {
  const struct {
    std::vector<HandPlayer> players;
    std::string observers, obsexist;
  } cases[] = {
      {{{"Alpha", 1, 0}, {"Beta", 3, 1}}, "", "none"},
      {{{"Alpha", 1, 0}, {"Omega", 0, Obs}, {"Beta", 3, 1}},
       "Omega [Ran]",
       "some"},
      {{{"O1", 0, Obs}, {"Alpha", 1, 0}, {"O2", 1, Obs}},
       "O1 [Ran]+O2 [Hum]",
       "some"},
      {{}, "", "none"},
  };
  TNameFormat format;
  format.ObserversText = "some";
  format.NoObserversText = "none";
  for (const auto &c : cases) {
    SetReplayValues(HandReplay(c.players), format);
    EXPECT_EQ(Value("%observers"), c.observers);
    EXPECT_EQ(Value("%obsexist"), c.obsexist) << c.observers;
  }
}

// The default format's observer texts are empty, so %obsexist is empty here. %basemap is the map
// without "(2)". Game type 1 is Custom.
TEST_F(Naming, ReplayValuesOfAGame) {
  SetReplayValues(
      HandReplay({{"Alpha", 1, 0}, {"Beta", 3, 1}}, "(2)Stone Ford", 1),
      TNameFormat());
  EXPECT_EQ(Value("%players"), "Alpha [Hum]-vs-Beta [Ud]");
  EXPECT_EQ(Value("%map"), "(2)Stone Ford");
  EXPECT_EQ(Value("%basemap"), "Stone Ford");
  EXPECT_EQ(Value("%gametype"), "Custom");
  EXPECT_EQ(Value("%plcount"), "1x1");
  EXPECT_EQ(Value("%observers"), "");
  EXPECT_EQ(Value("%obsexist"), "");
}

// ---- Clock values ---------------------------------------------------------

TEST_F(Naming, ClockValues) {
  // %dsy is the year's last two digits, so 987 gives 87. Month, day and hour fields are unpadded.
  // %date is zero-padded with a four-digit year (0987-06-05), and %time is hours and minutes,
  // padded, without seconds.
  const struct {
    platform::LocalTime time;
    // dy dsy dm dd df th tm ts tf date time
    std::vector<std::string> values;
  } cases[] = {
      {{2004, 2, 1, 9, 5, 7},
       {"2004", "04", "2", "1", "1.2.2004", "9", "5", "7", "9_5_7",
        "2004-02-01", "0905"}},
      {{2004, 3, 7, 21, 5, 9},
       {"2004", "04", "3", "7", "7.3.2004", "21", "5", "9", "21_5_9",
        "2004-03-07", "2105"}},
      {{2024, 3, 7, 6, 5, 9},
       {"2024", "24", "3", "7", "7.3.2024", "6", "5", "9", "6_5_9",
        "2024-03-07", "0605"}},
      {{2000, 1, 1, 0, 0, 0},
       {"2000", "00", "1", "1", "1.1.2000", "0", "0", "0", "0_0_0",
        "2000-01-01", "0000"}},
      {{1999, 12, 31, 23, 59, 59},
       {"1999", "99", "12", "31", "31.12.1999", "23", "59", "59", "23_59_59",
        "1999-12-31", "2359"}},
      {{2010, 10, 10, 10, 10, 10},
       {"2010", "10", "10", "10", "10.10.2010", "10", "10", "10", "10_10_10",
        "2010-10-10", "1010"}},
      {{987, 6, 5, 4, 3, 2},
       {"987", "87", "6", "5", "5.6.987", "4", "3", "2", "4_3_2", "0987-06-05",
        "0403"}},
  };
  const char *tokens[] = {"%dy", "%dsy", "%dm", "%dd",   "%df",  "%th",
                          "%tm", "%ts",  "%tf", "%date", "%time"};
  for (const auto &c : cases) {
    SetClockValuesAt(c.time);
    for (std::size_t i = 0; i < std::size(tokens); ++i)
      EXPECT_EQ(Value(tokens[i]), c.values[i]) << tokens[i];
  }
}

// The sortable template of the example settings: day folders and names in
// the order of time, as text.
TEST_F(Naming, DateAndTimeNamesSortAsText) {
  // Zero padding in %date and %time makes the text order equal the time order. With %df, "6.2"
  // would sort after "14.5".
  const platform::LocalTime times[] = {{2024, 2, 6, 9, 5, 0},
                                       {2024, 2, 6, 10, 0, 0},
                                       {2024, 3, 4, 0, 0, 0},
                                       {2024, 5, 14, 23, 59, 0},
                                       {2026, 12, 13, 1, 2, 0}};
  std::string previous;
  for (const platform::LocalTime &t : times) {
    SetClockValuesAt(t);
    const std::string name = ExpandTemplate("%date\\%time");
    EXPECT_LT(previous, name);
    previous = name;
  }
}

// A file that can be opened replaces the clock values set before with the present time.
TEST_F(Naming, ClockValuesOfAFreeFileAreNow) {
  const std::string path = dir_ + "\\free.w3g";
  ASSERT_TRUE(WriteBytes(path, "x"));
  SetClockValuesAt({1999, 12, 31, 23, 59, 59});
  SetClockValues(path);
  const platform::LocalTime now = platform::GetLocalTime();
  EXPECT_NE(Value("%dy"), "1999");
  EXPECT_EQ(Value("%dm"), std::to_string(now.Month));
}

// A missing file or a folder cannot be opened, so the previous save's clock stays.
TEST_F(Naming, ClockValuesStayWhenTheFileCannotBeOpened) {
  SetClockValuesAt({2004, 3, 7, 21, 5, 9});
  SetClockValues(dir_ + "\\missing.w3g");
  SetClockValues(dir_); // a folder never opens
  EXPECT_EQ(Value("%df"), "7.3.2004");
  EXPECT_EQ(Value("%tf"), "21_5_9");
}

// ---- Names from a replay never steer a path -------------------------------

TEST_F(Naming, SafeName) {
  // Each of <>:"/\|?* and each control byte below 0x20 becomes "_". A name made only of dots
  // becomes all underscores, while dots in other names stay. 0x7f and high cp1251 bytes pass
  // unchanged.
  const struct {
    std::string name, safe;
  } cases[] = {
      {"Alpha", "Alpha"},
      {"", ""},
      {"..", "__"},
      {".", "_"},
      {"....", "____"},
      {"a.b", "a.b"},
      {".hidden.", ".hidden."},
      {"..\\..\\Windows", ".._.._Windows"},
      {"../../etc", ".._.._etc"},
      {"C:\\boot", "C__boot"},
      {"\\\\server\\share", "__server_share"},
      {"<>:\"/\\|?*", "_________"},
      {std::string("a\0b\x01\x1f\x7f", 6), "a_b__\x7f"},
      {"\t\r\n", "___"},
      {"\xcf\xf0\xe8\xe2\xe5\xf2", "\xcf\xf0\xe8\xe2\xe5\xf2"}, // cp1251
      {"[Clan] Name (1)", "[Clan] Name (1)"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(SafeName(c.name), c.safe) << c.name;
}

TEST_F(Naming, HostileNamesStayInsideTheirComponent) {
  // %PS is the bare name, so each player name reaches %players only through SafeName. "(2).."
  // keeps its dots in %map because it is not all dots. Its base map, "..", becomes "__".
  Options->Set("%PS", "%PN");
  Options->Set("NewReplayName", "%players\\%map%e|%basemap");
  Value("%e") = ".w3g";
  const struct {
    std::string player, map, name;
  } cases[] = {
      {"..", "..", "__\\__.w3g|__"},
      {"..\\..\\..\\Windows\\x", "C:\\Windows\\evil",
       ".._.._.._Windows_x\\C__Windows_evil.w3g|C__Windows_evil"},
      {"\\\\host\\share", "/etc/passwd",
       "__host_share\\_etc_passwd.w3g|_etc_passwd"},
      {std::string("a\0\x1b", 3), "map\x01", "a__\\map_.w3g|map_"},
      {"A", "(2)..", "A\\(2)...w3g|__"},
  };
  for (const auto &c : cases) {
    TReplay replay = HandReplay({{c.player, 1, 0}}, c.map);
    SetReplayValues(replay, ExpandNameFormat());
    EXPECT_EQ(ExpandNewReplayName(), c.name);
    // The replay itself keeps what it read.
    EXPECT_EQ(replay.Players[0].Name, c.player);
    EXPECT_EQ(replay.MapName, c.map);
  }
}

// Only values from the replay are made safe; the user's template and options keep their ".." and
// backslashes.
TEST_F(Naming, TheUsersOwnTemplateMayNameFolders) {
  Options->Set("NewReplayName", "..\\Saved\\%map%e");
  Options->Set("%PS", "%PN\\..");
  Value("%e") = ".w3g";
  SetReplayValues(HandReplay({{"Alpha", 1, 0}}, "Arena"), ExpandNameFormat());
  EXPECT_EQ(ExpandNewReplayName(), "..\\Saved\\Arena.w3g");
  EXPECT_EQ(Value("%players"), "Alpha\\..");
}

// ---- The worked example ---------------------------------------------------

TEST_F(Naming, WorkedExample) {
  // With the default template and options: the %df folder, then %players, a blank, %map and %e.
  Value("%e") = ".w3g";
  SetClockValuesAt({2004, 3, 7, 21, 5, 9});
  SetReplayValues(
      HandReplay({{"Alpha", 1, 0}, {"Beta", 3, 1}}, "(2)Stone Ford"),
      ExpandNameFormat());
  EXPECT_EQ(ExpandNewReplayName(),
            "Quorvel\\7.3.2004\\Alpha [Hum]-vs-Beta [Ud] (2)Stone Ford.w3g");
}

// ---- Options are expanded for each save -----------------------------------

TEST_F(Naming, NameFormatExpandsTheSixOptions) {
  // Each option goes once through ExpandTemplate with the present values. "%%_" gives "%_", which
  // is not expanded again. %e, never set, leaves %ONE empty.
  Value("%%") = "%";
  Value("%_") = " ";
  Value("%dy") = "2004";
  Value("%map") = "Last Map";
  Options->Set("%TC", "%_vs%_");
  Options->Set("%PC", "%%_");
  Options->Set("%NC", "%map");
  Options->Set("%PS", "%PN %dy");
  Options->Set("%OE", "obs %PN");
  Options->Set("%ONE", "%e");
  const TNameFormat format = ExpandNameFormat();
  EXPECT_EQ(format.TeamSeparator, " vs ");
  EXPECT_EQ(format.PlayerSeparator, "%_");
  EXPECT_EQ(format.CountSeparator, "Last Map");
  EXPECT_EQ(format.PlayerFormat, "%PN 2004");
  EXPECT_EQ(format.ObserversText, "obs %PN");
  EXPECT_EQ(format.NoObserversText, "");
  // The store keeps the user's text.
  EXPECT_EQ(Options->Get("%TC"), "%_vs%_");
  EXPECT_EQ(Options->Get("%PC"), "%%_");
  EXPECT_EQ(Options->Get("%PS"), "%PN %dy");
}

TEST_F(Naming, AClockTokenInTheFormatFollowsEachSave) {
  // The format is expanded at each call, so a clock token follows the latest clock values.
  Options->Set("%PS", "%PN %th");
  SetClockValuesAt({2004, 3, 7, 9, 0, 0});
  EXPECT_EQ(ExpandNameFormat().PlayerFormat, "%PN 9");
  SetClockValuesAt({2004, 3, 7, 10, 0, 0});
  EXPECT_EQ(ExpandNameFormat().PlayerFormat, "%PN 10");
}

// ---- One save from a replay file ------------------------------------------

// The shared replays are read-only, which the save's own reading refuses.
TReplay RealReplay(const std::string &name) {
  // The bytes are loaded from memory, so the file's read-only state plays no part.
  const std::string bytes = ReadBytes(ReplayPath(name));
  TReplay replay;
  replay.LoadFromMemory(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                        bytes.size());
  return replay;
}

const std::string Game2x2 = "126__999.w3g";
const std::string Players2x2 =
    "Numedynumnum [Ud]+khuyen [Ran]-vs-FarFromAnyRoad [Ud]+BAR-2-1-RMA [Hum]";
const std::string GameWithObservers = "129__standard_129_obs.w3g";

TEST_F(Naming, PrepareValuesOfARealReplay) {
  SKIP_WITHOUT_REPLAYS();
  Options->Set("%ONE", "%dy");
  SetClockValuesAt({2004, 3, 7, 21, 5, 9});
  // This overload takes a replay already read, so only the clock stays as set. %ONE is expanded
  // with that clock, giving "2004" in a game with no observers.
  PrepareValues(RealReplay(Game2x2), "D:\\Games\\replay\\");
  EXPECT_EQ(Value("%%"), "%");
  EXPECT_EQ(Value("%_"), " ");
  EXPECT_EQ(Value("%rp"), "D:\\Games\\replay\\");
  EXPECT_EQ(Value("%e"), ".w3g");
  EXPECT_EQ(Value("%df"), "7.3.2004"); // the clock is left alone
  EXPECT_EQ(Value("%players"), Players2x2);
  EXPECT_EQ(Value("%map"), "w3arena__maelstrom__v2");
  EXPECT_EQ(Value("%basemap"), "maelstrom");
  EXPECT_EQ(Value("%gametype"), "Ladder");
  EXPECT_EQ(Value("%plcount"), "2x2");
  EXPECT_EQ(Value("%observers"), "");
  // The options see this save's clock.
  EXPECT_EQ(Value("%obsexist"), "2004");
}

// The folder of this save, whatever "ReplaysPath" holds: it may name several.
TEST_F(Naming, ReplayFolderIsTakenAsItStands) {
  // %rp is exactly the folder passed, even an empty or relative one, whatever ReplaysPath holds.
  Options->Set("ReplaysPath", "D:\\A;D:\\B");
  SKIP_WITHOUT_REPLAYS();
  for (const std::string rp : {"D:\\R", "D:\\R\\", "", "relative"}) {
    PrepareValues(RealReplay(Game2x2), rp);
    EXPECT_EQ(Value("%rp"), rp);
  }
}

TEST_F(Naming, OptionsAreExpandedAgainForEverySave) {
  SKIP_WITHOUT_REPLAYS();
  // "%%_" gives "%_" on every save and never collapses to a blank on a later one, and the stored
  // option stays as written.
  Options->Set("%TC", "%%_");
  for (int save = 1; save <= 3; ++save) {
    PrepareValues(RealReplay(Game2x2), dir_);
    EXPECT_EQ(Value("%players"),
              "Numedynumnum [Ud]+khuyen [Ran]%_FarFromAnyRoad [Ud]+"
              "BAR-2-1-RMA [Hum]")
        << "save " << save;
  }
  EXPECT_EQ(Options->Get("%TC"), "%%_");
}

// Replay tokens in options are expanded before this save's replay values are set, so they give the
// previous save's values. On the first save %map is empty and the teams run together. The second
// save uses maelstrom, the first's map, and the third uses the second's. %OE gives the first
// save's 2x2.
TEST_F(Naming, AReplayTokenInAnOptionGivesThePreviousSavesValue) {
  SKIP_WITHOUT_REPLAYS();
  Options->Set("%TC", "%map");
  Options->Set("%OE", "after %plcount");
  PrepareValues(RealReplay(Game2x2), dir_); // the first save of a run
  EXPECT_EQ(Value("%players"), "Numedynumnum [Ud]+khuyen [Ran]"
                               "FarFromAnyRoad [Ud]+BAR-2-1-RMA [Hum]");
  PrepareValues(RealReplay(GameWithObservers), dir_);
  EXPECT_EQ(Value("%players"),
            "S.o.K.o.L [Orc]w3arena__maelstrom__v2Stormhoof [Orc]");
  EXPECT_EQ(Value("%obsexist"), "after 2x2");
  PrepareValues(RealReplay(Game2x2), dir_);
  EXPECT_EQ(Value("%players"), "Numedynumnum [Ud]+khuyen [Ran]"
                               "w3arena__twistedmeadows__v3"
                               "FarFromAnyRoad [Ud]+BAR-2-1-RMA [Hum]");
  EXPECT_EQ(Options->Get("%TC"), "%map");
}

TEST_F(Naming, AReplayThatCannotBeRead) {
  SKIP_WITHOUT_REPLAYS();
  // The explicit length of 28 keeps the embedded NUL, which would end a plain C string.
  const std::string signature("Warcraft III recorded game\x1a\0", 28);
  const struct {
    std::string file;
    bool create;
    std::string bytes;
    bool clockKept; // the file cannot be opened at all
  } cases[] = {
      {"missing.w3g", false, "", true},
      {"empty.w3g", true, "", false},
      {"text.w3g", true, "not a replay at all", false},
      {"cut.w3g", true, signature + "\x44", false},
      {"version0.w3g", true, signature + std::string(20, '\0'), false},
  };
  Options->Set("%ONE", "none");
  for (const auto &c : cases) {
    const std::string path = dir_ + "\\" + c.file;
    if (c.create) {
      ASSERT_TRUE(WriteBytes(path, c.bytes));
    }
    // The readable replay and the fixed clock give each case values to lose. After the unreadable
    // one, the names are empty, %gametype reads Ladder and %obsexist takes %ONE. The clock stays
    // only when the file cannot be opened at all; files that open but fail to parse take the
    // present time.
    PrepareValues(RealReplay(GameWithObservers), dir_); // a previous save
    SetClockValuesAt({1999, 12, 31, 23, 59, 59});
    PrepareValues(path, dir_);
    EXPECT_EQ(Value("%players"), "") << c.file;
    EXPECT_EQ(Value("%map"), "") << c.file;
    EXPECT_EQ(Value("%gametype"), "Ladder") << c.file;
    EXPECT_EQ(Value("%plcount"), "") << c.file;
    EXPECT_EQ(Value("%observers"), "") << c.file;
    EXPECT_EQ(Value("%obsexist"), "none") << c.file;
    EXPECT_EQ(Value("%dy") == "1999", c.clockKept) << c.file;
    EXPECT_EQ(Value("%e"), ".w3g");
  }
}

TEST_F(Naming, ASaveReadsTheReplayFileAndTheClock) {
  GameSpec game;
  game.Host = {1, "Alpha", std::string(1, '\0')};
  game.Players = {{2, "Beta", std::string(1, '\0')}};
  game.MapPath = "Maps\\FrozenThrone\\(2)Stone Ford.w3x";
  game.Slots = {{1, 2, 0, 0, 0x01, 1}, {2, 2, 0, 1, 0x08, 1}};
  const std::string path = dir_ + "\\LastReplay.w3g";
  // A replay built in memory goes through the whole path: file read, clock taken because the file
  // opens, and the default template expanded.
  ASSERT_TRUE(WriteBytes(path, MakeReplay(GameData(game))));
  const platform::LocalTime now = platform::GetLocalTime();
  PrepareValues(path, dir_);
  EXPECT_EQ(ExpandNewReplayName(),
            "Quorvel\\" + std::to_string(now.Day) + "." +
                std::to_string(now.Month) + "." + std::to_string(now.Year) +
                "\\Alpha [Hum]-vs-Beta [Ud] (2)Stone Ford.w3g");
}

// The first save of a run takes the clock even when the file cannot be
// opened for it, so a copy never lands outside its date folder.
TEST_F(Naming, AFirstSaveOfAnUnreadableReplayGivesTodayAndEmptyNames) {
  const platform::LocalTime now = platform::GetLocalTime();
  // With no previous clock to keep, the date is today's. Empty names leave only the blank and %e.
  PrepareValues(dir_ + "\\missing.w3g", dir_);
  EXPECT_EQ(ExpandNewReplayName(), "Quorvel\\" + std::to_string(now.Day) + "." +
                                       std::to_string(now.Month) + "." +
                                       std::to_string(now.Year) + "\\ .w3g");
}

} // namespace
