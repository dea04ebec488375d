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

// One turn of the loop: the look for new replay folders when it is due, and
// one look in the served folders while AutoSave is on. RunQuorvel calls it
// after each event; a front end calls it too while one of its windows or
// menus runs a loop of its own (every 50 ms), so filing never waits for the
// player to close them. A call made inside another call does nothing.
void LoopStep();

// The About text shown by the front end.
std::string AboutText();

// The library folders whose pages the About box names: that of each served
// folder that exists, each once, in the order of the served folders.
std::vector<std::string> LibraryFolders();
// The library folder "Open replay library" opens: that of the served folder
// where this process filed its last game, else the first of
// LibraryFolders; empty text when there is none.
std::string LibraryFolderToOpen();
// The page of the library folder, built first when it is not there (the
// folder made when missing); empty text, and an error record, when it
// cannot be written.
std::string ReadyLibraryPage(const std::string &libraryFolder);

// A page that opens the game's view in the library page of the folder
// (index.html#game=<id>): a small page beside it that goes there at once,
// since a page opened as a file, or through Wine's browser launcher, loses
// what follows its '#'. The library page is made first when missing; the
// plain page when the id is empty or the small page cannot be written;
// empty text when the library page cannot be written.
std::string GamePage(const std::string &libraryFolder,
                     const std::string &gameId);

// A word on a game just filed (setting "Notify", not "0"), which a click
// may turn into the game's view in the library page.
struct TNotice {
  std::string Text;          // UTF-8, as library/uNotice.h makes it
  std::string LibraryFolder; // whose page shows the game
  std::string GameId;        // the game's id on that page; may be empty
};

// What each front end provides (app/win32, app/posix).
// Shows the word from the tray icon (a balloon), or through the desktop's
// notification service on Linux; a word that cannot be shown is logged.
void ShowNotice(const TNotice &notice);
// A second copy, started while one runs, tells the running one, which says
// "Quorvel is already running" to the player.
void TellRunningCopy();
// Creates the user interface (the tray icon on Windows).
void RegisterTrayWindow();
// Handles at most one pending user-interface event, without waiting.
void HandleOneEvent();
