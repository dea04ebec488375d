// Linux: the registry is the user.reg of a Wine prefix that the test writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "GameRegistry.h"
#include "filework/uFileWork.h"
#include "options/uOptions.h"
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

namespace {

// UTF-16 units as Wine writes them after "hex(N):": little-endian bytes
// separated by commas, a line continued after a backslash every few bytes.
std::string WineHex(const std::u16string &units) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  int onLine = 0;
  for (char16_t unit : units) {
    const unsigned u = unit;
    for (unsigned byte : {u & 0xFFu, u >> 8u}) {
      if (!out.empty())
        out += ',';
      if (onLine == 24) {
        out += "\\\n  ";
        onLine = 0;
      }
      out += digits[byte >> 4];
      out += digits[byte & 15];
      ++onLine;
    }
  }
  return out;
}

} // namespace

TEST(WineRegistry, TextValuesWrittenAsHexAreDecodedFromUtf16) {
  struct Case {
    const char *name;
    std::string data; // as written after '='
    std::string expected;
  };
  const Case cases[] = {
      // Wine writes a string without a terminator as hex(1) or hex(2).
      {"StringBeyondAscii", "hex(1):" + WineHex(u"D:\\Игры\\\U0001F3AE"),
       "D:\\Игры\\\U0001F3AE"},
      {"LoneSurrogate", "hex(1):" + WineHex(u"a\xD800z"), "a\uFFFDz"},
      // A multi-string gives its first string.
      {"MultiString",
       "hex(7):" + WineHex(std::u16string(u"first\0second\0\0", 15)), "first"},
      {"MultiStringQuoted", "str(7):\"first\\0second\\0\"", "first"},
      // Binary data stays bytes, up to the first zero.
      {"Binary", "hex:41,42,00,43", "AB"},
      {"Number", "dword:00000041", "A"},
  };
  std::string body = "[Software\\\\Hex] 1\n";
  for (const Case &c : cases)
    body += std::string("\"") + c.name + "\"=" + c.data + "\n";
  // A value after the continued ones is still found.
  body += "\"After\"=\"x\"\n";
  ASSERT_TRUE(WritePrefix(ScratchDir("registry_hex"), body));
  for (const Case &c : cases)
    EXPECT_EQ(
        ReadRegString(platform::RegRoot::CurrentUser, "Software\\Hex", c.name),
        c.expected)
        << c.name;
  EXPECT_EQ(
      ReadRegString(platform::RegRoot::CurrentUser, "Software\\Hex", "After"),
      "x");
  RestoreGameRegistry();
}

// The game's install folder as Wine writes it when the game stored it
// without a terminator: three lines of UTF-16.
TEST(WineRegistry, InstallPathWrittenAsHexGivesTheReplayFolder) {
  ASSERT_TRUE(WritePrefix(
      ScratchDir("registry_install_hex"),
      "[Software\\\\Blizzard Entertainment\\\\Warcraft III] 1700000000\n"
      "\"InstallPath\"=hex(2):" +
          WineHex(u"C:\\Program Files\\Warcraft III") + "\n"));
  EXPECT_EQ(TOptions().Get("ReplaysPath"),
            "C:\\Program Files\\Warcraft III\\replay");
  RestoreGameRegistry();
}
