// The word said after a game is filed, from its saver's side: the result,
// the opponent, the map, the length and the saver's record against that
// opponent, as the library knows them.
#pragma once

#include <string>
#include <vector>

#include "library/uLibrary.h"

// The text of the word on `game`, one of the library's `games` (each game
// once, `game` among them or not). The saver is "you":
//   "Won against Changer (Orc) on Concealed Hill, 23m05s. You are 4–2
//    against Changer."
// The record counts the one-on-one games between the two whose result is
// known, this one included; team games name allies and opponents and tell
// no record. When the saver played no side or the result is not known, and
// always when `spoilerFree`, only who played on which map:
//   "Filed: anXieTy vs Changer on Concealed Hill"
// Names are as the replay has them (UTF-8); the text is UTF-8.
std::string NoticeText(const TLibraryGame &game,
                       const std::vector<TLibraryGame> &games,
                       bool spoilerFree);
