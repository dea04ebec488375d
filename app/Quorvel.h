// The program: start-up, the polling loop, shutdown, and the save cycle that
// files each new replay.
#pragma once

#include <string>

// Saving runs while AutoSave is on; the loop ends once Terminated is set.
extern volatile bool AutoSave;
extern volatile bool Terminated;

// One look for the game's new replay: when it is there and free, it is moved
// aside and a copy is filed under its expanded, unique name. A replay that
// cannot be filed is kept where the next game cannot overwrite it, and an
// error record says where.
void SaveLastReplay();

// The path itself when nothing exists there, else the first of path with
// "_1", "_2", ... before the extension of its last component that names
// nothing.
std::string UniqueFileName(const std::string &path);

// Start-up, the loop and shutdown; returns the exit code.
int RunQuorvel();

// The About text shown by the front end.
std::string AboutText();

// What each front end provides (app/win32, app/posix).
// Creates the user interface (the tray icon on Windows).
void RegisterTrayWindow();
// Handles at most one pending user-interface event, without waiting.
void HandleOneEvent();
