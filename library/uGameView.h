// Each game's own view on the library page: build orders, APM over time,
// heroes with their skills and the chat. The table's data (library-data.js)
// stays small; what a game's view adds lives in a few hundred script files
// in one folder beside the page, each game in the file of its key's shard,
// which the page loads when the view opens (a <script> the page's policy
// allows: no request of any other kind).
//
// A shard file is
//   // Quorvel <hash of the rest>
//   quorvelGame("<key>", <view>, [<chat>], <messages not kept>);
// one line per game,
// where <view> is what GameViewJson made when the replay was read. Only the
// shards whose text changed are written, each whole under a temporary name
// and renamed. Nothing here throws or logs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "replay/uGame.h"
#include "replay/uTReplay.h"

// The folder of the shard files, beside index.html.
constexpr const char *GameViewFolder = "library-games";
constexpr unsigned GameViewShards = 256;

// The most skills of one hero a view keeps (the build orders are bounded
// by the reader, MaxBuild); a hero learns ten at most unless retrained.
constexpr std::size_t MaxViewSkills = 200;

// What a game's view shows beyond the table, as a JSON object made to sit
// in a page's script (every text escaped by AppendJsonString for a script):
//   {"p": [player...], "k": [[id, name, kind]...]}
//   player: {"i": player id, "b": [second, index into "k", ...],
//            "bx": orders not kept (TPlayerGame::BuildOmitted), "a": [actions
//            per minute of game time], "h": [[hero id, hero name, [second,
//            skill id, skill name, ...]]]}
//   kind: 0 unit, 1 building, 2 upgrade, 3 item
// One player per player of the game that is not an observer, in the order
// of TGame::Players.
std::string GameViewJson(const TGame &game);

// True when the text is a view as GameViewJson writes them: one JSON object
// of strings (escaped as for a script, so holding no '<' or line end) and
// numbers only, closed where it ends. What a damaged record might hold
// instead is read again, never written into a page's script.
bool IsGameViewJson(const std::string &text);

// The key a game's view is found by: its game id, else (no id read) a hash
// of the copy's path, so that a key never shows a file's name.
std::string GameViewKey(const std::string &gameId, const std::string &relPath);

// The shard, below GameViewShards, of the key.
unsigned GameViewShard(const std::string &key);

// Appends one chat message to the chat of a view: seconds of game time,
// the sender's name, whom to (0 all, 1 allies, 2 observers, 3 private),
// the text.
void AppendViewChat(std::string &chat, std::int32_t timeMs,
                    const std::string &from, std::int32_t to,
                    const std::string &text);

struct TGameView {
  std::string Key;
  std::string View;          // GameViewJson's text; empty when not read
  std::string Chat;          // AppendViewChat's text
  std::int32_t ChatLeft = 0; // messages beyond those in Chat, not kept
};

// Writes the shard files of the views into folder/GameViewFolder: the
// shards whose text changed, and removes shard files no game is in any
// more. False when a shard could not be written.
bool WriteGameViews(const std::string &folder,
                    const std::vector<TGameView> &views);

// The folders from the game's replay folder (the nearest folder above named
// "Replays" or "Replay", whatever the case of its letters) down to
// `folder`, that one included, as the game's own replay browser leads to
// them; empty when `folder` lies below no such folder.
std::vector<std::string> FoldersFromReplays(const std::string &folder);
