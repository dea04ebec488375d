/*
 * Covers the log's behaviour: time stamps in the Russian form (day and month unpadded) and the
 * English form (ISO dates), the choice of language from a setting or the interface locale, and
 * records written as stamp, level prefix, text and CRLF in Cp1251. Also covered are the settings
 * file choosing the language of its own warnings, records dropped when the log cannot be written,
 * and the exit codes of a fatal record. The language and log path are process-wide state. Tests
 * that change the language set "ru" again, and the fixture clears the path, so the tests after
 * them see the defaults.
 */
#include <gtest/gtest.h>

#include <regex>

#include "filework/uFileWork.h"
#include "log/uLog.h"
#include "options/uOptions.h"
#include "support/TestSupport.h"

namespace {

struct StampCase {
  LogLanguage language;
  platform::LocalTime time;
  const char *text;
};

// In Russian, day and month are unpadded and the time is padded to two digits. In English, every
// field is padded.
TEST(LogTimestamp, TimesWithTwoDigitsInEitherLanguage) {
  const StampCase cases[] = {
      {LogLanguage::Russian, {2005, 2, 1, 9, 5, 3}, "1.2.2005 09:05:03"},
      {LogLanguage::Russian, {2004, 3, 7, 0, 0, 0}, "7.3.2004 00:00:00"},
      {LogLanguage::Russian, {2004, 12, 31, 23, 59, 59}, "31.12.2004 23:59:59"},
      {LogLanguage::English, {2005, 2, 1, 9, 5, 3}, "2005-02-01 09:05:03"},
      {LogLanguage::English, {2004, 12, 31, 23, 59, 59}, "2004-12-31 23:59:59"},
  };
  for (const StampCase &c : cases) {
    SetLogLanguage(c.language == LogLanguage::Russian ? "ru" : "en");
    EXPECT_EQ(FormatTimestamp(c.time), c.text);
  }
  // The language is global, and later tests expect Russian records.
  SetLogLanguage("ru");
}

TEST(LogTimestamp, IsTheClockNow) {
  // The stamp is read between two clock readings, so it must equal one of them unless the second
  // changes twice in between. It also must match the Russian form, the language left set.
  const std::string before = FormatTimestamp(platform::GetLocalTime());
  const std::string stamp = LogTimestamp();
  const std::string after = FormatTimestamp(platform::GetLocalTime());
  EXPECT_TRUE(stamp == before || stamp == after) << stamp;
  EXPECT_TRUE(std::regex_match(
      stamp, std::regex(R"(\d{1,2}\.\d{1,2}\.\d{4} \d{2}:\d{2}:\d{2})")));
}

struct LanguageCase {
  const char *setting;
  const char *interfaceLanguage;
  bool known;
  LogLanguage language;
};

// With "auto", the interface language is Russian only when it is "ru" alone or "ru" followed by
// "_", in any case; "rue" is another language. An explicit "ru" or "en", in any case, wins over
// the interface. Any other setting, even with a trailing blank, makes the call return false, and
// the chosen value is then not checked.
TEST(LogLanguageChoice, TheSettingElseTheInterfaceLanguage) {
  const LanguageCase cases[] = {
      {"auto", "ru", true, LogLanguage::Russian}, // Windows
      {"auto", "ru_RU.UTF-8", true, LogLanguage::Russian},
      {"auto", "ru_UA", true, LogLanguage::Russian},
      {"AUTO", "RU", true, LogLanguage::Russian},
      {"auto", "en", true, LogLanguage::English},
      {"auto", "en_US.UTF-8", true, LogLanguage::English},
      {"auto", "de_DE", true, LogLanguage::English},
      {"auto", "C", true, LogLanguage::English},
      {"auto", "", true, LogLanguage::English},
      {"auto", "rue", true, LogLanguage::English}, // another language
      {"ru", "en_US.UTF-8", true, LogLanguage::Russian},
      {"Ru", "", true, LogLanguage::Russian},
      {"en", "ru_RU.UTF-8", true, LogLanguage::English},
      {"EN", "ru", true, LogLanguage::English},
      {"", "ru", false, LogLanguage::English},
      {"russian", "ru", false, LogLanguage::English},
      {"en ", "ru", false, LogLanguage::English},
  };
  for (const LanguageCase &c : cases) {
    LogLanguage chosen = LogLanguage::English;
    EXPECT_EQ(ChooseLogLanguage(c.setting, c.interfaceLanguage, chosen),
              c.known)
        << c.setting << " / " << c.interfaceLanguage;
    if (!c.known)
      continue;
    EXPECT_EQ(chosen, c.language) << c.setting << " / " << c.interfaceLanguage;
  }
}

class WriteLogTest : public ::testing::Test {
protected:
  // Each test logs to a fresh file in its own scratch folder; TearDown clears the path again.
  void SetUp() override {
    dir = TestScratchDir();
    path = dir + "\\Quorvel.log";
    SetLogFilePath(path);
  }
  void TearDown() override { SetLogFilePath(""); }
  std::string dir, path;
};

// Records are compared without their stamps. Level 7 is written with the error prefix. An empty
// text still keeps the blank after the colon, as the last four bytes show.
TEST_F(WriteLogTest, FirstRecordCreatesTheFileAndLaterOnesAreAppended) {
  WriteLog("first", LogWarning);
  WriteLog(Cp1251("Не найдено поле Foo"), LogError);
  WriteLog("", LogError);
  WriteLog("note", LogInfo);
  WriteLog("odd", 7); // an unknown level counts as an error
  WriteLog("", LogError);
  const std::vector<std::string> expected = {
      Cp1251(" Предупреждение: first"),
      Cp1251(" Ошибка: Не найдено поле Foo"),
      Cp1251(" Ошибка: "),
      Cp1251(" Информация: note"),
      Cp1251(" Ошибка: odd"),
      Cp1251(" Ошибка: ")};
  EXPECT_EQ(LogRecords(path), expected);
  const std::string bytes = ReadBytes(path);
  EXPECT_EQ(bytes.substr(bytes.size() - 4), ": \r\n"); // empty text, blank kept
}

TEST_F(WriteLogTest, RecordIsStampPrefixTextCrLf) {
  // A newline inside the text is written as it stands, and only the record's end is CRLF.
  // Everything before the level prefix must be the stamp alone.
  WriteLog("abc\ndef", LogWarning);
  const std::string bytes = ReadBytes(path);
  const std::string tail = Cp1251(" Предупреждение: ") + "abc\ndef\r\n";
  ASSERT_GT(bytes.size(), tail.size());
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
  EXPECT_TRUE(std::regex_match(
      bytes.substr(0, bytes.size() - tail.size()),
      std::regex(R"(\d{1,2}\.\d{1,2}\.\d{4} \d{2}:\d{2}:\d{2})")));
}

// The same records in either language, the settings file choosing.
TEST_F(WriteLogTest, TheSettingsFileChoosesTheLanguageOfItsOwnRecords) {
  struct Case {
    const char *file;
    const char *stamp; // pattern of the time stamp
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {"Bad line\r\nLogLanguage = en\r\nFoo = 1\r\n",
       R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})",
       {" Warning: Loading the settings: line 1 is not \"key = value\"",
        " Warning: Loading the settings: line 3: the option Foo is unknown"}},
      {"Bad line\r\nLogLanguage = ru\r\nFoo = 1\r\n",
       R"(\d{1,2}\.\d{1,2}\.\d{4} \d{2}:\d{2}:\d{2})",
       {Cp1251(" Предупреждение: Загрузка настроек. Строка №1 не корректна"),
        Cp1251(" Предупреждение: Загрузка настроек. Строка №3: Параметр Foo "
               "не найден")}},
      // An unknown value changes nothing and is told in the language before.
      {"LogLanguage = fr\r\n",
       R"(\d{1,2}\.\d{1,2}\.\d{4} \d{2}:\d{2}:\d{2})",
       {Cp1251(" Предупреждение: Загрузка настроек. Значение LogLanguage fr "
               "не известно (auto, en или ru)")}},
  };
  for (const Case &c : cases) {
    SetLogLanguage("ru");
    platform::RemoveFile(path);
    TOptions options;
    platform::RemoveFile(path); // the registry's warnings of the defaults
    options.LoadFromText(c.file);
    EXPECT_EQ(LogRecords(path), c.records) << c.file;
    const std::string bytes = ReadBytes(path);
    // The stamp at the start of the file must follow the language the file chose.
    EXPECT_TRUE(
        std::regex_search(bytes, std::regex(std::string("^") + c.stamp + " ")))
        << bytes;
  }
  SetLogLanguage("ru");
}

TEST_F(WriteLogTest, UnwritableLogDropsTheRecordAndReturns) {
  // The missing folder is not created, and WriteLog returns without a record.
  SetLogFilePath(dir + "\\missing folder\\Quorvel.log");
  WriteLog("lost", LogWarning);
  WriteLog("lost", LogError);
  EXPECT_FALSE(platform::PathExists(dir + "\\missing folder\\Quorvel.log"));
}

TEST_F(WriteLogTest, FatalWritesTheRecordThenEndsWithCode1) {
  // EXPECT_EXIT runs the call in a child process; the record must reach the file before the exit
  // with code 1.
  EXPECT_EXIT(WriteLog("the end", LogFatal), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(LogRecords(path),
            std::vector<std::string>{Cp1251(" Фатальная ошибка: the end")});
}

TEST_F(WriteLogTest, FatalThatCannotBeWrittenEndsWithCode2) {
  SetLogFilePath(dir + "\\missing folder\\Quorvel.log");
  // When even the fatal record cannot be written, the exit code is 2.
  EXPECT_EXIT(WriteLog("the end", LogFatal), ::testing::ExitedWithCode(2), "");
}

} // namespace
