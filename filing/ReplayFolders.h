// Where the game leaves its replays: the folders Quorvel serves, found in one
// way for the program and for the inspection command.
//
// "ReplaysPath" may name several folders separated by ';'. When the settings
// file does not set it, Quorvel serves its value (the game's registry entry,
// else the built-in folder) and, beside it, the replay folders that the
// game's newer releases keep below the user's Documents folder:
//   Warcraft III\Replay                        releases 1.28 to 1.31
//   Warcraft III\BattleNet\<account>\Replays   from 1.32, one per account
#pragma once

#include <string>
#include <vector>

class TOptions;

// The entries of a "ReplaysPath" value: split at ';', blanks and tabs around
// each dropped, empty entries skipped, in the order written.
std::vector<std::string> SplitFolderList(const std::string &value);

// The game's replay folders that exist below the given Documents folders,
// one Documents folder after the other: "Warcraft III\Replay", then
// "Warcraft III\BattleNet\<account>\Replays" for each account folder in the
// order of their names. The BattleNet folder is listed once; nothing is
// created or changed. Empty when there is none.
std::vector<std::string>
GameReplayFolders(const std::vector<std::string> &documents);

// The folders to serve, in the order they are served: the entries of
// "ReplaysPath" when the settings file set it (existing or not); else its
// value followed by GameReplayFolders(documents). A folder appears once:
// of two equal paths, or two paths of one folder on disk, the first stays.
std::vector<std::string>
ServedFolders(const TOptions &options,
              const std::vector<std::string> &documents);

// The folders whose entries decide what GameReplayFolders finds: each
// Documents folder, its "Warcraft III" and that one's "BattleNet". While
// none of them changes, it finds the same folders, but for a "Replays"
// folder made in an account folder that was there before.
std::vector<std::string>
GameFolderParents(const std::vector<std::string> &documents);

// The entries of "ReplaysPath" that name no folder, when the settings file
// set it; else none.
std::vector<std::string> MissingListedFolders(const TOptions &options);
