/*
 * Tests the options object: built-in defaults, key lookup, loading a settings file line by line
 * with the log records that produces, reloads, tracking which keys a file set, the replays folder
 * taken from the game's registry entry, and the example settings file. The fixture gives each test
 * a scratch folder and sends the log to a file there. NewRecords returns only the records added
 * since its previous call, so tests call it right after constructing options to drop whatever the
 * constructor logged. Tests that change the registry entry through SetGameRegistry call
 * RestoreGameRegistry at their end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "GameRegistry.h"
#include "filework/uFileWork.h"
#include "log/uLog.h"
#include "options/uOptions.h"
#include "replay/uTReplay.h"
#include "support/HeldFile.h"
#include "support/TestSupport.h"

namespace {

class OptionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TestScratchDir();
    ini = dir + "\\Quorvel.ini";
    log = dir + "\\Quorvel.log";
    // Sending the log to this test's own folder means NewRecords never sees another test's
    // records.
    SetLogFilePath(log);
  }
  // The example's LogLanguage = auto may have put the log in English.
  void TearDown() override {
    SetLogFilePath("");
    // Later tests expect Russian CP1251 records, so the language is put back here.
    SetLogLanguage("ru");
  }

  // Records written from now on.
  std::vector<std::string> NewRecords() {
    std::vector<std::string> all = LogRecords(log);
    // seen counts the records already returned; with 5 records and seen = 3, the last 2 come back
    // and seen becomes 5. This relies on the log only growing during a test.
    std::vector<std::string> fresh(all.begin() + static_cast<long>(seen),
                                   all.end());
    seen = all.size();
    return fresh;
  }
  std::string dir, ini, log;
  std::size_t seen = 0;
};

// Expected records start with a space, then the warning prefix; BadLine and UnknownKey build the
// two load warnings around a line number.
std::string Warning(const std::string &text) {
  return Cp1251(" Предупреждение: ") + text;
}
std::string BadLine(int n) {
  return Warning(Cp1251("Загрузка настроек. Строка №") + NumToStr(n) +
                 Cp1251(" не корректна"));
}
std::string UnknownKey(int n, const std::string &key) {
  return Warning(Cp1251("Загрузка настроек. Строка №") + NumToStr(n) +
                 Cp1251(": Параметр ") + key + Cp1251(" не найден"));
}

TEST_F(OptionsTest, Defaults) {
  TOptions o;
  NewRecords(); // whatever the registry said
  EXPECT_EQ(o.Get("LastReplay"), "LastReplay.w3g");
  EXPECT_EQ(o.Get("LastReplayNewName"), "Last Replay.w3g");
  EXPECT_EQ(o.Get("NewReplayName"), "Quorvel\\%df\\%players %map%e");
  EXPECT_EQ(o.Get("%TC"), "-vs-");
  EXPECT_EQ(o.Get("%PC"), "+");
  EXPECT_EQ(o.Get("%NC"), "x");
  EXPECT_EQ(o.Get("%PS"), "%PN [%PSR]");
  EXPECT_EQ(o.Get("%OE"), "");
  EXPECT_EQ(o.Get("%ONE"), "");
  EXPECT_EQ(NewRecords(), std::vector<std::string>{});
}

TEST_F(OptionsTest, KeysIgnoreTheCaseOfAsciiLettersOnly) {
  TOptions o;
  NewRecords();
  // These indexes fix the order of the options: ReplaysPath is 0, %TC is 4, %ONE is 9.
  EXPECT_EQ(o.IndexOf("replayspath"), 0);
  EXPECT_EQ(o.IndexOf("%tc"), 4);
  EXPECT_EQ(o.IndexOf("%one"), 9);
  EXPECT_EQ(o.IndexOf("Foo"), -1);
  EXPECT_EQ(o.IndexOf(""), -1);
  EXPECT_EQ(o.Get("replayspath"), o.Get("ReplaysPath"));
  EXPECT_EQ(o.Get("Foo"), "");
  // Setting an unknown key adds no key; it only logs an error, just as Get("Foo") above did.
  o.Set("Bar", "x");
  const std::vector<std::string> expected = {
      Cp1251(" Ошибка: TOptions: Не найдено поле Foo"),
      Cp1251(" Ошибка: TOptions: Не найдено поле Bar")};
  EXPECT_EQ(NewRecords(), expected);
  o.Set("%oe", "");
  EXPECT_EQ(o.Get("%OE"), "");
}

struct FileCase {
  const char *name;
  std::string content;
  std::vector<std::pair<std::string, std::string>> values; // after the load
  // Each expected record must also appear in the list that LoadFromFile returns, so both sizes are
  // compared.
  std::vector<std::string> records;
};

TEST_F(OptionsTest, SettingsFile) {
  const FileCase cases[] = {
      {"empty", "", {{"%PC", "+"}}, {}},
      {"blank and comments only",
       "\r\n   // note\r\n\t\r\n//\r\n",
       {{"%PC", "+"}},
       {}},
      {"comment cut and trimming",
       "ReplaysPath = D:\\R // my folder\r\n",
       {{"ReplaysPath", "D:\\R"}},
       {}},
      {"bad lines keep their numbers",
       "\r\n\r\n// c\r\n/\r\n=\r\nFoo = 1\r\n",
       {},
       {BadLine(4), UnknownKey(5, ""), UnknownKey(6, "Foo")}},
      {"key keeps the file's case in the record",
       "fOO=1\n",
       {},
       {UnknownKey(1, "fOO")}},
      {"empty value, case-insensitive key, '=' in the value",
       "LastReplay =\n%tc=a=b\n",
       {{"LastReplay", ""}, {"%TC", "a=b"}},
       {}},
      {"the later line wins",
       "%PC = +\n\n\n\n\n\n%PC = &\n",
       {{"%PC", "&"}},
       {}},
      {"LF only and a lone CR inside a line",
       "%TC = a\rb\n%NC = y",
       {{"%TC", "ab"}, {"%NC", "y"}},
       {}},
      {"Ctrl-Z at the start of a line ends the file",
       "%PC = 1\n\n\n\n\x1A%PC = 2\nFoo\n",
       {{"%PC", "1"}},
       {}},
      {"Ctrl-Z inside a line is an ordinary byte",
       "%PC = a\x1A b\n",
       {{"%PC", "a\x1A b"}},
       {}},
      {"a long line",
       "%OE = " + std::string(100000, 'o') + "\n",
       {{"%OE", std::string(100000, 'o')}},
       {}},
  };
  for (const FileCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets new options, because a load keeps values that earlier loads set.
    TOptions o;
    NewRecords();
    ASSERT_TRUE(WriteBytes(ini, c.content));
    // Every line skipped is told to the caller as well as logged.
    EXPECT_EQ(o.LoadFromFile(ini).size(), c.records.size());
    for (const auto &[key, value] : c.values)
      EXPECT_EQ(o.Get(key), value) << key;
    EXPECT_EQ(NewRecords(), c.records);
  }
}

TEST_F(OptionsTest, SkippedLinesAreToldInEnglish) {
  TOptions o;
  const std::vector<std::string> told = o.LoadFromText(
      "// mine\r\nReplayPath = D:\\R\r\nLastReplay\r\n\r\n= x\r\n");
  const std::vector<std::string> expected = {
      "line 2: unknown key \"ReplayPath\"",
      "line 3: not a \"key = value\" line: LastReplay",
      "line 5: unknown key \"\""};
  EXPECT_EQ(told, expected);
}

TEST_F(OptionsTest, MissingFileChangesNothingAndSaysNothing) {
  TOptions o;
  NewRecords();
  const auto before = o.Values;
  o.LoadFromFile(dir + "\\missing.ini");
  // A folder fails to load just as a missing file does, with no record.
  o.LoadFromFile(dir); // a folder
  EXPECT_EQ(o.Values, before);
  EXPECT_EQ(NewRecords(), std::vector<std::string>{});
}

TEST_F(OptionsTest, FileHeldOpenForWritingIsNotRead) {
  TOptions o;
  NewRecords();
  ASSERT_TRUE(WriteBytes(ini, "%PC = held\n"));
  {
    HeldFile writer(ini, true, false);
    ASSERT_TRUE(writer.Held());
    // While the file is held, the load reads nothing and %PC keeps its default "+".
    o.LoadFromFile(ini);
    EXPECT_EQ(o.Get("%PC"), "+");
  }
  o.LoadFromFile(ini);
  EXPECT_EQ(o.Get("%PC"), "held");
}

TEST_F(OptionsTest, ReloadKeepsValuesOfRemovedLines) {
  TOptions o;
  ASSERT_TRUE(WriteBytes(ini, "%PC = &\n%NC = y\n"));
  o.LoadFromFile(ini);
  ASSERT_TRUE(WriteBytes(ini, "%NC = z\n"));
  // A load does not reset the options to defaults first, so %PC keeps "&" after its line is gone.
  o.LoadFromFile(ini);
  EXPECT_EQ(o.Get("%PC"), "&");
  EXPECT_EQ(o.Get("%NC"), "z");
}

// Whether the file set an option, apart from its value: a default and a set
// value may be equal.
TEST_F(OptionsTest, KnowsWhichOptionsTheFileSet) {
  TOptions o;
  o.Set("LastReplay", "x.w3g"); // set in memory, not by a file
  // ReplaysPath is written with its current value, so the file sets it even though the value does
  // not change.
  ASSERT_TRUE(WriteBytes(ini, "replayspath = " + o.Get("ReplaysPath") +
                                  "\n%PC = &\nFoo = 1\n"));
  o.LoadFromFile(ini);
  ASSERT_TRUE(WriteBytes(ini, "%NC = z\n"));
  o.LoadFromFile(ini);
  EXPECT_TRUE(o.SetByFile("ReplaysPath"));
  EXPECT_TRUE(o.SetByFile("%pc")); // kept once the line is gone
  EXPECT_TRUE(o.SetByFile("%NC"));
  EXPECT_FALSE(o.SetByFile("LastReplay"));
  EXPECT_FALSE(o.SetByFile("%TC"));
  EXPECT_FALSE(o.SetByFile("Foo"));
}

// The game's registry entry, in three states.
TEST_F(OptionsTest, ReplaysPathFromTheGamesRegistryEntry) {
  const std::string install = "D:\\Games\\Warcraft III\\";
  ASSERT_TRUE(SetGameRegistry(GameRegistry::WithValue, install, dir));
  {
    TOptions o;
    // The install path already ends in a backslash and "\replay" is appended without trimming,
    // which gives a doubled backslash.
    EXPECT_EQ(o.Get("ReplaysPath"), "D:\\Games\\Warcraft III\\\\replay");
    EXPECT_EQ(NewRecords(), std::vector<std::string>{});
  }
  ASSERT_TRUE(SetGameRegistry(GameRegistry::WithoutValue, "", dir));
  {
    TOptions o;
    // With the value or the whole branch missing, the fixed default folder is used and one warning
    // names what was missing.
    EXPECT_EQ(o.Get("ReplaysPath"), "C:\\Program Files\\WarCraft III\\replay");
    EXPECT_EQ(NewRecords(), std::vector<std::string>{
                                Warning(Cp1251("Не найден ключ в реестре"))});
  }
  ASSERT_TRUE(SetGameRegistry(GameRegistry::Missing, "", dir));
  {
    TOptions o;
    EXPECT_EQ(o.Get("ReplaysPath"), "C:\\Program Files\\WarCraft III\\replay");
    EXPECT_EQ(NewRecords(), std::vector<std::string>{
                                Warning(Cp1251("Не найдена ветка в реестре"))});
  }
  RestoreGameRegistry();
}

// The example settings file shipped with the program: as it stands it sets
// nothing; with the "// " before each setting's line removed it sets every
// key once, to its default (here the one without the game's registry entry).
TEST_F(OptionsTest, TheExampleListsEveryKeyWithItsDefault) {
  const std::string text = ReadBytes(QUORVEL_EXAMPLE_INI);
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(IsValidUtf8(text));
  EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF"); // no byte-order mark

  ASSERT_TRUE(SetGameRegistry(GameRegistry::Missing, "", dir));
  const TOptions defaults;
  TOptions asItStands, uncommented;
  // Filling both objects with "changed" makes any line the loader applies visible; asItStands
  // still equals the untouched copy only if the example set nothing.
  for (TOptions *o : {&asItStands, &uncommented})
    for (std::string &value : o->Values)
      value = "changed";
  asItStands.LoadFromText(text);
  EXPECT_EQ(asItStands.Values, uncommented.Values);

  std::string settings;
  std::array<int, OptionCount> listed{};
  for (std::size_t pos = 0; pos < text.size();) {
    // find returns npos on the last line when it has no newline, and min turns that into the
    // text's end.
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    std::string key, value;
    // Only lines of the form "// key = value" with a known key count, so prose comments in the
    // example are skipped.
    if (line.compare(0, 3, "// ") == 0 &&
        SplitKeyValue(line.substr(3), key, value) &&
        defaults.IndexOf(key) >= 0) {
      ++listed[static_cast<std::size_t>(defaults.IndexOf(key))];
      settings += line.substr(3) + "\n";
    }
  }
  // Each of the OptionCount keys must appear exactly once.
  EXPECT_EQ(listed, (std::array<int, OptionCount>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                  1, 1, 1, 1}));
  uncommented.LoadFromText(settings);
  // The registry branch was made missing above, so the defaults here use the fallback ReplaysPath.
  EXPECT_EQ(uncommented.Values, defaults.Values);
  RestoreGameRegistry();
}

} // namespace
