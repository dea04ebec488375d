// A game's view on the library page: what the data file of a game holds,
// and the shard files, written only when their games changed.
#include <gtest/gtest.h>

#include "filework/uFileWork.h"
#include "library/uGameView.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

namespace {

// Player a's orders cover a unit, a building, an upgrade and an item, a repeated Peasant and an id
// no table knows. Player b has a hero with no name and a skill with no name, which the view fills
// with their ids.
TGame TwoPlayers() {
  TGame game;
  TPlayerGame a, b;
  a.Id = 1;
  a.Build = {{1500, "unit", "hpea", "Peasant"},
             {31999, "building", "hbar", "Barracks"},
             {62000, "unit", "hpea", "Peasant"},
             {90000, "upgrade", "Rhme", "Iron Forged Swords"},
             {95000, "item", "phea", "Potion of Healing"},
             {99000, "unit", "</sc", "</sc"}}; // an id no table knows
  a.ApmTimeline = {40, 120, 7};
  THero paladin;
  paladin.Id = "Hpal";
  paladin.Name = "Paladin";
  paladin.Skills = {{120000, "AHhb", "Holy Light"},
                    {300000, "AHds", "Divine Shield"}};
  a.Heroes = {paladin};
  b.Id = 2;
  b.Build = {{2000, "unit", "opeo", "Peon"}};
  THero unnamed;
  unnamed.Id = "Oxyz";
  unnamed.Skills = {{150000, "AXyz", ""}};
  b.Heroes = {unnamed};
  game.Players = {a, b};
  return game;
}

TEST(GameView, HoldsOrdersApmAndSkillsEscapedForAScript) {
  const std::string json = GameViewJson(TwoPlayers());
  EXPECT_EQ(
      json,
      "{\"p\":["
      "{\"i\":1,\"b\":[1,0,31,1,62,0,90,2,95,3,99,4],\"bx\":0,\"a\":[40,120,7],"
      "\"h\":[[\"Hpal\",\"Paladin\",[120,\"AHhb\",\"Holy Light\",300,\"AHds\","
      "\"Divine Shield\"]]]},"
      "{\"i\":2,\"b\":[2,5],\"bx\":0,\"a\":[],"
      "\"h\":[[\"Oxyz\",\"Oxyz\",[150,\"AXyz\",\"AXyz\"]]]}],"
      "\"k\":[[\"hpea\",\"Peasant\",0],[\"hbar\",\"Barracks\",1],"
      "[\"Rhme\",\"Iron Forged Swords\",2],[\"phea\",\"Potion of Healing\",3],"
      "[\"\\u003c/sc\",\"\\u003c/sc\",0],[\"opeo\",\"Peon\",0]]}");
}

// Whatever GameViewJson writes, even for an empty game, passes. Rejected are: empty text, a bare
// number, a bare word, trailing text or a second object, "</script>" inside a string, a string
// left open, a mismatched or missing bracket, a top-level array, a raw newline in a string, and
// null.
TEST(GameView, OnlyAViewAsWrittenIsTakenFromTheRecord) {
  EXPECT_TRUE(IsGameViewJson(GameViewJson(TwoPlayers())));
  EXPECT_TRUE(IsGameViewJson(GameViewJson(TGame())));
  for (const char *bad :
       {"", "-7", "{\"p\":[alert(1)]}", "{\"p\":[]}x", "{\"p\":[]}{}",
        "{\"p\":[\"</script>\"]}", "{\"p\":[\"open]}", "{\"p\":[1,2}}",
        "{\"p\":[]", "[1]", "{\"p\":[\"a\nb\"]}", "{\"p\":[null]}"})
    EXPECT_FALSE(IsGameViewJson(bad)) << bad;
}

// Three identical orders share table index 0 at second 1. BuildOmitted is written as "bx" right
// after the list.
TEST(GameView, CountsTheOrdersTheReaderDidNotKeep) {
  TGame game;
  TPlayerGame p;
  p.Build.assign(3, {1000, "unit", "hfoo", "Footman"});
  p.BuildOmitted = 7;
  game.Players = {p};
  EXPECT_NE(GameViewJson(game).find("\"b\":[1,0,1,0,1,0],\"bx\":7,"),
            std::string::npos);
}

// A given id is the key as it stands. An empty id gives a 17-character key that holds no text of
// the path. Two thousand keys must reach every one of the GameViewShards shards.
TEST(GameView, KeyNeverShowsAPathAndShardsSpread) {
  EXPECT_EQ(GameViewKey("7ac979b588c0d0ca", "x/y.w3g"), "7ac979b588c0d0ca");
  const std::string key = GameViewKey("", "day/Alpha won.w3g");
  EXPECT_EQ(key.size(), 17u);
  EXPECT_EQ(key.find("won"), std::string::npos);
  std::vector<int> used(GameViewShards, 0);
  for (int k = 0; k < 2000; ++k)
    ++used[GameViewShard(std::to_string(k))];
  for (unsigned s = 0; s < GameViewShards; ++s)
    EXPECT_GT(used[s], 0) << s;
}

// The shown folders run from the last component named Replays or replay, in either case, to the
// end. In "/home/me/Replay/Replays/Q" that is Replays, not Replay. With no such component the list
// is empty.
TEST(GameView, FoldersFromTheReplayFolder) {
  const struct {
    const char *folder;
    std::vector<std::string> shown;
  } cases[] = {
      {"C:\\Users\\me\\Documents\\Warcraft III\\BattleNet\\1\\Replays\\Quorvel",
       {"Replays", "Quorvel"}},
      {"C:\\Games\\Warcraft III\\replay\\Quorvel\\Old",
       {"replay", "Quorvel", "Old"}},
      {"/home/me/Replay/Replays/Q", {"Replays", "Q"}},
      {"C:\\Warcraft III\\Replays", {"Replays"}},
      {"D:\\Old replays", {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FoldersFromReplays(c.folder), c.shown) << c.folder;
}

class Shards : public ::testing::Test {
public:
  void SetUp() override { dir = TestScratchDir(); }
  // The shard file name is the shard number in two lowercase hex digits plus ".js". The 8 bytes
  // hold those five characters and the terminator.
  std::string Shard(const std::string &key) {
    char name[8];
    std::snprintf(name, sizeof name, "%02x.js", GameViewShard(key));
    return dir + "\\" + GameViewFolder + "\\" + name;
  }
  std::string dir;
};

TEST_F(Shards, OnlyChangedOnesAreWrittenAndEmptyOnesGo) {
  // Two keys in different shards.
  const std::string a = "0000000000000001";
  std::string b = "0000000000000002";
  // b is changed until its shard differs from a's, so each shard holds one game.
  for (int k = 3; GameViewShard(b) == GameViewShard(a); ++k)
    b = "00000000000000" + std::to_string(10 + k);
  std::string chat;
  // 75900 ms gives 75 seconds. Both "<" and ">" are escaped, so chat text cannot end a script
  // block.
  AppendViewChat(chat, 75900, "Alpha", 0, "gl </script> hf");
  EXPECT_EQ(chat, "75,\"Alpha\",0,\"gl \\u003c/script\\u003e hf\"");
  // Game b has no view data, so its call is written with null, an empty chat list and 0.
  std::vector<TGameView> views = {{a, GameViewJson(TwoPlayers()), chat, 3},
                                  {b, "", "", 0}};
  ASSERT_TRUE(WriteGameViews(dir, views));
  const std::string first = ReadBytes(Shard(a));
  EXPECT_EQ(first.compare(0, 11, "// Quorvel "), 0);
  EXPECT_NE(first.find("\nquorvelGame(\"" + a + "\",{\"p\":"),
            std::string::npos);
  EXPECT_NE(first.find(",[" + chat + "],3);\n"), std::string::npos);
  EXPECT_NE(ReadBytes(Shard(b)).find("quorvelGame(\"" + b + "\",null,[],0);\n"),
            std::string::npos);

  // Nothing changed: no shard is written again (a mark left in one stays).
  ASSERT_TRUE(WriteBytes(Shard(a), first + "// mark\n"));
  // With nothing changed, no shard is rewritten, so the mark planted in a's file survives.
  ASSERT_TRUE(WriteGameViews(dir, views));
  EXPECT_EQ(ReadBytes(Shard(a)), first + "// mark\n");

  // One game's chat changed: its shard is written whole again.
  views[0].Chat.clear();
  // Clearing a's chat counts as a change: the shard is rewritten whole, dropping both the mark and
  // the old chat.
  ASSERT_TRUE(WriteGameViews(dir, views));
  EXPECT_EQ(ReadBytes(Shard(a)).find("// mark"), std::string::npos);
  EXPECT_EQ(ReadBytes(Shard(a)).find("Alpha"), std::string::npos);

  // Game b gone: its shard goes; other files in the folder stay.
  const std::string other = dir + "\\" + GameViewFolder + "\\notes.txt";
  ASSERT_TRUE(WriteBytes(other, "mine"));
  // Dropping b from the list removes its shard, while a file the writer did not make stays.
  views.pop_back();
  ASSERT_TRUE(WriteGameViews(dir, views));
  EXPECT_FALSE(platform::PathExists(Shard(b)));
  EXPECT_TRUE(platform::PathExists(Shard(a)));
  EXPECT_TRUE(platform::PathExists(other));
  // Every write leaves no temporary file behind.
  for (const std::string &f : ListTree(dir))
    EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
}

} // namespace
