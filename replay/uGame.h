// The whole game: a second, streaming pass over a replay's actions, apart
// from the header-first load that names replays (which never pays for it).
//
// Blocks are inflated one at a time and their actions read as they arrive;
// memory holds one block and the tallies, whatever size the file states.
// Nothing here throws or logs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "replay/uTReplay.h"

// One ability a hero learned, or the tome that retrained the hero.
struct TSkill {
  std::int32_t Time = 0; // ms of game time
  std::string Id;        // four-letter ability id, e.g. "AHbz"
  std::string Name;      // English name, or the id when not known
};

struct THero {
  std::string Id;         // four-letter object id, e.g. "Hpal"
  std::string Name;       // English name, or the id when not known
  std::int32_t Level = 0; // abilities learned since it was made or retrained
  // In the order learned, each press of a learn order (a press at the
  // highest level too); a retraining shows as the tome ("tret"), the
  // hero's new skills after it.
  std::vector<TSkill> Skills;
};

// One order to train, build, research or buy.
struct TBuildOrder {
  std::int32_t Time = 0; // ms of game time
  std::string Kind;      // "unit", "building", "upgrade" or "item"
  std::string Id;        // four-letter object id as the game writes it
  std::string Name;      // English name, or the id when not known
};

// What one player did. One per player of TReplay::Players that is not an
// observer, in the order of Players.
struct TPlayerGame {
  std::int32_t Index = 0;         // the player's index in TReplay::Players
  std::int32_t Id = 0;            // the player id, as TPlayer::Id
  std::int32_t Apm = 0;           // actions per minute of game time, rounded
  std::int32_t LeftAt = 0;        // ms of game time when the player left, else
                                  // the game time read
  std::string Result;             // "won", "lost", "draw", "left" or "unknown"
  std::int32_t RaceDetected = -1; // race code told from the first units,
                                  // buildings or heroes made; -1 when none
  std::vector<THero> Heroes;      // in the order first made
  std::vector<TBuildOrder> Build; // in game order, the first MaxBuild
  std::int32_t BuildOmitted = 0;  // build orders past MaxBuild, not kept
  // Actions that count for APM per exact minute of game time, minute 0
  // first, up to the player's last action or leave, whichever came later.
  std::vector<std::int32_t> ApmTimeline;
};

struct TChat {
  std::int32_t Time = 0; // ms of game time
  std::int32_t From = 0; // player id
  std::string To;        // "all", "allies", "observers" or "private"
  std::string Text;
};

struct TGame {
  // True when every block was read and the game data ended where it should.
  // A block of nothing but zeros ends the game data: blocks after it make
  // the file not whole, and are not read.
  bool Complete = false;
  // ms: the length the header states when the replay is whole (what
  // players and replay sites know as its length), else GameTime.
  std::int32_t Length = 0;
  std::int32_t GameTime = 0; // ms of game time read
  std::int32_t Saver = -1;   // player id of the saver (an observer's too),
                             // -1 when unknown
  std::int32_t Winner = -1;  // team number as TPlayer::Team, -1 when unknown
  // Which rule decided the winner: "won" (a leave record says so), "1on1"
  // (two players: the first the game ended for, else the first to leave
  // lost), "side" (a team game, or one against computers: the other side
  // all gone first); empty when none did.
  std::string WinnerRule;
  std::string GameId; // the same for every copy of one game
  std::vector<TPlayerGame> Players;
  std::vector<TChat> Chat;
  std::int32_t UnknownActions = 0; // command blocks cut short by an
                                   // action this reader does not know
};

// Reads the whole game of the replay at the path, whose header is already
// loaded into `replay` (LoadResult 0). False, with `game` holding what was
// read up to the damage and Complete false, when the file cannot be read
// to its end or is damaged; true otherwise.
bool ReadWholeGame(const std::string &fileName, const TReplay &replay,
                   TGame &game);
// The same from a replay's bytes already in memory.
bool ReadWholeGameFromMemory(const std::uint8_t *data, std::size_t size,
                             const TReplay &replay, TGame &game);

// The most build orders kept per player; a long game has a few hundred.
constexpr std::size_t MaxBuild = 3000;

// The most chat messages kept, and the longest text kept of one; the game
// itself never sends longer ones. More are read and dropped.
constexpr std::size_t MaxChat = 4096;
constexpr std::size_t MaxChatText = 255;
