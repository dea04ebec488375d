#include "log/uLog.h"

#include <cstdlib>

#include "filework/uFileWork.h"
#include "platform/Platform.h"

namespace {
std::string logPathOverride;
}

std::string LogFilePath() {
  return logPathOverride.empty() ? ExeDirFile("Quorvel.log") : logPathOverride;
}

void SetLogFilePath(const std::string &path) { logPathOverride = path; }

std::string LogTimestamp() { return FormatTimestamp(platform::GetLocalTime()); }

std::string FormatTimestamp(const platform::LocalTime &t) {
  return NumToStr(t.Day) + "." + NumToStr(t.Month) + "." + NumToStr(t.Year) +
         " " + NumToStr(t.Hour) + ":" + NumToStr(t.Minute) + ":" +
         NumToStr(t.Second);
}

void WriteLog(const std::string &text, std::uint8_t level) {
  static const char *const prefixes[] = {
      " Предупреждение: ", " Ошибка: ", " Фатальная ошибка: ", " Информация: "};
  const std::string path = LogFilePath();
  // Others may read the log while a record is written, but not write it.
  platform::FileHandle file =
      platform::OpenFile(path, platform::AccessAppend, platform::ShareRead,
                         platform::Disposition::OpenExisting);
  if (file == platform::InvalidFile)
    file = platform::OpenFile(path, platform::AccessWrite, platform::ShareRead,
                              platform::Disposition::CreateAlways);
  if (file == platform::InvalidFile) {
    if (level == LogFatal)
      std::exit(2);
    return;
  }
  // An unknown level is written as an error.
  const std::string record =
      LogTimestamp() +
      Cp1251(prefixes[level > LogInfo ? std::uint8_t{LogError} : level]) +
      text + "\r\n";
  platform::WriteFile(file, record.data(), record.size());
  platform::CloseFile(file);
  if (level == LogFatal)
    std::exit(1);
}
