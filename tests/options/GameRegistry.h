// Puts the game's registry entry in a given state for a test.
#pragma once

#include <string>

enum class GameRegistry { Missing, WithoutValue, WithValue };

// Sets HKEY_CURRENT_USER\Software\Blizzard Entertainment\Warcraft III to the
// state, with InstallPath = value for WithValue. On Linux the registry is a
// user.reg in a Wine prefix made for the test in scratchDir.
bool SetGameRegistry(GameRegistry state, const std::string &value,
                     const std::string &scratchDir);
// Puts back what the test changed.
void RestoreGameRegistry();
