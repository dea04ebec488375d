/*
 * Writes time-stamped records to the log file and picks the language of their texts. The language
 * lives in two file-scope variables. CurrentLogLanguage settles it through SetLogLanguage("auto")
 * on first use, so LogText, FormatTimestamp and WriteLog follow whatever was set last. WriteLog
 * opens the file, appends one record built from LogTimestamp and a level prefix, and closes the
 * file again, ending the process at LogFatal. The path comes from LogFilePath, which
 * SetLogFilePath can redirect.
 */
#include "log/uLog.h"

#include <cstdlib>

#include "filework/uFileWork.h"
#include "platform/Platform.h"

namespace {
// Empty means the default file beside the program.
std::string logPathOverride;

// Until a setting says otherwise, "auto" decides on the first record.
bool languageSet = false;
// The value before any setting; CurrentLogLanguage replaces it through "auto" on first use.
LogLanguage language = LogLanguage::Russian;

std::string AsciiLower(const std::string &text) {
  std::string out = text;
  for (char &c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}
} // namespace

bool ChooseLogLanguage(const std::string &setting,
                       const std::string &interfaceLanguage,
                       LogLanguage &chosen) {
  // The setting is matched regardless of ASCII case, so "RU" or "Auto" are accepted; anything
  // else, empty included, returns false and leaves chosen as it was.
  const std::string value = AsciiLower(setting);
  if (value == "ru")
    chosen = LogLanguage::Russian;
  else if (value == "en")
    chosen = LogLanguage::English;
  else if (value == "auto")
    // "ru", "ru-RU", "ru_RU.UTF-8"; not "rue" or "run".
    chosen = AsciiLower(interfaceLanguage.substr(0, 2)) == "ru" &&
                     (interfaceLanguage.size() == 2 ||
                      interfaceLanguage.find_first_of("_-.@", 2) == 2)
                 ? LogLanguage::Russian
                 : LogLanguage::English;
  else
    return false;
  return true;
}

bool SetLogLanguage(const std::string &setting) {
  LogLanguage chosen;
  if (!ChooseLogLanguage(setting, platform::UserInterfaceLanguage(), chosen))
    return false;
  language = chosen;
  languageSet = true;
  return true;
}

LogLanguage CurrentLogLanguage() {
  // "auto" is always accepted, so after this languageSet is true and the interface language is
  // asked only once.
  if (!languageSet)
    SetLogLanguage("auto");
  return language;
}

std::string LogText(const char *russian, const char *english) {
  return CurrentLogLanguage() == LogLanguage::Russian ? Cp1251(russian)
                                                      : std::string(english);
}

std::string LogFilePath() {
  return logPathOverride.empty() ? ExeDirFile("Quorvel.log") : logPathOverride;
}

void SetLogFilePath(const std::string &path) { logPathOverride = path; }

std::string LogTimestamp() { return FormatTimestamp(platform::GetLocalTime()); }

std::string FormatTimestamp(const platform::LocalTime &t) {
  const std::string time = NumToStr(t.Hour, 2) + ":" + NumToStr(t.Minute, 2) +
                           ":" + NumToStr(t.Second, 2);
  // Only the English stamp pads the date; the Russian one writes day and month as they are, e.g.
  // day 5 of month 3 starts "5.3.", while the time is padded in both.
  if (CurrentLogLanguage() == LogLanguage::English)
    return NumToStr(t.Year, 4) + "-" + NumToStr(t.Month, 2) + "-" +
           NumToStr(t.Day, 2) + " " + time;
  return NumToStr(t.Day) + "." + NumToStr(t.Month) + "." + NumToStr(t.Year) +
         " " + time;
}

void WriteLog(const std::string &text, std::uint8_t level) {
  static const char *const russian[] = {
      " Предупреждение: ", " Ошибка: ", " Фатальная ошибка: ", " Информация: "};
  static const char *const english[] = {
      " Warning: ", " Error: ", " Fatal error: ", " Information: "};
  const std::string path = LogFilePath();
  // Others may read the log while a record is written, but not write it.
  platform::FileHandle file =
      platform::OpenFile(path, platform::AccessAppend, platform::ShareRead,
                         platform::Disposition::OpenExisting);
  // An existing log is appended to; only when that open fails is the file opened anew for writing.
  if (file == platform::InvalidFile)
    file = platform::OpenFile(path, platform::AccessWrite, platform::ShareRead,
                              platform::Disposition::CreateAlways);
  if (file == platform::InvalidFile) {
    // Exit code 2 tells a fatal record that was never written from one that was (code 1).
    if (level == LogFatal)
      std::exit(2);
    return;
  }
  // An unknown level is written as an error.
  const std::size_t prefix = level > LogInfo ? std::size_t{LogError} : level;
  const std::string record = LogTimestamp() +
                             LogText(russian[prefix], english[prefix]) + text +
                             "\r\n";
  platform::WriteFile(file, record.data(), record.size());
  platform::CloseFile(file);
  if (level == LogFatal)
    std::exit(1);
}
