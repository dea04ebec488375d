// Small stateless helpers shared by the rest of the program: paths, file
// tests, text, numbers and the registry.
//
// Paths are byte strings whose only separator is the backslash.
#pragma once

#include <cstddef>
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

// Writes the bytes to path whole: into temp, made new (whatever lies there,
// a link included, is removed first and never written through), flushed to
// disk when flush is set, then renamed over path. False when a step failed;
// path is then as it was, and temp is gone.
bool WriteFileWhole(const std::string &path, const std::string &temp,
                    const void *data, std::size_t size, bool flush);

// Quorvel's temporary files are named "~Quorvel-<what>-<pid>.tmp" or
// "~Quorvel-<pid>.tmp", after the process that writes them, so that two
// writers never share one. StaleTemp tells such a name of a process that no
// longer runs: a writer killed mid-write leaves its file behind.
bool StaleTemp(const std::string &name);
// Removes the folder's stale temporary files (not those below it).
void RemoveStaleTemps(const std::string &folder);

// True when the file exists and can be opened for reading and writing while
// sharing reading and writing: false for a missing file, a folder, a
// read-only file, and a file another program holds without such sharing.
bool FileReadable(const std::string &path);

// The path with a '_' before every component that Windows takes for a
// device, so a name never sends a copy to a device: CON, PRN, AUX, NUL,
// CONIN$, CONOUT$, COM1-COM9, LPT1-LPT9 and COM, LPT with the superscript
// digits one to three (UTF-8), in any case, alone or before an extension,
// with or without blanks or dots in between ('NUL .w3g', 'con..w3g').
std::string AvoidDeviceNames(const std::string &path);

// The path up to its last separator ('\\', or '/' as a Linux command line
// may give it), and what follows it: the folder and the file's name. A path
// without a separator has an empty folder and is all name.
std::string PathFolder(const std::string &path);
std::string PathName(const std::string &path);

// Room kept in a fitted name's last component for the counter that makes it
// unique: '_1' up to '_999', inserted before the extension.
constexpr std::size_t NameCounterRoom = 4;

// The path folder\relative, where relative is a name made from a template,
// made such that Windows (through its ANSI calls, without long paths) and
// Linux can create it, and the same for the same input:
// - every folder of relative trimmed of the blanks and dots at its ends
//   (dropped when nothing is left), and the last component of the blanks
//   before its extension, which empty values leave;
// - every component of relative with its trailing dots and blanks, which
//   Windows drops, each replaced by '_', and device names avoided as by
//   AvoidDeviceNames; "." and ".." are left as they are;
// - every component at most 255 UTF-16 units and 255 bytes, the last one at
//   most 255 - NameCounterRoom of each;
// - the whole path at most 259 - NameCounterRoom UTF-16 units (under 260
//   with its terminating zero and any counter), and the folders on the way
//   to the last component at most 247 (what CreateDirectory takes).
// The last component is shortened first, keeping its extension (from its
// last dot, when that is not the first character and at most 16 bytes
// long); when it would be left shorter than 32 units, the folders that come
// from relative are shortened instead, the rightmost first, down to one
// character each. A component is cut at the end of its text, at a
// character boundary. Texts are UTF-8; an invalid byte counts as one
// character of one unit. Empty components of relative are dropped; the
// folder itself is never changed. Returns empty text when relative has no
// component, or when the folder alone (with relative's folders cut to one
// character each) leaves no room for the last component.
std::string FitPath(const std::string &folder, const std::string &relative);

// ---- Text, numbers and the registry --------------------------------------

// The decimal number of len digits at pos of the text, when all are digits
// and it lies in low..high; false otherwise.
bool DigitsAt(const std::string &text, std::size_t pos, std::size_t len,
              int low, int high, int &value);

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
