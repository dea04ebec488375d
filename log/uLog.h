// The log: time-stamped records appended to Quorvel.log beside the program.
// Each record is opened, written and closed in one call, so nothing is lost
// when the process ends abruptly.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Platform.h"

// LogInfo says what the program does (which folders it serves), not that
// anything went wrong.
enum : std::uint8_t { LogWarning = 0, LogError = 1, LogFatal = 2, LogInfo = 3 };

// Appends one record: time stamp, the level's prefix, the text, CR LF.
// Texts are Windows-1251 bytes. At LogFatal the process ends with exit code 1
// once the record is written, or 2 when the log cannot be written at all.
// At the other levels a record that cannot be written is dropped silently.
void WriteLog(const std::string &text, std::uint8_t level);

// "d.m.yyyy h:m:s" of the local time now, without leading zeros.
std::string LogTimestamp();
// The same of a given time.
std::string FormatTimestamp(const platform::LocalTime &time);

// The log file's path; by default Quorvel.log beside the program.
std::string LogFilePath();
// Tests point the log elsewhere; an empty path restores the default.
void SetLogFilePath(const std::string &path);
