// What the portable core needs of the operating system, and nothing more.
//
// Every path given to these functions is a byte string in the program's own
// form: the backslash separates folders, and 'X:\...' names a drive. The
// Windows body passes it to the ANSI calls unchanged; the POSIX body turns
// backslashes into '/' and maps drive paths into the Wine prefix, so the same
// settings work for a game that runs under Wine. There, as Wine does, each
// component of a drive path is taken as written when it exists, else as the
// entry that differs from it only in the case of its letters.
//
// No function throws. Failures are reported by the return value only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// ---- Files ---------------------------------------------------------------

// Access wanted, and access granted to other openers, as Windows share modes
// do. The POSIX body emulates sharing, since it cannot see the holder's share
// mode: an open that shares nothing fails while another process holds the
// file open at all; one that writes, or does not share writing, fails while
// another process holds it open for writing. It asks the kernel with a lease
// that it drops at once, so another opener is never held up for longer than
// a moment; and it ignores SIGIO (unless the program handles it), since
// that is how the kernel would report the other opener to the lease holder.
// When the lease is refused (the writer runs as another user), a file that
// changed since the previous look at it, or in the last second, counts as
// held open for writing; else /proc tells, looked through at most once a
// second and not again while the file stays as it was when found free.
enum : unsigned { AccessRead = 1, AccessWrite = 2, AccessAppend = 4 };
enum : unsigned { ShareNone = 0, ShareRead = 1, ShareWrite = 2 };

enum class Disposition {
  OpenExisting, // fail when the file is missing
  CreateAlways, // create, or truncate an existing file
  CreateNew,    // create; fail when anything exists at the path
};

using FileHandle = std::intptr_t;
constexpr FileHandle InvalidFile = -1;

// Opens a regular file; a folder never opens. InvalidFile on any failure.
FileHandle OpenFile(const std::string &path, unsigned access, unsigned share,
                    Disposition disposition);
// Reads up to size bytes; returns how many arrived (0 at the end or on error).
std::size_t ReadFile(FileHandle file, void *buffer, std::size_t size);
// Writes all bytes; false when not all of them were written.
bool WriteFile(FileHandle file, const void *buffer, std::size_t size);
// Copies the bytes of `in` from its read position to its end into `out` at
// its position, within the system where it can; returns how many were
// copied. Fewer than remained when reading or writing failed.
std::int64_t CopyFileData(FileHandle in, FileHandle out);
// Moves the read position to an absolute offset; false on failure.
bool SeekFile(FileHandle file, std::int64_t offset);
void CloseFile(FileHandle file);
// Writes the file's data through to the disk; false on failure.
bool FlushFile(FileHandle file);
// The open file's size in bytes, or -1 on failure.
std::int64_t FileSize(FileHandle file);
// Gives the file `to` the modification time of the file `from`, as a plain
// copy does; `to` must be open for writing, and written to no more after.
bool CopyFileTime(FileHandle from, FileHandle to);

// (Named apart from the Windows API's macros DeleteFile, MoveFile, CopyFile.)
// Deletes a file; false when it could not be deleted. A file without any
// write permission counts as read-only and is not deleted, as on Windows.
bool RemoveFile(const std::string &path);
// Renames a file; fails, leaving both alone, when anything exists at `to`.
// Where the file system has neither a rename that refuses to replace nor
// hard links (exFAT or NTFS through FUSE, some network shares), the name is
// looked at and then renamed to: safe against every Quorvel process as long
// as the caller holds the folder's lock (LockFolder).
bool RenameFile(const std::string &from, const std::string &to);
// Renames a file over the file at `to`, if any (the record's own file).
bool ReplaceWithFile(const std::string &from, const std::string &to);
// Copies a file; with failIfExists, fails when anything exists at `to`.
bool CopyFileTo(const std::string &from, const std::string &to,
                bool failIfExists);
// The path as the system shows paths to its user, for output and the log:
// on Linux the path the program opens, with '/' for each backslash and a
// drive path found in the Wine prefix, so it can be given to any Linux
// program; on Windows as it is.
std::string ShownPath(const std::string &path);
// True when anything (file, folder, device name) exists at the path.
bool PathExists(const std::string &path);
// True when both paths exist and name the same file.
bool SameFile(const std::string &a, const std::string &b);

// What tells one version of a file from another without reading it.
struct FileStamp {
  std::int64_t Size = -1;
  std::int64_t Modified = 0; // in the system's own ticks; compare only
  std::int64_t UnixTime = 0; // the same time in seconds since 1970 (UTC)
};
// The stamp of the file at the path; false when it is missing or a folder.
bool GetFileStamp(const std::string &path, FileStamp &stamp);
// Writes the data of the files at the paths, already written and closed,
// through to the disk. Many files cost about one flush where the system can
// flush a whole disk at once. False when any of them could not be flushed.
bool FlushFilesToDisk(const std::vector<std::string> &paths);
inline bool operator==(const FileStamp &a, const FileStamp &b) {
  return a.Size == b.Size && a.Modified == b.Modified;
}
// The stamp of a folder: its time changes when an entry is added to it,
// removed from it or renamed in it. False when no folder is at the path.
bool GetFolderStamp(const std::string &path, FileStamp &stamp);

// What tells a file or folder on disk from every other: two paths name the
// same one exactly when their identities are equal.
struct FileIdentity {
  std::uint64_t Volume = 0, Index = 0;
  bool operator<(const FileIdentity &o) const {
    return Volume != o.Volume ? Volume < o.Volume : Index < o.Index;
  }
};
// False when nothing exists at the path.
bool GetFileIdentity(const std::string &path, FileIdentity &identity);

// ---- Folders -------------------------------------------------------------

// Makes the path the process's current directory; false leaves it unchanged.
bool SetCurrentDir(const std::string &path);
// The current directory, in the program's path form.
std::string GetCurrentDir();
// Creates one folder; false when it could not be created.
bool CreateDir(const std::string &path);
// Removes a folder that is empty; false when it is not, or could not be
// removed.
bool RemoveEmptyDir(const std::string &path);
// The names of the folders directly inside a folder (links to folders
// included, "." and ".." not), sorted by their bytes. Empty when there are
// none or the folder cannot be listed.
std::vector<std::string> ListSubfolders(const std::string &path);
// The names of the files and of the folders directly inside a folder, each
// list sorted by bytes, "." and ".." left out. Links (symbolic links and
// junctions: reparse points that stand for another name) are in neither
// list, so a walk built on this never leaves the tree it started in; any
// other reparse point (a OneDrive placeholder) is listed as the file or
// folder it is. False, with both lists empty,
// when the folder cannot be listed.
bool ListFolder(const std::string &path, std::vector<std::string> &files,
                std::vector<std::string> &folders);

// ---- Taking turns on a folder -----------------------------------------------

// Every Quorvel process that files into a folder (the program and each
// `file` run) holds the folder's lock meanwhile. It is a lock on the file
// FolderLockName in the folder (created when missing, never through a
// link), which the system drops when the process ends, however it ends.
constexpr const char *FolderLockName = "Quorvel.lock";
using FolderLock = std::intptr_t;
constexpr FolderLock NoFolderLock = -1;
// Takes the folder's lock: waits for it when `wait`, else fails at once
// while another process holds it. False only when it is held elsewhere and
// not waited for. Where no lock can be had (a file system without locks, a
// folder that cannot be written), `lock` is NoFolderLock and the answer
// true: filing had better go on than not.
bool LockFolder(const std::string &folder, bool wait, FolderLock &lock);
void UnlockFolder(FolderLock lock);

// ---- The program and the system -------------------------------------------

// The full path of the program's own file, in the program's path form.
std::string ExePath();

// The user's Documents folders, existing ones only, in the program's path
// form. Windows: the one the system names for the current user (redirected
// ones included). POSIX: the Documents folder of each user of the Wine
// prefix (drive_c/users/*/Documents), links followed to the folder they
// name, each folder once, by user name. Empty when there is none.
std::vector<std::string> DocumentsFolders();

enum class RegRoot { CurrentUser, LocalMachine };
enum class RegResult { Ok, NoKey, NoValue };
// Reads one registry value. On Ok, `value` holds a text value (types REG_SZ,
// REG_EXPAND_SZ, REG_MULTI_SZ) as text of the program's code page up to its
// terminator, which for a multi-string is the first string; any other value
// as its bytes up to their first zero byte (or all of them). The POSIX body
// reads the Wine prefix's user.reg (CurrentUser) or system.reg, and gives
// text as UTF-8.
RegResult ReadRegValue(RegRoot root, const std::string &subKey,
                       const std::string &valueName, std::string &value);

// The user's interface language as the system names it, such as "ru" or
// "en" (Windows: the language of the user's interface,
// GetUserDefaultUILanguage) or "ru_RU.UTF-8" (POSIX: LC_ALL, else LC_MESSAGES,
// else LANG, the first that is set). Empty when none is known.
std::string UserInterfaceLanguage();

struct LocalTime {
  int Year, Month, Day, Hour, Minute, Second;
};
LocalTime GetLocalTime();
// The local time, to the second, of the file's last change; false when it is
// missing or a folder.
bool GetFileLocalTime(const std::string &path, LocalTime &time);

void SleepMs(unsigned milliseconds);
// The id of this process.
unsigned long ProcessId();
// Whether standard error is a terminal (on Windows a console window).
bool ErrorIsTerminal();
// Whether this process's console window was opened for it alone, as when a
// console program is started from Explorer: the window closes when the
// process ends. Always false on Linux.
bool ConsoleOfItsOwn();
// Waits until a line (Enter) or the end arrives on standard input.
void WaitForEnter();
// Milliseconds on a clock that only moves forward, from an arbitrary start.
std::uint64_t MonotonicMs();

// Whether a process with this id runs (or may run: one this process may
// not look at counts as running).
bool ProcessRunning(unsigned long id);

// Makes Ctrl-C and a request to end (SIGINT and SIGTERM; the console's
// control events on Windows) remove the file named by SetInterruptFile, then
// end the process as they would have. For a command-line run only: the
// program has its own handlers.
void RemoveFileOnInterrupt();
// The file to remove then (the temporary copy being written), with its open
// handle, which Windows closes first, or InvalidFile once it is closed;
// empty text for none. Costs nothing without RemoveFileOnInterrupt.
void SetInterruptFile(const std::string &path, FileHandle file);

// Claims the one running copy of the program for this user; false when
// another process holds the claim. The claim ends with the process, however
// it ends, or at ReleaseSingleInstance. Where no claim can be made at all,
// this answers true: the program had better run than not.
bool ClaimSingleInstance();
void ReleaseSingleInstance();

} // namespace platform
