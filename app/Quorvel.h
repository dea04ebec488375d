// The program: start-up, the polling loop, shutdown, and the save cycle that
// files each new replay.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "filing/uFiling.h"

// Saving runs while AutoSave is on; the loop ends once Terminated is set.
extern volatile bool AutoSave;
extern volatile bool Terminated;

// One look for the game's new replay in one served replay folder: when it is
// there and free, it is moved aside and a whole copy is filed under its
// expanded, unique name below that folder ("ReplaysPath" and "%rp" of this
// save). A replay that cannot be filed is kept where the next game
// cannot overwrite it, and an error record says where. One that cannot be
// moved is filed where it lies, once. The replay at the moved name is
// replaced only once a copy of its bytes is on disk. Done under the lock of
// the output folder. True when the game's file is there and was left for a
// later look (the game still writes it, or another process holds the lock).
bool SaveLastReplay(const std::string &folder);

// Called by the save cycle with the folder once it has read the game's
// replay for its name (the whole game, when the template asks for it),
// before it takes the folder's lock; empty in the program. For tests.
extern std::function<void(const std::string &)> ReplayReadForName;

// Completes a save in the folder that the program did not live to finish:
// removes its temporary copy (when the marker names one below the folder)
// and files the moved-aside replay unless a copy of its bytes is filed. A
// marker cut short or unreadable costs no replay. Does nothing when no save
// was cut short.
void FinishInterruptedSave(const std::string &folder);

// Finds the served replay folders anew from the options as they stand
// (start-up, reload): the Documents folders are asked of the system again.
// Writes a warning for each folder the settings file names that does not
// exist, and an information record naming the served folders the first time
// and whenever they change. Needs the store Options.
void FindReplayFolders();
// The served folders, in the order the loop serves them.
const std::vector<std::string> &ServedReplayFolders();
// The menu's reload command: reads Quorvel.ini again, then finds the folders.
void ReloadSettings();

// Start-up, the loop and shutdown; returns the exit code. A second copy
// started while one runs ends at once with 0. Each iteration of the loop
// runs one save cycle per served folder (of more than a few, a few in turn);
// the game's replay folders are looked for again when the folders they are
// found in change, and every minute.
int RunQuorvel();

// The About text shown by the front end.
std::string AboutText();

// What each front end provides (app/win32, app/posix).
// Creates the user interface (the tray icon on Windows).
void RegisterTrayWindow();
// Handles at most one pending user-interface event, without waiting.
void HandleOneEvent();
