// Linux: the registry is the user.reg of a Wine prefix that the test writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "GameRegistry.h"
#include "filework/uFileWork.h"
#include "support/TestSupport.h"

namespace {

std::string savedPrefix;
bool saved = false;

// A text as Wine writes it into user.reg: backslashes and quotes escaped.
std::string RegQuote(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"')
      out += '\\';
    out += c;
  }
  return out;
}

bool WritePrefix(const std::string &scratchDir, const std::string &body) {
  if (!saved) {
    const char *p = std::getenv("WINEPREFIX");
    savedPrefix = p ? p : "";
    saved = true;
  }
  const std::string prefix = scratchDir + "\\wineprefix";
  MakePathDirs(prefix + "\\");
  std::string native = prefix;
  for (char &c : native)
    if (c == '\\')
      c = '/';
  setenv("WINEPREFIX", native.c_str(), 1);
  return WriteBytes(prefix + "\\user.reg",
                    "WINE REGISTRY Version 2\n"
                    ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
                    "\n#arch=win32\n\n"
                    "[Software\\\\Wine] 1700000000\n#time=1d\n"
                    "\"Version\"=\"win10\"\n\n" +
                        body);
}

} // namespace

bool SetGameRegistry(GameRegistry state, const std::string &value,
                     const std::string &scratchDir) {
  std::string body;
  if (state != GameRegistry::Missing) {
    body = "[Software\\\\Blizzard Entertainment\\\\Warcraft III] 1700000000\n"
           "#time=1d\n\"Other\"=dword:00000001\n";
    if (state == GameRegistry::WithValue)
      body += "\"InstallPath\"=\"" + RegQuote(value) + "\"\n";
  }
  return WritePrefix(scratchDir, body);
}

void RestoreGameRegistry() {
  if (savedPrefix.empty())
    unsetenv("WINEPREFIX");
  else
    setenv("WINEPREFIX", savedPrefix.c_str(), 1);
}

TEST(WineRegistry, KeysAndValuesAreDecodedAsWineWritesThem) {
  const std::string dir = ScratchDir("registry_decoding");
  // Key names ignore case; non-ASCII characters are \x escapes of UTF-16
  // units; a value may be written as str(2).
  ASSERT_TRUE(WritePrefix(
      dir, "[software\\\\blizzard entertainment\\\\WARCRAFT III] 1\n"
           "\"installpath\"=\"C:\\\\\\x418\\x433\\x440\\x44b \\\"1\\\"\"\n"
           "[Software\\\\Other] 1\n\"Path\"=str(2):\"%HOME%\\\\x\"\n"));
  EXPECT_EQ(ReadRegString(platform::RegRoot::CurrentUser,
                          "Software\\Blizzard Entertainment\\Warcraft III",
                          "InstallPath"),
            "C:\\Игры \"1\"");
  EXPECT_EQ(
      ReadRegString(platform::RegRoot::CurrentUser, "Software\\Other", "Path"),
      "%HOME%\\x");
  RestoreGameRegistry();
}
