// Grouping players into teams and observers.
#include <gtest/gtest.h>

#include <vector>

#include "replay/uTReplay.h"

namespace {

using Groups = std::vector<std::vector<std::int32_t>>;

// Player i gets Id i + 1 and name "P" + (i + 1), in list order; the groups compared below hold the
// 0-based player indexes.
TReplay WithTeams(const std::vector<std::int32_t> &teams,
                  std::int32_t slotCount) {
  TReplay r;
  for (const std::int32_t team : teams) {
    // There is no bound check: the list must fit in Players, and the test with MaxPlayers entries
    // fills it exactly.
    TPlayer &p = r.Players[static_cast<std::size_t>(r.PlayerCount)];
    p.Id = r.PlayerCount + 1;
    p.Name = "P" + std::to_string(r.PlayerCount + 1);
    p.Team = team;
    ++r.PlayerCount;
  }
  r.SlotCount = slotCount;
  r.GroupTeams();
  return r;
}

// Members has fixed room; only the first Count entries belong to the team.
std::vector<std::int32_t> MembersOf(const TTeam &team) {
  return std::vector<std::int32_t>(team.Members.begin(),
                                   team.Members.begin() + team.Count);
}

TEST(GroupTeams, ByFirstAppearanceWithObserversApart) {
  struct Case {
    std::vector<std::int32_t> Teams;
    std::int32_t SlotCount;
    Groups Expected;
    std::vector<std::int32_t> Observers;
  };
  // Teams are ordered by first appearance, not by number: {1, 0, 1, 3} gives team 1 (0, 2), then 0
  // (1), then 3 (3). A slot count of 0 counts as up to 12, so team 12 watches.
  const Case cases[] = {
      {{}, 12, {}, {}},
      {{1, 0, 1, 3}, 12, {{0, 2}, {1}, {3}}, {}},
      {{2, 12, 2, 12}, 12, {{0, 2}}, {1, 3}},
      {{12, 12, 12}, 4, {}, {0, 1, 2}},
      {{0, 5, 0}, 12, {{0, 2}, {1}}, {}},
      {{0, 1, 2, 3, 4, 5}, 12, {{0}, {1}, {2}, {3}, {4}, {5}}, {}},
      // Team 24 always watches; team 12 only in tables of up to 12 slots.
      {{24, 0, 24, 3}, 12, {{1}, {3}}, {0, 2}},
      {{12, 1, 24, 12}, 24, {{0, 3}, {1}}, {2}},
      {{12, 1}, 0, {{1}}, {0}},
  };
  for (const Case &c : cases) {
    const TReplay r = WithTeams(c.Teams, c.SlotCount);
    Groups got;
    for (std::int32_t t = 0; t < r.TeamCount; ++t)
      got.push_back(MembersOf(r.Teams[static_cast<std::size_t>(t)]));
    EXPECT_EQ(got, c.Expected) << ::testing::PrintToString(c.Teams);
    EXPECT_EQ(MembersOf(r.Observers), c.Observers)
        << ::testing::PrintToString(c.Teams);
  }
}

TEST(GroupTeams, TwentyFourPlayersInTeamsOfTheirOwn) {
  std::vector<std::int32_t> teams;
  for (std::int32_t t = 0; t < MaxPlayers; ++t)
    teams.push_back(t);
  const TReplay r = WithTeams(teams, 24);
  EXPECT_EQ(r.TeamCount, 24);
  EXPECT_EQ(r.Teams[23].Count, 1);
  EXPECT_EQ(r.Member(r.Teams[23], 0).Name, "P24");
}

// A second grouping leaves the counts of a single grouping, so each call starts again from zero.
TEST(GroupTeams, RunsAgainFromScratch) {
  TReplay r = WithTeams({1, 2, 24}, 24);
  r.GroupTeams();
  EXPECT_EQ(r.TeamCount, 2);
  EXPECT_EQ(r.Teams[0].Count, 1);
  EXPECT_EQ(r.Observers.Count, 1);
}

// Observer numbers start at 1: 1 is P2 and 2 is P4. For 0, 3 and -1 the call returns false and
// leaves p as it was.
TEST(GetObserver, CopiesTheObserverWithinRange) {
  const TReplay r = WithTeams({1, 24, 2, 24}, 24);
  TPlayer p;
  ASSERT_TRUE(r.GetObserver(2, p));
  EXPECT_EQ(p.Name, "P4");
  EXPECT_EQ(p.Id, 4);
  ASSERT_TRUE(r.GetObserver(1, p));
  EXPECT_EQ(p.Name, "P2");

  p.Name = "untouched";
  EXPECT_FALSE(r.GetObserver(0, p));
  EXPECT_FALSE(r.GetObserver(3, p));
  EXPECT_FALSE(r.GetObserver(-1, p));
  EXPECT_EQ(p.Name, "untouched");
}

} // namespace
