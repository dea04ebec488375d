// The word after each game filed: what it tells, from the saver's side, and
// what it keeps back when spoilers are not wanted.
#include <gtest/gtest.h>

#include "library/uNotice.h"

namespace {

// A one-on-one: me and rival with their races; winner 0 (me), 1 (rival) or
// -1 (not known).
TLibraryGame Duel(const std::string &id, const std::string &me,
                  const std::string &rival, std::int32_t winner,
                  std::int32_t result = 0) {
  TLibraryGame g;
  g.GameId = id;
  g.Length = 23 * 60000 + 5400;
  g.Map = "Concealed Hill";
  g.Winner = winner;
  g.Saver = me;
  g.Players = {{me, 0, 1, result}, {rival, 1, 2, result}};
  return g;
}

// Earlier games against Changer: three won, three lost (one of them in
// Changer's own replay), one with no winner; and one against someone else
// and one with Changer on the same side, which do not count.
std::vector<TLibraryGame> History() {
  std::vector<TLibraryGame> games = {
      Duel("h1", "anXieTy", "Changer", 0), Duel("h2", "anXieTy", "Changer", 0),
      Duel("h3", "anXieTy", "Changer", 0), Duel("h4", "anXieTy", "Changer", 1),
      Duel("h5", "anXieTy", "Changer", 1), Duel("h6", "anXieTy", "Changer", -1),
      Duel("h7", "anXieTy", "Other", 0)};
  TLibraryGame team = Duel("h8", "anXieTy", "Changer", 0);
  team.Players[1].Team = 0;
  games.push_back(team);
  // Changer's own replay of a game he won, saved by him.
  games.push_back(Duel("h9", "Changer", "anXieTy", 0));
  return games;
}

TLibraryGame TwoOnTwo(std::int32_t winner) {
  TLibraryGame g;
  g.GameId = "t";
  g.Length = 61 * 60000 + 9000;
  g.Map = "Turtle Rock";
  g.Winner = winner;
  g.Saver = "Me";
  g.Players = {
      {"Me", 0, 1, 0}, {"Foe1", 1, 3, 0}, {"Ally", 0, 4, 0}, {"Foe2", 1, 0, 0}};
  return g;
}

struct Case {
  const char *what;
  TLibraryGame game;
  bool inHistory; // whether the library holds the game already
  bool spoilerFree;
  const char *text;
};

TEST(NoticeText, FromTheSaversSide) {
  TLibraryGame observed = Duel("n", "anXieTy", "Changer", 0);
  observed.Saver = "Watcher"; // an observer saved it
  TLibraryGame unsaved = Duel("n", "anXieTy", "Changer", 0);
  unsaved.Saver.clear();
  const Case cases[] = {
      {"a win, the game in the library", Duel("n", "anXieTy", "Changer", 0),
       true, false,
       "Won against Changer (Orc) on Concealed Hill, 23m05s. You are 4\u20133 "
       "against Changer."},
      {"a win the library does not hold yet",
       Duel("n", "anXieTy", "Changer", 0), false, false,
       "Won against Changer (Orc) on Concealed Hill, 23m05s. You are 4\u20133 "
       "against Changer."},
      {"a loss", Duel("n", "anXieTy", "Changer", 1), false, false,
       "Lost against Changer (Orc) on Concealed Hill, 23m05s. You are "
       "3\u20134 against Changer."},
      {"a draw", Duel("n", "anXieTy", "Changer", -1, 3), false, false,
       "Draw against Changer (Orc) on Concealed Hill, 23m05s. You are "
       "3\u20133 (1 draw) against Changer."},
      {"a first game against someone new", Duel("n", "anXieTy", "Newcomer", 0),
       false, false,
       "Won against Newcomer (Orc) on Concealed Hill, 23m05s. You are 1\u20130 "
       "against Newcomer."},
      {"the result not known", Duel("n", "anXieTy", "Changer", -1), false,
       false, "Filed: anXieTy vs Changer on Concealed Hill"},
      {"saved by an observer", observed, false, false,
       "Filed: anXieTy vs Changer on Concealed Hill"},
      {"no saver known", unsaved, false, false,
       "Filed: anXieTy vs Changer on Concealed Hill"},
      {"spoiler-free: a win", Duel("n", "anXieTy", "Changer", 0), true, true,
       "Filed: anXieTy vs Changer on Concealed Hill"},
      {"spoiler-free: a loss", Duel("n", "anXieTy", "Changer", 1), false, true,
       "Filed: anXieTy vs Changer on Concealed Hill"},
      {"a team game won", TwoOnTwo(0), false, false,
       "Won with Ally against Foe1+Foe2 on Turtle Rock, 61m09s."},
      {"a team game lost", TwoOnTwo(1), false, false,
       "Lost with Ally against Foe1+Foe2 on Turtle Rock, 61m09s."},
      {"a team game spoiler-free", TwoOnTwo(0), false, true,
       "Filed: Me+Ally vs Foe1+Foe2 on Turtle Rock"},
  };
  for (const Case &c : cases) {
    std::vector<TLibraryGame> games = History();
    if (c.inHistory)
      games.push_back(c.game);
    EXPECT_EQ(NoticeText(c.game, games, c.spoilerFree), c.text) << c.what;
  }
}

TEST(NoticeText, TheSaversSideComesFirst) {
  TLibraryGame g = Duel("n", "Changer", "anXieTy", -1);
  g.Players = {{"anXieTy", 0, 1, 0}, {"Changer", 1, 2, 0}};
  EXPECT_EQ(NoticeText(g, {}, false),
            "Filed: Changer vs anXieTy on Concealed Hill");
}

} // namespace
