// The log: time-stamped records appended to Quorvel.log beside the program.
// Each record is opened, written and closed in one call, so nothing is lost
// when the process ends abruptly. Its texts are Russian or English, as the
// setting "LogLanguage" and the user's interface language say.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Platform.h"

// LogInfo says what the program does (which folders it serves), not that
// anything went wrong.
enum : std::uint8_t { LogWarning = 0, LogError = 1, LogFatal = 2, LogInfo = 3 };

// Appends one record: time stamp, the level's prefix, the text, CR LF.
// Texts are bytes of Windows-1251 (Russian, see LogText) or ASCII with paths
// as they are. At LogFatal the process ends with exit code 1 once the record
// is written, or 2 when the log cannot be written at all. At the other
// levels a record that cannot be written is dropped silently.
void WriteLog(const std::string &text, std::uint8_t level);

enum class LogLanguage { Russian, English };

// The language a value of the setting "LogLanguage" gives: "ru" Russian,
// "en" English, "auto" Russian when the interface language (as
// platform::UserInterfaceLanguage names it: "ru", "ru_RU.UTF-8") is Russian
// and English otherwise; ASCII letters of the setting in any case. False for
// any other value.
bool ChooseLogLanguage(const std::string &setting,
                       const std::string &interfaceLanguage,
                       LogLanguage &language);
// Sets the language of the records written from now on from a value of the
// setting, with the user's interface language for "auto". False, and no
// change, for a value ChooseLogLanguage refuses. Until it is called the
// log is as "auto" makes it.
bool SetLogLanguage(const std::string &setting);
LogLanguage CurrentLogLanguage();

// A text of a record in the log's language: the Russian one (UTF-8 in the
// source) as Windows-1251 bytes, or the English one as it is.
std::string LogText(const char *russian, const char *english);

// The stamp of the local time now, in the log's language: "d.m.yyyy
// hh:mm:ss" in Russian, "yyyy-mm-dd hh:mm:ss" in English.
std::string LogTimestamp();
// The same of a given time.
std::string FormatTimestamp(const platform::LocalTime &time);

// The log file's path; by default Quorvel.log beside the program.
std::string LogFilePath();
// Tests point the log elsewhere; an empty path restores the default.
void SetLogFilePath(const std::string &path);
