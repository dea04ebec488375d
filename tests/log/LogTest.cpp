#include <gtest/gtest.h>

#include <regex>

#include "filework/uFileWork.h"
#include "log/uLog.h"
#include "support/TestSupport.h"

namespace {

struct StampCase {
  platform::LocalTime time;
  const char *text;
};

TEST(LogTimestamp, NumbersWithoutLeadingZeros) {
  const StampCase cases[] = {
      {{2005, 2, 1, 9, 5, 3}, "1.2.2005 9:5:3"},
      {{2004, 3, 7, 0, 0, 0}, "7.3.2004 0:0:0"},
      {{2004, 12, 31, 23, 59, 59}, "31.12.2004 23:59:59"},
  };
  for (const StampCase &c : cases)
    EXPECT_EQ(FormatTimestamp(c.time), c.text);
}

TEST(LogTimestamp, IsTheClockNow) {
  const std::string before = FormatTimestamp(platform::GetLocalTime());
  const std::string stamp = LogTimestamp();
  const std::string after = FormatTimestamp(platform::GetLocalTime());
  EXPECT_TRUE(stamp == before || stamp == after) << stamp;
  EXPECT_TRUE(std::regex_match(
      stamp, std::regex(R"(\d{1,2}\.\d{1,2}\.\d{4} \d{1,2}:\d{1,2}:\d{1,2})")));
}

class WriteLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TestScratchDir();
    path = dir + "\\Quorvel.log";
    SetLogFilePath(path);
  }
  void TearDown() override { SetLogFilePath(""); }
  std::string dir, path;
};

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
  WriteLog("abc\ndef", LogWarning);
  const std::string bytes = ReadBytes(path);
  const std::string tail = Cp1251(" Предупреждение: ") + "abc\ndef\r\n";
  ASSERT_GT(bytes.size(), tail.size());
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
  EXPECT_TRUE(std::regex_match(
      bytes.substr(0, bytes.size() - tail.size()),
      std::regex(R"(\d{1,2}\.\d{1,2}\.\d{4} \d{1,2}:\d{1,2}:\d{1,2})")));
}

TEST_F(WriteLogTest, UnwritableLogDropsTheRecordAndReturns) {
  SetLogFilePath(dir + "\\missing folder\\Quorvel.log");
  WriteLog("lost", LogWarning);
  WriteLog("lost", LogError);
  EXPECT_FALSE(platform::PathExists(dir + "\\missing folder\\Quorvel.log"));
}

TEST_F(WriteLogTest, FatalWritesTheRecordThenEndsWithCode1) {
  EXPECT_EXIT(WriteLog("the end", LogFatal), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(LogRecords(path),
            std::vector<std::string>{Cp1251(" Фатальная ошибка: the end")});
}

TEST_F(WriteLogTest, FatalThatCannotBeWrittenEndsWithCode2) {
  SetLogFilePath(dir + "\\missing folder\\Quorvel.log");
  EXPECT_EXIT(WriteLog("the end", LogFatal), ::testing::ExitedWithCode(2), "");
}

} // namespace
