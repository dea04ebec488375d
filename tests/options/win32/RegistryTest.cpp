/*
 * Puts the game's key under the current user into a chosen state for a test: absent, present
 * without a value, or holding an InstallPath string; RestoreGameRegistry removes it again.
 */
#include <windows.h>

#include "GameRegistry.h"

namespace {
const char *const GameKey = "Software\\Blizzard Entertainment\\Warcraft III";
}

bool SetGameRegistry(GameRegistry state, const std::string &value,
                     const std::string &) {
  // The old key is deleted first, so every state starts from nothing.
  RegDeleteKeyA(HKEY_CURRENT_USER, GameKey);
  if (state == GameRegistry::Missing)
    return true;
  HKEY key = nullptr;
  if (RegCreateKeyA(HKEY_CURRENT_USER, GameKey, &key) != ERROR_SUCCESS)
    return false;
  bool ok = true;
  // The stated size counts the terminating zero of the string.
  if (state == GameRegistry::WithValue)
    ok = RegSetValueExA(key, "InstallPath", 0, REG_SZ,
                        reinterpret_cast<const BYTE *>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

void RestoreGameRegistry() { RegDeleteKeyA(HKEY_CURRENT_USER, GameKey); }
