// Small stateless helpers shared by the rest of the program: paths, file
// tests, text, numbers and the registry.
//
// Paths are byte strings whose only separator is the backslash.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/Platform.h"

// ---- Paths and files ------------------------------------------------------

// True when the path names a folder that can be entered. The current
// directory is left as it was.
bool IsDirectory(const std::string &path);

// Creates every missing folder on the way to the path's last component; the
// last component itself is taken to be a file name and never created.
// Failures are ignored.
void MakePathDirs(const std::string &path);

// Joins the pieces with single backslashes: runs of backslashes collapse to
// one and the result has no backslash at its end. Leading backslashes of the
// result stay: two for a network path, one for a path from the drive's root.
std::string JoinPath(std::initializer_list<std::string> pieces);

// True when the file exists and can be opened for reading and writing while
// sharing reading and writing: false for a missing file, a folder, a
// read-only file, and a file another program holds without such sharing.
bool FileReadable(const std::string &path);

// The path with a '_' before every component that Windows takes for a
// device (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, in any case, alone or
// before an extension), so a name never sends a copy to a device.
std::string AvoidDeviceNames(const std::string &path);

// ---- Text, numbers and the registry --------------------------------------

// Decimal text of value, left-padded with '0' to at least width characters;
// width -1 pads nothing.
std::string NumToStr(std::int32_t value, std::int32_t width = -1);

// The program's own folder, with its final backslash, followed by name.
std::string ExeDirFile(const std::string &name);

// Text without spaces and tabs at its start and end.
std::string TrimBlanks(const std::string &text);

// Splits "key = value // comment". False when no '=' is left once the
// comment is cut; key and value are then empty.
bool SplitKeyValue(const std::string &line, std::string &key,
                   std::string &value);

// The value's text, or empty text after a warning record when the key or
// the value is missing.
std::string ReadRegString(platform::RegRoot root, const std::string &subKey,
                          const std::string &valueName);

// The Windows-1251 bytes of a UTF-8 text that holds only ASCII, Cyrillic
// letters and '№': the log's own messages are written in that code page.
std::string Cp1251(const std::string &utf8);
