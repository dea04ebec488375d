// The game header records: players, map name, game type, slots, and the
// player names of the newer metadata records.
#include <gtest/gtest.h>

#include "ReplayBuilder.h"

namespace {

TReplay LoadGame(const GameSpec &g) { return Load(MakeReplay(GameData(g))); }

std::vector<std::string> Names(const TReplay &r) {
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < r.PlayerCount; ++i)
    names.push_back(r.Players[static_cast<std::size_t>(i)].Name);
  return names;
}

TEST(RaceFromFlags, RandomOverUndeadOverNightElfOverOrcOverHuman) {
  const std::pair<std::uint8_t, std::uint8_t> cases[] = {
      {0x00, 0}, {0x01, 1}, {0x02, 2}, {0x04, 4}, {0x08, 3}, {0x20, 0},
      {0x21, 0}, {0x0C, 3}, {0x06, 4}, {0x03, 2}, {0x40, 0}, {0x41, 1},
      {0x10, 0}, {0x80, 0}, {0x48, 3}, {0xFF, 0}};
  for (const auto &[flags, race] : cases)
    EXPECT_EQ(RaceFromFlags(flags), race) << "flags " << int(flags);
}

// The example of an encoded map path: 'XM\Ab.w3m' then a decoded zero.
TEST(MapName, DecodesTheEncodedText) {
  GameSpec g;
  g.Encoded = "\x58\x01\x4E\x5D\x42\x63\x2F\x78\x34\x03\x6D\x01\x66";
  EXPECT_EQ(LoadGame(g).MapName, "Ab");

  // 'A', then 'b', a zero and 'c.d' all stored one higher: the zero ends
  // the path before the '.' could cut it.
  g.Encoded = std::string{'A', '\x01', 'c', '\x01', 'd', '/', 'e'};
  EXPECT_EQ(LoadGame(g).MapName, "Ab");
}

// The extension goes at the last '.', then the folders at the last '\' or
// '/'; the first byte is stored as it is.
TEST(MapName, LosesFoldersAndExtension) {
  const std::pair<const char *, const char *> cases[] = {
      {"Maps\\FrozenThrone\\(2)Stone Ford.w3x", "(2)Stone Ford"},
      {"Maps/Download/(4)Ruins v1.2.w3x", "(4)Ruins v1.2"},
      {"Maps\\Old.Maps\\Arena", "Old"},
      {"Maps\\NoExtension", "NoExtension"},
      {"Bare.w3m", "Bare"},
      {"Z", "Z"},
      {"", ""},
  };
  for (const auto &[path, name] : cases) {
    GameSpec g;
    g.MapPath = path;
    EXPECT_EQ(LoadGame(g).MapName, name) << path;
  }
}

// A text after the game name (a password, in a few games) is passed over.
TEST(MapName, FoundAfterATextBehindTheGameName) {
  GameSpec g;
  g.Text = "hunter2";
  g.Players = {{2, "Beta"}};
  const TReplay r = LoadGame(g);
  EXPECT_EQ(r.MapName, "(2)Plains");
  EXPECT_EQ(Names(r), (std::vector<std::string>{"Host", "Beta"}));
}

TEST(GameType, ByTheTypeByte) {
  const std::pair<std::uint8_t, std::uint8_t> cases[] = {
      {1, 0}, {9, 1}, {13, 2}, {32, 3}, {0x40, 0}, {0, 0}, {2, 0}};
  for (const auto &[byte, type] : cases) {
    GameSpec g;
    g.GameType = byte;
    g.Players = {{2, "Beta"}};
    const TReplay r = LoadGame(g);
    EXPECT_EQ(r.GameType, type) << "byte " << int(byte);
    EXPECT_EQ(r.PlayerCount, 2);
  }
}

// The byte after a name is the size of the data that follows it.
TEST(PlayerRecord, SizeByteSaysHowMuchFollows) {
  for (const std::size_t size : {0, 1, 2, 8}) {
    GameSpec g;
    g.Host.Extra = std::string(size, '\x16'); // must not read as a record
    g.Players = {{2, "Beta", std::string(size, '\x16')}, {3, "Gamma"}};
    g.Slots = {{3, 2, 0, 4, 0x08, 1}};
    const TReplay r = LoadGame(g);
    EXPECT_EQ(Names(r), (std::vector<std::string>{"Host", "Beta", "Gamma"}))
        << "size " << size;
    EXPECT_EQ(r.Players[2].Team, 4) << "size " << size;
  }
}

TEST(Slots, SetRaceAndTeamOfHumansAndAddComputers) {
  GameSpec g;
  g.Host.Id = 1;
  g.Players = {{2, "Beta"}, {3, "Gamma"}, {3, "Gamma twin"}};
  g.Slots = {
      {1, 2, 0, 1, 0x04, 1}, // host: night elf, team 1
      {2, 1, 0, 5, 0x08, 1}, // status 1: not used
      {9, 2, 0, 3, 0x02, 1}, // no such player
      {0, 2, 1, 2, 0x02, 0}, // easy computer, orc, team 2
      {0, 0, 1, 7, 0x01, 2}, // status 0 with the computer flag: nothing
      {3, 2, 0, 0, 0x01, 1}, // both players with id 3: human, team 0
      {0, 2, 1, 3, 0x60, 2}, // insane computer, random
      {0, 2, 1, 4, 0x01, 1}, // normal computer
      {0, 2, 1, 5, 0x01, 3}, // an unknown level: no name
  };
  const TReplay r = LoadGame(g);
  ASSERT_EQ(r.PlayerCount, 8);
  EXPECT_EQ(r.SlotCount, 9);
  struct Expected {
    std::int32_t Id;
    const char *Name;
    std::uint8_t Race;
    std::int32_t Team;
  };
  const Expected expected[] = {{1, "Host", 4, 1},
                               {2, "Beta", 0, 0},
                               {3, "Gamma", 1, 0},
                               {3, "Gamma twin", 1, 0},
                               {0, "Easy computer", 2, 2},
                               {0, "Insane computer", 0, 3},
                               {0, "Normal computer", 1, 4},
                               {0, "", 1, 5}};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(r.Players[i].Id, expected[i].Id) << i;
    EXPECT_EQ(r.Players[i].Name, expected[i].Name) << i;
    EXPECT_EQ(r.Players[i].Race, expected[i].Race) << i;
    EXPECT_EQ(r.Players[i].Team, expected[i].Team) << i;
  }
}

// Room for 24 players: a 25th is read (the pass goes on past it) and not
// kept, whether a player record or a computer's slot.
TEST(Players, TwentyFifthIsReadAndNotKept) {
  GameSpec g;
  g.Host = {1, "P1"};
  for (std::uint8_t id = 2; id <= 25; ++id)
    g.Players.push_back({id, "P" + std::to_string(id)});
  g.Slots = {
      {24, 2, 0, 6, 0x02, 1}, {25, 2, 0, 7, 0x02, 1}, {0, 2, 1, 8, 0x02, 1}};
  const TReplay r = LoadGame(g);
  ASSERT_EQ(r.PlayerCount, 24);
  EXPECT_EQ(r.Players[23].Name, "P24");
  EXPECT_EQ(r.Players[23].Team, 6);
  EXPECT_EQ(r.TeamCount, 2);
  for (const TPlayer &p : r.Players)
    EXPECT_NE(p.Team, 7);
}

// The account number and a character cut in two leave the end of a name;
// a name in an older code page keeps its bytes.
TEST(PlayerNames, LoseAccountNumberAndCutCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"Name#1234", "Name"},
      {"Name#12", "Name"},
      {"Name#", "Name"},
      {"Na#me", "Na#me"},
      {"Name#12a", "Name#12a"},
      {"A#1#2", "A#1"},
      {"J\xC3\xB6rg", "J\xC3\xB6rg"},
      {"J\xC3", "J"},
      {"Z\xE4\xB8", "Z"},
      {"Abc\xF0\x9F\x98", "Abc"},
      {"\xD0\x98\xD0\xB2\xD0\xB0\xD0", "\xD0\x98\xD0\xB2\xD0\xB0"},
      {"\xC7\xD1\xB1\xDB", "\xC7\xD1\xB1\xDB"},
      {"\xC3\xA9#42", "\xC3\xA9"},
  };
  for (const auto &[stored, shown] : cases) {
    GameSpec g;
    g.Players = {{2, stored}};
    const TReplay r = LoadGame(g);
    ASSERT_EQ(r.PlayerCount, 2);
    EXPECT_EQ(r.Players[1].Name, shown) << stored;
  }
}

// Releases since 1.32 add records 0x38/0x39 after the player records; those
// of subtype 3 carry the whole names, as messages inside one record...
TEST(MetadataRecords, NestedMessagesNameThePlayers) {
  auto entry = [](unsigned id, const std::string &name) {
    return ProtoBytes(1, ProtoVarint(1, id) + ProtoBytes(2, name) +
                             ProtoBytes(3, "clan") + ProtoVarint(5, 10));
  };
  GameSpec g;
  g.Host = {3, "Bearand#16"};
  g.Players = {{4, "IcebergSlim#145"}, {6, "Mu"}};
  g.Records = MetadataRecord(0x39, 4, "") +
              MetadataRecord(0x39, 3,
                             entry(6, "Musa#1263") + entry(9, "Nobody") +
                                 entry(4, "IcebergSlim#1452") +
                                 entry(3, "BEARAND#1604"));
  g.Slots = {{6, 2, 0, 1, 0x02, 1}};
  const TReplay r = LoadGame(g);
  EXPECT_EQ(Names(r),
            (std::vector<std::string>{"BEARAND", "IcebergSlim", "Musa"}));
  EXPECT_EQ(r.Players[2].Team, 1);
}

// ... or one record per player, among records of other subtypes.
TEST(MetadataRecords, OneRecordPerPlayer) {
  auto named = [](unsigned id, const std::string &name) {
    return MetadataRecord(0x38, 3,
                          ProtoVarint(1, id) + ProtoBytes(2, name) +
                              ProtoBytes(4, "p042"));
  };
  GameSpec g;
  g.Host = {1, "EdoBoi#2276"};
  g.Players = {{2, "Leo"}, {24, "FLO"}};
  g.Records = MetadataRecord(0x38, 4, ProtoVarint(1, 1)) +
              named(1, "EdoBoi#2276") + named(2, "LeonXIV#21701") +
              MetadataRecord(0x38, 5, ProtoVarint(1, 24) + ProtoVarint(2, 1)) +
              named(24, "FLO") + MetadataRecord(0x38, 3, ProtoVarint(1, 2));
  g.Slots = {{24, 2, 0, 24, 0x01, 1}};
  const TReplay r = LoadGame(g);
  EXPECT_EQ(Names(r), (std::vector<std::string>{"EdoBoi", "LeonXIV", "FLO"}));
  EXPECT_EQ(r.Players[2].Team, 24);
  EXPECT_EQ(r.Observers.Count, 1);
}

// Broken metadata counts up to where it breaks; the records still end
// where their length says.
TEST(MetadataRecords, BrokenMessagesCountUpToTheBreak) {
  auto entry = [](unsigned id, const std::string &name) {
    return ProtoBytes(1, ProtoVarint(1, id) + ProtoBytes(2, name));
  };
  const std::string overlong = std::string("\x0A\x40", 2) + "short";
  const std::string group = "\x0B"; // field 1, wire type 3
  GameSpec g;
  g.Host = {1, "A"};
  g.Players = {{2, "B"}, {3, "C"}};
  g.Records = MetadataRecord(0x39, 3, entry(1, "Alpha") + overlong) +
              MetadataRecord(0x39, 3, entry(2, "Beta") + group + entry(3, "X"));
  g.Slots = {{3, 2, 0, 2, 0x01, 1}};
  const TReplay r = LoadGame(g);
  EXPECT_EQ(Names(r), (std::vector<std::string>{"Alpha", "Beta", "C"}));
  EXPECT_EQ(r.Players[2].Team, 2);
}

// The game data may end anywhere: the pass keeps what it read before, a
// text without its zero byte ends at the end, and the load succeeds.
TEST(GameData, EndingAnywhereKeepsWhatWasRead) {
  GameSpec g;
  g.Host = {1, "Alpha"};
  g.Players = {{2, "Beta"}};
  g.Records = MetadataRecord(
      0x39, 3, ProtoBytes(1, ProtoVarint(1, 2) + ProtoBytes(2, "Bet")));
  g.Slots = {{1, 2, 0, 0, 0x01, 1}, {2, 2, 0, 1, 0x02, 1}};
  const std::string game = GameData(g);
  for (std::size_t cut = 0; cut <= game.size(); ++cut) {
    const TReplay r = Load(MakeReplay(game.substr(0, cut)));
    EXPECT_EQ(r.LoadResult, LoadOk) << cut;
    EXPECT_LE(r.PlayerCount, 2) << cut;
  }
  const std::size_t inName = game.find("Alpha") + 3;
  const TReplay cutName = Load(MakeReplay(game.substr(0, inName)));
  ASSERT_EQ(cutName.PlayerCount, 1);
  EXPECT_EQ(cutName.Players[0].Name, "Alp");
  EXPECT_EQ(cutName.MapName, "");

  const TReplay cutSlots = Load(MakeReplay(game.substr(0, game.size() - 10)));
  ASSERT_EQ(cutSlots.PlayerCount, 2);
  EXPECT_EQ(cutSlots.Players[1].Name, "Bet");
  EXPECT_EQ(cutSlots.Players[0].Race, RaceHuman);
  EXPECT_EQ(cutSlots.Players[1].Race, RaceRandom);
  EXPECT_EQ(cutSlots.MapName, "(2)Plains");
}

} // namespace
