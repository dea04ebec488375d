// The Windows body of the platform layer: the ANSI calls, paths unchanged.
#include "platform/Platform.h"
#include "platform/win32/ReparsePoints.h"

#include <windows.h>

#include <shlobj.h>

#include <algorithm>

namespace platform {

// Each platform flag is mapped to its Win32 counterpart; flags left clear add nothing, so an
// access of zero opens the file with no read or write rights. A read-only file asked for with
// write or append fails here with InvalidFile, before CreateFileA runs.
FileHandle OpenFile(const std::string &path, unsigned access, unsigned share,
                    Disposition disposition) {
  DWORD desired = 0;
  if (access & AccessRead)
    desired |= GENERIC_READ;
  if (access & AccessWrite)
    desired |= GENERIC_WRITE;
  if (access & AccessAppend)
    desired |= FILE_APPEND_DATA;
  // Windows refuses to write a read-only file; Wine lets a process running
  // as root do it, so the attribute is tested here as well.
  if (access & (AccessWrite | AccessAppend)) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY))
      return InvalidFile;
  }
  DWORD shareMode = 0;
  if (share & ShareRead)
    shareMode |= FILE_SHARE_READ;
  if (share & ShareWrite)
    shareMode |= FILE_SHARE_WRITE;
  // CreateAlways truncates an existing file and CreateNew fails if one exists. Any other
  // disposition opens only an existing file.
  const DWORD how = disposition == Disposition::CreateAlways ? CREATE_ALWAYS
                    : disposition == Disposition::CreateNew  ? CREATE_NEW
                                                             : OPEN_EXISTING;
  const HANDLE h = CreateFileA(path.c_str(), desired, shareMode, nullptr, how,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return InvalidFile;
  return reinterpret_cast<FileHandle>(h);
}

// Loops until size bytes are read, ReadFile fails, or it returns zero bytes at end of file. The
// result is the count read so far, so a short count does not tell an error from end of file.
std::size_t ReadFile(FileHandle file, void *buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // Each call asks for at most 0x10000000 bytes, so the count always fits the DWORD that
    // ReadFile takes, whatever size is.
    const DWORD want =
        static_cast<DWORD>(size - done > 0x10000000 ? 0x10000000 : size - done);
    DWORD got = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(file),
                    static_cast<char *>(buffer) + done, want, &got, nullptr) ||
        got == 0)
      break;
    done += got;
  }
  return done;
}

// True only when the whole buffer went out in the one call; a partial write counts as failure.
bool WriteFile(FileHandle file, const void *buffer, std::size_t size) {
  DWORD written = 0;
  return ::WriteFile(reinterpret_cast<HANDLE>(file), buffer,
                     static_cast<DWORD>(size), &written, nullptr) &&
         written == size;
}

// Copies in 64 KiB chunks from the current position of in to that of out, until a read gives
// nothing or a write fails. The result counts only chunks written in full: if the third 65536-byte
// write fails, 131072 is returned.
std::int64_t CopyFileData(FileHandle in, FileHandle out) {
  std::int64_t done = 0;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const std::size_t n = ReadFile(in, buffer.data(), buffer.size());
    if (n == 0 || !WriteFile(out, buffer.data(), n))
      return done;
    done += static_cast<std::int64_t>(n);
  }
}

// A negative offset returns false without calling SetFilePointerEx. Otherwise the offset is
// absolute, from the start of the file.
bool SeekFile(FileHandle file, std::int64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  return offset >= 0 && SetFilePointerEx(reinterpret_cast<HANDLE>(file), to,
                                         nullptr, FILE_BEGIN);
}

void CloseFile(FileHandle file) {
  if (file != InvalidFile)
    CloseHandle(reinterpret_cast<HANDLE>(file));
}

bool FlushFile(FileHandle file) {
  return FlushFileBuffers(reinterpret_cast<HANDLE>(file)) != 0;
}

// Only the last-write time is copied; the null pointers leave creation and access times of the
// target as they were.
bool CopyFileTime(FileHandle from, FileHandle to) {
  FILETIME written;
  return GetFileTime(reinterpret_cast<HANDLE>(from), nullptr, nullptr,
                     &written) &&
         SetFileTime(reinterpret_cast<HANDLE>(to), nullptr, nullptr, &written);
}

// Returns -1 when the size cannot be read, so callers must test for it before using the value as a
// length.
std::int64_t FileSize(FileHandle file) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(reinterpret_cast<HANDLE>(file), &size))
    return -1;
  return size.QuadPart;
}

// Fails for a missing path and for a plain file. Size is set to zero and UnixTime is left as the
// caller had it; Modified is the raw 64-bit FILETIME count.
bool GetFolderStamp(const std::string &path, FileStamp &stamp) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  stamp.Size = 0;
  stamp.Modified = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime);
  return true;
}

// The mirror of GetFolderStamp: a directory makes it fail, and both 32-bit halves of the size and
// the time are joined into 64-bit values.
bool GetFileStamp(const std::string &path, FileStamp &stamp) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  stamp.Size = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
      data.nFileSizeLow);
  stamp.Modified = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime);
  // FILETIME counts 100 ns from 1601.
  stamp.UnixTime = (stamp.Modified - 116444736000000000LL) / 10000000;
  return true;
}

bool RemoveFile(const std::string &path) {
  return DeleteFileA(path.c_str()) != 0;
}

// MoveFileA fails when the target already exists; ReplaceWithFile is the variant that overwrites
// it.
bool RenameFile(const std::string &from, const std::string &to) {
  return MoveFileA(from.c_str(), to.c_str()) != 0;
}

bool ReplaceWithFile(const std::string &from, const std::string &to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool CopyFileTo(const std::string &from, const std::string &to,
                bool failIfExists) {
  return CopyFileA(from.c_str(), to.c_str(), failIfExists ? TRUE : FALSE) != 0;
}

// Paths are passed through unchanged, since the ANSI calls take them as they are.
std::string ShownPath(const std::string &path) { return path; }

bool PathExists(const std::string &path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {
// Opens with no access rights and full sharing so that the file can be identified even while
// others have it open. Backup semantics lets directories be opened as well. The handle is always
// closed before returning.
bool FileId(const std::string &path, BY_HANDLE_FILE_INFORMATION &info) {
  const HANDLE h = CreateFileA(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return false;
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  return ok;
}
} // namespace

// Two paths name the same file when the volume serial and both halves of the file index match. If
// either path cannot be opened, the answer is false.
bool SameFile(const std::string &a, const std::string &b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  return FileId(a, ia) && FileId(b, ib) &&
         ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

bool GetFileIdentity(const std::string &path, FileIdentity &identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!FileId(path, info))
    return false;
  identity.Volume = info.dwVolumeSerialNumber;
  identity.Index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                   info.nFileIndexLow;
  return true;
}

bool SetCurrentDir(const std::string &path) {
  return !path.empty() && SetCurrentDirectoryA(path.c_str()) != 0;
}

// The first call returns the length including the terminator. If the directory changed between the
// calls and no longer fits, the second call returns a larger number and the result is emptied
// rather than cut short.
std::string GetCurrentDir() {
  const DWORD n = GetCurrentDirectoryA(0, nullptr);
  if (n == 0)
    return std::string();
  std::string dir(n, '\0');
  const DWORD got = GetCurrentDirectoryA(n, dir.data());
  dir.resize(got < n ? got : 0);
  return dir;
}

bool CreateDir(const std::string &path) {
  return CreateDirectoryA(path.c_str(), nullptr) != 0;
}

bool RemoveEmptyDir(const std::string &path) {
  return RemoveDirectoryA(path.c_str()) != 0;
}

// Failure to search and an empty folder both give an empty list. Unlike ListFolder, entries are
// not passed to LeftUnfollowed, so every subdirectory counts. The sort is by byte value, so
// uppercase names come before lowercase.
std::vector<std::string> ListSubfolders(const std::string &path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE)
    return names;
  do {
    const std::string name = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." &&
        name != "..")
      names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// Both lists are cleared first, so on false they are empty. For a reparse point dwReserved0 holds
// its tag; entries that win32::LeftUnfollowed picks out from the attributes and tag are left out
// of both lists.
bool ListFolder(const std::string &path, std::vector<std::string> &files,
                std::vector<std::string> &folders) {
  files.clear();
  folders.clear();
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileExA(
      (path + "\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
      nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE)
    return false;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == ".." ||
        win32::LeftUnfollowed(found.dwFileAttributes, found.dwReserved0))
      continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      folders.push_back(name);
    else
      files.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  return true;
}

std::string ExePath() {
  char buffer[261];
  const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  // When the name fills the buffer, GetModuleFileNameA returns the buffer size, and the result is
  // then empty rather than a truncated path.
  return std::string(buffer, n < sizeof buffer ? n : 0);
}

// The first query only measures the value. The buffer gets one extra zero byte so that a string
// stored without a terminator still ends. The result is cut at the first zero, so a multi-string
// value yields only its first entry.
RegResult ReadRegValue(RegRoot root, const std::string &subKey,
                       const std::string &valueName, std::string &value) {
  HKEY key = nullptr;
  if (RegOpenKeyA(root == RegRoot::CurrentUser ? HKEY_CURRENT_USER
                                               : HKEY_LOCAL_MACHINE,
                  subKey.c_str(), &key) != ERROR_SUCCESS)
    return RegResult::NoKey;
  DWORD size = 0;
  if (RegQueryValueExA(key, valueName.c_str(), nullptr, nullptr, nullptr,
                       &size) != ERROR_SUCCESS) {
    RegCloseKey(key);
    return RegResult::NoValue;
  }
  std::string data(size + 1, '\0');
  DWORD got = size;
  RegQueryValueExA(key, valueName.c_str(), nullptr, nullptr,
                   reinterpret_cast<BYTE *>(data.data()), &got);
  RegCloseKey(key);
  // got is capped at the measured size in case the second query reports more than the first.
  data.resize(got < size ? got : size);
  value = data.substr(0, data.find('\0'));
  return RegResult::Ok;
}

std::vector<std::string> DocumentsFolders() {
  std::vector<std::string> folders;
  PWSTR wide = nullptr;
  // The string from SHGetKnownFolderPath is freed even when the call fails, as its contract
  // requires.
  if (SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &wide) != S_OK) {
    CoTaskMemFree(wide);
    return folders;
  }
  // In the ANSI code page the rest of the program uses; a name it cannot
  // hold could not be opened through the ANSI calls either.
  BOOL lossy = FALSE;
  const int n =
      WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string path(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  const int got = n > 0 ? WideCharToMultiByte(CP_ACP, 0, wide, -1, path.data(),
                                              n, nullptr, &lossy)
                        : 0;
  CoTaskMemFree(wide);
  // got counts the terminator, so a value of 1 means an empty path. The list is empty unless the
  // path converted without loss and is an existing directory.
  if (got <= 1 || lossy)
    return folders;
  path.resize(static_cast<std::size_t>(got - 1));
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY))
    folders.push_back(path);
  return folders;
}

std::string UserInterfaceLanguage() {
  char name[16] = "";
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  // Gives the two- or three-letter ISO 639 code of the user's interface language, or an empty
  // string if it cannot be read.
  if (!GetLocaleInfoA(locale, LOCALE_SISO639LANGNAME, name, sizeof name))
    return std::string();
  return name;
}

LocalTime GetLocalTime() {
  SYSTEMTIME st;
  ::GetLocalTime(&st);
  return LocalTime{st.wYear, st.wMonth,  st.wDay,
                   st.wHour, st.wMinute, st.wSecond};
}

bool GetFileLocalTime(const std::string &path, LocalTime &time) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  SYSTEMTIME utc, local;
  // The time zone's rule for that date, not today's daylight saving.
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      !FileTimeToSystemTime(&data.ftLastWriteTime, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
    return false;
  time = LocalTime{local.wYear, local.wMonth,  local.wDay,
                   local.wHour, local.wMinute, local.wSecond};
  return true;
}

// Every path is tried even after a failure. The flush is written before ok in the expression so
// that it still runs once ok is false. A file that cannot be opened for writing counts as a
// failure.
bool FlushFilesToDisk(const std::vector<std::string> &paths) {
  bool ok = true;
  for (const std::string &path : paths) {
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      ok = false;
      continue;
    }
    ok = FlushFileBuffers(h) != 0 && ok;
    CloseHandle(h);
  }
  return ok;
}

void SleepMs(unsigned milliseconds) { Sleep(milliseconds); }

unsigned long ProcessId() { return GetCurrentProcessId(); }

// A process that exists but refuses the SYNCHRONIZE right is counted as running. A zero-timeout
// wait returns WAIT_TIMEOUT only while the process has not yet ended.
bool ProcessRunning(unsigned long id) {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (!process)
    return GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

namespace {
// The file to remove on an interrupt. The console's handler runs in a thread
// of its own; the lock keeps it from reading a half-set file.
CRITICAL_SECTION interruptLock;
std::string interruptPath;
HANDLE interruptHandle = INVALID_HANDLE_VALUE;
bool interruptSet = false;

// The lock is never released: ExitProcess ends the process while it is held, so a SetInterruptFile
// call racing with it waits until the process is gone.
BOOL WINAPI RemoveAndEnd(DWORD) {
  EnterCriticalSection(&interruptLock);
  // An open file cannot be removed: it is closed first, and the copy that
  // writes it fails; the process ends before it can go on.
  if (interruptHandle != INVALID_HANDLE_VALUE)
    CloseHandle(interruptHandle);
  if (!interruptPath.empty())
    DeleteFileA(interruptPath.c_str());
  ExitProcess(STATUS_CONTROL_C_EXIT);
}
} // namespace

// The critical section is set up only on the first call, and SetInterruptFile ignores every call
// made before it.
void RemoveFileOnInterrupt() {
  if (!interruptSet)
    InitializeCriticalSection(&interruptLock);
  interruptSet = true;
  SetConsoleCtrlHandler(RemoveAndEnd, TRUE);
}

// Replaces the file the handler would remove; an empty path means nothing is deleted.
void SetInterruptFile(const std::string &path, FileHandle file) {
  if (!interruptSet)
    return;
  EnterCriticalSection(&interruptLock);
  interruptPath = path;
  interruptHandle = reinterpret_cast<HANDLE>(file);
  LeaveCriticalSection(&interruptLock);
}

bool ErrorIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// GetConsoleProcessList reports the full count even past the two slots, so 1 means only this
// process is attached to the console.
bool ConsoleOfItsOwn() {
  DWORD ids[2];
  return GetConsoleProcessList(ids, 2) == 1;
}

// Reads one byte at a time until a newline, end of input or a read error.
void WaitForEnter() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char c = 0;
  DWORD got = 0;
  while (::ReadFile(in, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
  }
}

namespace {
HANDLE instanceMutex = nullptr;
}

// If the mutex cannot be created at all, the start is allowed. When the name already exists, this
// process's handle to it is closed and false is returned. The winning handle is kept until
// ReleaseSingleInstance, and the name lasts as long as any handle to it is open.
bool ClaimSingleInstance() {
  // The Local namespace holds one name per logged-on session, so another
  // user's copy on the same machine does not count.
  const HANDLE mutex = CreateMutexA(nullptr, FALSE, "Local\\Quorvel");
  if (!mutex)
    return true;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return false;
  }
  instanceMutex = mutex;
  return true;
}

void ReleaseSingleInstance() {
  if (instanceMutex)
    CloseHandle(instanceMutex);
  instanceMutex = nullptr;
}

// The lock is an exclusive lock on the first byte of a lock file inside the folder, created if
// absent. A lock file that cannot be opened does not block: the call returns true with lock left
// as NoFolderLock. False comes only when another handle holds the byte, which without wait is
// reported as ERROR_LOCK_VIOLATION.
bool LockFolder(const std::string &folder, bool wait, FolderLock &lock) {
  lock = NoFolderLock;
  const std::string path = folder + "\\" + FolderLockName;
  const HANDLE h = CreateFileA(
      path.c_str(), GENERIC_READ | GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
      nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return true;
  OVERLAPPED at{};
  if (LockFileEx(
          h, LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY),
          0, 1, 0, &at)) {
    lock = reinterpret_cast<FolderLock>(h);
    return true;
  }
  const bool held = GetLastError() == ERROR_LOCK_VIOLATION;
  CloseHandle(h);
  return !held;
}

// Closing the handle also drops the byte lock taken by LockFolder.
void UnlockFolder(FolderLock lock) {
  if (lock != NoFolderLock)
    CloseHandle(reinterpret_cast<HANDLE>(lock));
}

// Milliseconds since system start, in 64 bits, so the value does not wrap the way the 32-bit tick
// count does.
std::uint64_t MonotonicMs() { return GetTickCount64(); }

} // namespace platform
