/*
 * Builds the one-line notice for a filed game, told from the side of the player who saved it.
 * NoticeText finds the saver among the players by name. It falls back to the plain "Filed:"
 * listing from PlainText when there is no such player, no known result or no opponent, or in
 * spoiler-free mode. Otherwise it writes the result, allies, opponents, map and length. For a game
 * of exactly two players it also scans the library's games for the same pair on opposite sides and
 * appends the win–loss record. The helpers at file scope only read the game and share no state.
 */
#include "library/uNotice.h"

#include <cstdint>

namespace {

const char *RaceName(std::int32_t race) {
  static const char *const names[] = {"Random", "Human", "Orc", "Undead",
                                      "Night Elf"};
  // Race codes 0 to 4 index the table; any other code, negative ones included, shows as "?".
  return race >= 0 && race < 5 ? names[race] : "?";
}

std::string LengthText(std::int32_t ms) {
  // Whole seconds only: 1385000 ms gives 1385 s, that is 23 minutes and s = 5, padded to "23m05s";
  // the part below a second is dropped.
  const std::int32_t seconds = ms / 1000;
  const std::int32_t s = seconds % 60;
  return std::to_string(seconds / 60) + "m" + (s < 10 ? "0" : "") +
         std::to_string(s) + "s";
}

// The first player with the name is returned; nullptr when none has it.
const TLibraryPlayer *Named(const TLibraryGame &game, const std::string &name) {
  for (const TLibraryPlayer &p : game.Players)
    if (p.Name == name)
      return &p;
  return nullptr;
}

// The names of the team's players but `skip`, joined by '+'; with
// `others`, those of every other team.
std::string Names(const TLibraryGame &game, std::int32_t team, bool others,
                  const std::string &skip = std::string()) {
  std::string text;
  // With others false the test keeps the team's members, with others true everyone else; e.g. for
  // team 1 with A on team 1 and B, C on team 0, others gives "B+C".
  for (const TLibraryPlayer &p : game.Players)
    if ((p.Team == team) != others && p.Name != skip)
      text += (text.empty() ? "" : "+") + p.Name;
  return text;
}

// 'W', 'L', 'D' for the player in the game, or 0 when not known.
char ResultOf(const TLibraryGame &game, const TLibraryPlayer &player) {
  // A known winning team decides for every player by side; only without one does the player's own
  // Result count, where 3 gives 'D' and any other value 0.
  if (game.Winner >= 0)
    return player.Team == game.Winner ? 'W' : 'L';
  return player.Result == 3 ? 'D' : 0;
}

// "Filed: A vs B+C on Map", the saver's side first when the saver played.
std::string PlainText(const TLibraryGame &game, const TLibraryPlayer *me) {
  std::string sides;
  std::vector<std::int32_t> teams;
  // Sides appear in order of first appearance, the saver's team pushed first: with A on team 1, B
  // and C on team 0 and B saving, the text is "Filed: B+C vs A on Map".
  if (me)
    teams.push_back(me->Team);
  for (const TLibraryPlayer &p : game.Players) {
    bool seen = false;
    for (const std::int32_t t : teams)
      seen = seen || t == p.Team;
    if (!seen)
      teams.push_back(p.Team);
  }
  for (const std::int32_t t : teams)
    sides += (sides.empty() ? "" : " vs ") + Names(game, t, false);
  return "Filed: " + sides + " on " + game.Map;
}

} // namespace

std::string NoticeText(const TLibraryGame &game,
                       const std::vector<TLibraryGame> &games,
                       bool spoilerFree) {
  const TLibraryPlayer *me =
      game.Saver.empty() ? nullptr : Named(game, game.Saver);
  const char result = me ? ResultOf(game, *me) : 0;
  // Each of these cases gives the plain line, so no result word is written for a hidden or unknown
  // outcome.
  if (spoilerFree || !me || !result)
    return PlainText(game, me);

  std::vector<const TLibraryPlayer *> opponents;
  for (const TLibraryPlayer &p : game.Players)
    if (p.Team != me->Team)
      opponents.push_back(&p);
  // A saver with nobody on another team has no one to be against, so the plain line is used.
  if (opponents.empty())
    return PlainText(game, me);
  std::string text = result == 'W' ? "Won" : result == 'L' ? "Lost" : "Draw";
  const std::string allies = Names(game, me->Team, false, me->Name);
  if (!allies.empty())
    text += " with " + allies;
  text += " against ";
  // A lone opponent is shown with a race; several, from any number of other teams, are joined by
  // '+' without races.
  if (opponents.size() == 1)
    text += opponents[0]->Name + " (" + RaceName(opponents[0]->Race) + ")";
  else
    text += Names(game, me->Team, true);
  text += " on " + game.Map + ", " + LengthText(game.Length) + ".";
  if (game.Players.size() != 2)
    return text;

  // The one-on-one games between the two, this one whether the library
  // holds it yet or not.
  const std::string &rival = opponents[0]->Name;
  int won = 0, lost = 0, drawn = 0;
  bool counted = false;
  for (const TLibraryGame &g : games) {
    const TLibraryPlayer *a = Named(g, me->Name);
    const TLibraryPlayer *b = Named(g, rival);
    // Only games of exactly two players count where both names are present on different teams,
    // whatever the order of the players.
    if (g.Players.size() != 2 || !a || !b || a->Team == b->Team)
      continue;
    // Marks that this game is already in the library, found by a non-empty GameId; an empty GameId
    // never matches, so the game is then added below.
    counted = counted || (!game.GameId.empty() && g.GameId == game.GameId);
    const char r = ResultOf(g, *a);
    won += r == 'W';
    lost += r == 'L';
    drawn += r == 'D';
  }
  // E.g. the library holds two wins and one loss but not this game, and this game is a loss: the
  // text ends "You are 2–2 against" the rival.
  if (!counted) {
    won += result == 'W';
    lost += result == 'L';
    drawn += result == 'D';
  }
  text += " You are " + std::to_string(won) + "\u2013" + std::to_string(lost);
  if (drawn > 0)
    text +=
        " (" + std::to_string(drawn) + (drawn == 1 ? " draw" : " draws") + ")";
  return text + " against " + rival + ".";
}
