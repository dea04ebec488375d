// The whole-game reading on games the tests write themselves: who won and by
// which rule, APM, heroes, the race played, chat, the game's id, an action
// it does not know, and a game cut short.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ReplayBuilder.h"
#include "replay/uGame.h"

namespace {

constexpr std::uint32_t Remote = 0x01, Local = 0x0C;
constexpr std::uint32_t Left = 0x07, Lost = 0x08, Won = 0x09;

TGame ReadGame(const std::string &bytes, bool *complete = nullptr) {
  const TReplay replay = Load(bytes);
  EXPECT_EQ(replay.LoadResult, LoadOk);
  TGame game;
  const bool done = ReadWholeGameFromMemory(
      reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size(),
      replay, game);
  EXPECT_EQ(done, game.Complete);
  if (complete)
    *complete = done;
  return game;
}

const TPlayerGame &Player(const TGame &game, std::int32_t id) {
  for (const TPlayerGame &p : game.Players)
    if (p.Id == id)
      return p;
  ADD_FAILURE() << "no player " << id;
  return game.Players.front();
}

// A second of game time in which nobody acts.
std::string Second() { return TimeSlot(1000, {}); }

struct WinnerCase {
  const char *Name;
  std::vector<std::uint8_t> Side0, Side1;
  std::string Records;
  std::int32_t Winner;
  const char *Rule;
  const char *Result1; // player 1's result
};

TEST(WholeGame, WinnerFromEvidenceOnly) {
  const WinnerCase cases[] = {
      {"a leave that says won",
       {1},
       {2},
       Second() + LeaveRecord(Remote, 2, Won) + LeaveRecord(Local, 1, Left),
       1,
       "won",
       "lost"},
      {"the won record decides even after the winner's side left first",
       {1, 3},
       {2, 4},
       Second() + LeaveRecord(Remote, 1, Left) + LeaveRecord(Remote, 3, Won) +
           Second() + LeaveRecord(Local, 2, Left),
       0,
       "won",
       "won"},
      {"one side all gone while the other is still in",
       {1, 3},
       {2, 4},
       Second() + LeaveRecord(Remote, 2, Left) + Second() +
           LeaveRecord(Remote, 4, Lost) + Second() +
           LeaveRecord(Local, 1, Left),
       0,
       "side",
       "won"},
      {"1on1: no leave says the game ended: the first to leave lost",
       {1},
       {2},
       Second() + LeaveRecord(Remote, 1, Left) + Second(),
       1,
       "1on1",
       "lost"},
      {"1on1: the game ended for the one who stayed",
       {1},
       {2},
       Second() + LeaveRecord(Remote, 2, Left) + Second() +
           LeaveRecord(Local, 1, Left),
       0,
       "1on1",
       "won"},
      {"1on1: the game ended first for the winner, whatever its result says",
       {1},
       {2},
       Second() + LeaveRecord(Local, 2, Lost) + Second() +
           LeaveRecord(Local, 1, 0x0B),
       1,
       "1on1",
       "lost"},
      {"1on1: two leaves at one time: the first record lost",
       {1},
       {2},
       Second() + LeaveRecord(Remote, 1, Left) + LeaveRecord(Remote, 2, Left),
       1,
       "1on1",
       "lost"},
      {"1on1: the saver alone, the game ended for them",
       {1},
       {2},
       Second() + LeaveRecord(Local, 1, Left),
       0,
       "1on1",
       "won"},
      {"everyone leaves at once: nothing told",
       {1, 3},
       {2, 4},
       Second() + LeaveRecord(Local, 1, Left) + LeaveRecord(Local, 2, Left) +
           LeaveRecord(Local, 3, Left) + LeaveRecord(Local, 4, Left),
       -1,
       "",
       "left"},
      {"against a computer the saver's leave alone tells nothing",
       {1},
       {0},
       Second() + LeaveRecord(Local, 1, Left),
       -1,
       "",
       "left"},
      {"no leave at all", {1}, {2}, Second(), -1, "", "unknown"},
      {"three sides are never guessed",
       {1},
       {2},
       Second() + LeaveRecord(Remote, 2, Left) + Second(),
       -1,
       "",
       "unknown"},
  };
  for (const WinnerCase &c : cases) {
    SCOPED_TRACE(c.Name);
    std::string data;
    if (std::string(c.Name) == "three sides are never guessed") {
      GameSpec shape;
      shape.Host = {1, "P1", std::string(1, '\0')};
      shape.Players = {{2, "P2", std::string(1, '\0')},
                       {3, "P3", std::string(1, '\0')}};
      shape.Slots = {{1, 2, 0, 0}, {2, 2, 0, 1}, {3, 2, 0, 2}};
      data = GameData(shape) + c.Records + std::string(8, '\0');
    } else {
      data = SidesGame(c.Side0, c.Side1, c.Records);
    }
    const TGame game = ReadGame(MakeReplay(data));
    EXPECT_TRUE(game.Complete);
    EXPECT_EQ(game.Winner, c.Winner);
    EXPECT_EQ(game.WinnerRule, c.Rule);
    EXPECT_EQ(Player(game, 1).Result, c.Result1);
  }
}

TEST(WholeGame, SaverLeaveTimesAndLength) {
  const TGame game = ReadGame(
      MakeReplay(SidesGame({1}, {2},
                           Second() + LeaveRecord(Remote, 2, Lost) + Second() +
                               Second() + LeaveRecord(Local, 1, Won))));
  EXPECT_EQ(game.Saver, 1);
  EXPECT_EQ(game.GameTime, 3000);
  EXPECT_EQ(game.Length, ContainerSpec().ReplayLength); // the header's
  EXPECT_EQ(Player(game, 2).LeftAt, 1000);
  EXPECT_EQ(Player(game, 1).LeftAt, 3000);
  EXPECT_EQ(Player(game, 2).Result, "lost");
}

TEST(WholeGame, SaverMayBeAnObserver) {
  // Player 2 leaves first; the observer's game ends last. The observer's
  // leave is the saver's and no evidence of who won.
  GameSpec shape;
  shape.Host = {1, "P1", std::string(1, '\0')};
  shape.Players = {{2, "P2", std::string(1, '\0')},
                   {3, "Watcher", std::string(1, '\0')}};
  shape.Slots = {{1, 2, 0, 0}, {2, 2, 0, 1}, {3, 2, 0, ObserverTeam}};
  const TGame game = ReadGame(
      MakeReplay(GameData(shape) + Second() + LeaveRecord(Local, 3, Left) +
                 LeaveRecord(Remote, 2, Left) + Second() +
                 LeaveRecord(Remote, 1, Left) + std::string(8, '\0')));
  EXPECT_EQ(game.Saver, 3);
  EXPECT_EQ(game.Players.size(), 2u);
  EXPECT_EQ(game.Winner, 0);
  EXPECT_EQ(game.WinnerRule, "1on1");
}

TEST(WholeGame, ApmCountsWhatPlayersSee) {
  const std::string once = OrderAction("hpea") + SelectAction(2, 1) +
                           SelectAction(1, 2) + SelectAction(1, 1) +
                           PingAction() + EscapeAction();
  // Player 1: four counted actions per block (a select right after a
  // deselect counts once; the ping not at all), in two blocks, the last at
  // 30 s of game time: 8 actions in half a minute. A pause (slots adding no
  // time) does not count. Player 2 acts once, at 60 s.
  std::string records = TimeSlot(15000, {{1, once}});
  for (int i = 0; i < 5; ++i)
    records += TimeSlot(0, {});
  records += TimeSlot(15000, {{1, once}}) + TimeSlot(30000, {{2, once}});
  const TGame game = ReadGame(MakeReplay(SidesGame({1}, {2}, records)));
  EXPECT_EQ(Player(game, 1).Apm, 16);
  EXPECT_EQ(Player(game, 2).Apm, 4);
}

TEST(WholeGame, HeroesAndRacePlayed) {
  const std::string learn =
      OrderAction("AHbz") + OrderAction("AHbz") + OrderAction("AHwe");
  const std::string records =
      TimeSlot(1000, {{1, OrderAction("opeo") + OrderAction("hpea")}}) +
      TimeSlot(1000, {{1, learn + OrderAction("AHpx") + OrderAction("AHpx")},
                      {2, OrderAction("AUdc")}}) +
      // Four levels of one ability and an ultimate learned twice count as
      // three and one.
      TimeSlot(1000, {{1, OrderAction("AHbz") + OrderAction("AHbz")}});
  const TGame game = ReadGame(MakeReplay(SidesGame({1}, {2}, records)));
  const TPlayerGame &p1 = Player(game, 1);
  EXPECT_EQ(p1.RaceDetected, RaceOrc);
  ASSERT_EQ(p1.Heroes.size(), 2u);
  EXPECT_EQ(p1.Heroes[0].Id, "Hamg");
  EXPECT_EQ(p1.Heroes[0].Level, 4);
  EXPECT_EQ(p1.Heroes[1].Id, "Hblm");
  EXPECT_EQ(p1.Heroes[1].Level, 1);
  const TPlayerGame &p2 = Player(game, 2);
  EXPECT_EQ(p2.RaceDetected, -1); // learning is no unit made
  ASSERT_EQ(p2.Heroes.size(), 1u);
  EXPECT_EQ(p2.Heroes[0].Id, "Udea");
}

TEST(WholeGame, RetrainedHeroStartsAgain) {
  std::string records = TimeSlot(
      1000,
      {{1, OrderAction("AHbz") + OrderAction("AHwe") + OrderAction("AHab")}});
  records += TimeSlot(60000, {{1, OrderAction("AHbz")}}); // level 4
  records += TimeSlot(60000, {{1, OrderAction("tret")}});
  records += TimeSlot(2000, {{1, OrderAction("AHab") + OrderAction("AHab") +
                                     OrderAction("AHwe")}});
  const TGame game = ReadGame(MakeReplay(SidesGame({1}, {2}, records)));
  ASSERT_EQ(Player(game, 1).Heroes.size(), 1u);
  const THero &hero = Player(game, 1).Heroes[0];
  EXPECT_EQ(hero.Level, 3);
  EXPECT_EQ(hero.Name, "Archmage");
  // Every press in order; the tome where the new skills begin.
  const struct {
    std::int32_t Time;
    const char *Id, *Name;
  } skills[] = {{1000, "AHbz", "Blizzard"},
                {1000, "AHwe", "Summon Water Elemental"},
                {1000, "AHab", "Brilliance Aura"},
                {61000, "AHbz", "Blizzard"},
                {121000, "tret", "Tome of Retraining"},
                {123000, "AHab", "Brilliance Aura"},
                {123000, "AHab", "Brilliance Aura"},
                {123000, "AHwe", "Summon Water Elemental"}};
  ASSERT_EQ(hero.Skills.size(), std::size(skills));
  for (std::size_t i = 0; i < hero.Skills.size(); ++i) {
    EXPECT_EQ(hero.Skills[i].Time, skills[i].Time) << i;
    EXPECT_EQ(hero.Skills[i].Id, skills[i].Id) << i;
    EXPECT_EQ(hero.Skills[i].Name, skills[i].Name) << i;
  }
}

// A build entry for each order whose object the table knows as a unit,
// building, upgrade or item: without a target, at a point or on an object;
// at the end of the time slot that carries it. Heroes, skills, plain order
// numbers, orders with an item and unknown ids are none.
TEST(WholeGame, BuildOrders) {
  std::string numbered("\x10\x40\x00\x03\x00\x0d\x00", 7);
  numbered += std::string(8, '\xFF');
  const std::string records =
      TimeSlot(1500, {{1, OrderAction("hpea") + OrderAction("hpea") +
                              OrderAction("Hpal") + OrderAction("AHhb")},
                      {2, OrderAction("ugol", 0x12)}}) +
      TimeSlot(500, {{1, OrderAction("hbar", 0x11) + OrderAction("zzzz") +
                             OrderAction("Azzz") + numbered +
                             OrderAction("hkee") + OrderAction("Rhme") +
                             OrderAction("phea", 0x13) + OrderAction("stwp")}});
  const TGame game = ReadGame(MakeReplay(SidesGame({1}, {2}, records)));
  EXPECT_EQ(game.UnknownActions, 0);
  const struct {
    std::int32_t Time;
    const char *Kind, *Id, *Name;
  } build[] = {{1500, "unit", "hpea", "Peasant"},
               {1500, "unit", "hpea", "Peasant"},
               {2000, "building", "hbar", "Barracks"},
               {2000, "building", "hkee", "Keep"},
               {2000, "upgrade", "Rhme", "Forged Swords"},
               {2000, "item", "stwp", "Scroll of Town Portal"}};
  const TPlayerGame &p1 = Player(game, 1);
  ASSERT_EQ(p1.Build.size(), std::size(build));
  for (std::size_t i = 0; i < p1.Build.size(); ++i) {
    EXPECT_EQ(p1.Build[i].Time, build[i].Time) << i;
    EXPECT_EQ(p1.Build[i].Kind, build[i].Kind) << i;
    EXPECT_EQ(p1.Build[i].Id, build[i].Id) << i;
    EXPECT_EQ(p1.Build[i].Name, build[i].Name) << i;
  }
  EXPECT_EQ(p1.BuildOmitted, 0);
  ASSERT_EQ(p1.Heroes.size(), 1u); // the unknown ability makes no hero
  EXPECT_EQ(p1.Heroes[0].Id, "Hpal");
  const TPlayerGame &p2 = Player(game, 2);
  ASSERT_EQ(p2.Build.size(), 1u);
  EXPECT_EQ(p2.Build[0].Name, "Haunted Gold Mine");
}

TEST(WholeGame, TenThousandOrdersKeepTheFirstAndCountTheRest) {
  std::string orders;
  for (int i = 0; i < 1000; ++i)
    orders += OrderAction("hfoo");
  std::string records;
  for (int slot = 0; slot < 10; ++slot)
    records += TimeSlot(1000, {{1, orders}});
  const TGame game = ReadGame(MakeReplay(SidesGame({1}, {2}, records)));
  const TPlayerGame &p1 = Player(game, 1);
  ASSERT_EQ(p1.Build.size(), MaxBuild);
  EXPECT_EQ(p1.BuildOmitted, static_cast<std::int32_t>(10000 - MaxBuild));
  // The last kept is order number MaxBuild, 1000 to a slot of a second.
  EXPECT_EQ(p1.Build.back().Time,
            static_cast<std::int32_t>((MaxBuild - 1) / 1000 + 1) * 1000);
  EXPECT_EQ(p1.ApmTimeline, std::vector<std::int32_t>{10000});
}

// Actions that count, per exact minute of game time (a slot ending at 60 s
// falls in minute 1), up to the last action or the leave.
TEST(WholeGame, ApmTimeline) {
  const std::string two = EscapeAction() + EscapeAction();
  const std::string records = TimeSlot(30000, {{1, two}, {2, EscapeAction()}}) +
                              TimeSlot(29999, {{1, two + PingAction()}}) +
                              TimeSlot(1, {{1, EscapeAction()}}) +
                              TimeSlot(60000, {}) + TimeSlot(30000, {}) +
                              LeaveRecord(Remote, 1, Left) + Second();
  const TGame game = ReadGame(MakeReplay(SidesGame({1}, {2}, records)));
  EXPECT_EQ(Player(game, 1).ApmTimeline, (std::vector<std::int32_t>{4, 1, 0}));
  EXPECT_EQ(Player(game, 2).ApmTimeline, std::vector<std::int32_t>{1});
}

TEST(WholeGame, ChatAddressees) {
  const std::string records =
      Second() + ChatRecord(1, 0, "gl hf") + ChatRecord(2, 1, "rush") +
      ChatRecord(1, 2, "obs") + ChatRecord(2, 4, "psst") + Second();
  const TGame game = ReadGame(MakeReplay(SidesGame({1}, {2}, records)));
  const struct {
    std::int32_t From;
    const char *To, *Text;
  } expected[] = {{1, "all", "gl hf"},
                  {2, "allies", "rush"},
                  {1, "observers", "obs"},
                  {2, "private", "psst"}};
  ASSERT_EQ(game.Chat.size(), std::size(expected));
  for (std::size_t i = 0; i < game.Chat.size(); ++i) {
    EXPECT_EQ(game.Chat[i].Time, 1000);
    EXPECT_EQ(game.Chat[i].From, expected[i].From);
    EXPECT_EQ(game.Chat[i].To, expected[i].To);
    EXPECT_EQ(game.Chat[i].Text, expected[i].Text);
  }
}

TEST(WholeGame, UnknownActionEndsItsCommandBlockOnly) {
  // Action 0x08 does not exist: the rest of player 1's block is not read,
  // player 2's block in the same slot and every later slot still are.
  const std::string records =
      TimeSlot(30000, {{1, EscapeAction() + "\x08" + EscapeAction()},
                       {2, EscapeAction()}}) +
      TimeSlot(30000, {{1, EscapeAction()}}) + LeaveRecord(Local, 1, Won);
  bool complete = false;
  const TGame game =
      ReadGame(MakeReplay(SidesGame({1}, {2}, records)), &complete);
  EXPECT_TRUE(complete);
  EXPECT_EQ(game.UnknownActions, 1);
  EXPECT_EQ(Player(game, 1).Apm, 2);
  EXPECT_EQ(Player(game, 2).Apm, 2);
  EXPECT_EQ(game.Winner, 0);
}

TEST(WholeGame, NewNumberingFromTheMetadataRecord) {
  // From release 2.0.2 on, raw action 0x78 is the former 0x79 (16 bytes and
  // a text); record 0x38 in the header says the replay numbers so.
  const std::string block = std::string("\x78", 1) + std::string(16, '\x01') +
                            "x" + '\0' + EscapeAction();
  for (const bool renumbered : {false, true}) {
    SCOPED_TRACE(renumbered);
    GameSpec shape;
    shape.Records = MetadataRecord(renumbered ? 0x38 : 0x39, 1, "");
    const TGame game = ReadGame(MakeReplay(
        SidesGame({1}, {2}, TimeSlot(60000, {{1, block}}) + Second(), shape)));
    EXPECT_EQ(Player(game, 1).Apm, renumbered ? 1 : 0);
  }
}

TEST(WholeGame, CopiesOfOneGameShareTheirId) {
  // The same game saved by each player: the saver's leave, the chat and
  // the blocks differ; the seed, the game's name and the players do not.
  const std::string one =
      SidesGame({1}, {2},
                Second() + ChatRecord(1, 0, "hi") +
                    LeaveRecord(Remote, 2, Lost) + LeaveRecord(Local, 1, Won));
  const std::string other =
      SidesGame({1}, {2}, Second() + Second() + LeaveRecord(Local, 2, Lost));
  GameSpec renamed;
  renamed.GameName = "Another game";
  const std::string third = SidesGame({1}, {2}, Second(), renamed);
  const TGame a = ReadGame(MakeReplay(one));
  const TGame b = ReadGame(Container({}, SplitIntoBlocks(other, 100)));
  const TGame c = ReadGame(MakeReplay(third));
  EXPECT_EQ(a.GameId.size(), 16u);
  EXPECT_EQ(a.GameId, b.GameId);
  EXPECT_NE(a.GameId, c.GameId);
  EXPECT_NE(a.Saver, b.Saver);
}

TEST(WholeGame, CutGameKeepsWhatWasRead) {
  std::string records;
  for (int i = 0; i < 200; ++i)
    records += TimeSlot(1000, {{1, EscapeAction()}, {2, OrderAction("ugho")}}) +
               ChatRecord(2, 0, "x");
  const std::string whole = MakeReplay(SidesGame({1}, {2}, records));
  bool complete = true;
  const TGame all = ReadGame(whole, &complete);
  EXPECT_TRUE(complete);
  EXPECT_EQ(all.GameTime, 200000);
  EXPECT_EQ(all.Length, ContainerSpec().ReplayLength);

  // A cut replay's length is the game time read.
  const TGame half = ReadGame(whole.substr(0, whole.size() / 2), &complete);
  EXPECT_FALSE(complete);
  EXPECT_GT(half.Length, 0);
  EXPECT_LT(half.Length, all.GameTime);
  EXPECT_EQ(half.Length, half.GameTime);
  EXPECT_GT(half.Chat.size(), 0u);
  EXPECT_EQ(Player(half, 1).Apm, 60);
  // The build orders read before the cut.
  const std::vector<TBuildOrder> &build = Player(half, 2).Build;
  EXPECT_GT(build.size(), 0u);
  EXPECT_LT(build.size(), Player(all, 2).Build.size());
  EXPECT_EQ(build.back().Time, half.GameTime);

  // The file ends exactly after a block while the header counts one more.
  ContainerSpec more;
  more.BlockCount =
      static_cast<std::int32_t>(
          SplitIntoBlocks(SidesGame({1}, {2}, records), 64).size()) +
      1;
  ReadGame(MakeReplay(SidesGame({1}, {2}, records), more), &complete);
  EXPECT_FALSE(complete);
}

// Real replays pad only the end of their last block: a block that inflates to
// nothing but zeros ends the game, and blocks after it make the file not
// whole. Nothing after it is read, however much game data the header states.
TEST(WholeGame, BlockOfZerosEndsTheGame) {
  const std::string game =
      SidesGame({1}, {2}, Second() + ChatRecord(1, 0, "before"));
  const std::vector<Block> blocks = SplitIntoBlocks(game, 64);
  const Block zeros{Deflate(std::string(1 << 20, '\0')), 1 << 20};
  const std::string after = Second() + ChatRecord(2, 0, "after");
  const Block more{Deflate(after), static_cast<std::uint32_t>(after.size())};
  const struct {
    const char *Name;
    std::vector<Block> Tail;
    bool Complete;
  } cases[] = {
      {"one block of zeros last", {zeros}, true},
      {"a block after it", {zeros, more}, false},
      {"a thousand blocks of zeros stating 1 GB",
       std::vector<Block>(1000, zeros), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<Block> all = blocks;
    all.insert(all.end(), c.Tail.begin(), c.Tail.end());
    bool complete = !c.Complete;
    const TGame g = ReadGame(Container({}, all), &complete);
    EXPECT_EQ(complete, c.Complete);
    ASSERT_EQ(g.Chat.size(), 1u);
    EXPECT_EQ(g.Chat[0].Text, "before");
    EXPECT_EQ(g.GameTime, 1000);
  }
}

} // namespace
