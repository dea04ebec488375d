// The POSIX body of the platform layer (Linux). Paths in the program's form
// are mapped to native ones here: backslashes become '/', and 'X:\...' goes
// through the Wine prefix's dosdevices folder, where the game lives.
#include "platform/Platform.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

std::string WinePrefix() {
  if (const char *p = std::getenv("WINEPREFIX"); p && *p)
    return p;
  const char *home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.wine";
}

bool SameTime(const timespec &a, const timespec &b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A character of a file name in the form names are compared in, as Wine
// compares them: capitals of the Latin, Greek and Cyrillic alphabets become
// small letters (each keeps its length in UTF-8); any other byte stands for
// itself. `i` moves past the character.
unsigned long FoldedChar(const char *s, std::size_t size, std::size_t &i) {
  const unsigned char c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80)
    return static_cast<unsigned long>(std::tolower(c));
  const unsigned long raw = 0x80000000ul | c; // never equal to a character
  if ((c & 0xE0) != 0xC0 || i >= size ||
      (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
    return raw;
  const unsigned long cp =
      (static_cast<unsigned long>(c & 0x1F) << 6) |
      (static_cast<unsigned long>(static_cast<unsigned char>(s[i++])) & 0x3F);
  if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) ||
      (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) ||
      (cp >= 0x410 && cp <= 0x42F))
    return cp + 0x20;
  if (cp >= 0x400 && cp <= 0x40F)
    return cp + 0x50;
  if (cp == 0x178)
    return 0xFF;
  // Latin Extended-A pairs its capitals and small letters as neighbours.
  if (cp >= 0x100 && cp < 0x17F && cp != 0x130 && cp != 0x138 && cp != 0x149) {
    const bool evenCapitals = cp < 0x138 || (cp >= 0x14A && cp < 0x178);
    if ((cp % 2 == 0) == evenCapitals)
      return cp + 1;
  }
  return cp;
}

bool SameIgnoringCase(const std::string &a, const char *b, std::size_t size) {
  if (a.size() != size)
    return false;
  std::size_t i = 0, j = 0;
  while (i < size && j < size)
    if (FoldedChar(a.data(), size, i) != FoldedChar(b, size, j))
      return false;
  return i == j;
}

// The name of the entry of `folder` that is `name` but for case; empty text
// when there is none.
//
// A listing is the costly part of a lookup, and the loop asks for the same
// missing file every 50 ms in every served folder; so the answers are kept
// (up to a bound far above any number of folders served) while their folder
// stays the same file with the same change times. An answer is kept only once
// the folder's entries were last changed two seconds ago, so that no later
// change can share that time stamp, even on a file system with a coarse
// clock.
std::string FindIgnoringCase(const std::string &folder,
                             const std::string &name) {
  struct Answer {
    std::string found;
    struct stat was;
  };
  static std::map<std::pair<std::string, std::string>, Answer> answers;
  struct stat st;
  if (stat(folder.c_str(), &st) != 0)
    return std::string();
  const auto key = std::make_pair(folder, name);
  const auto known = answers.find(key);
  if (known != answers.end()) {
    const struct stat &was = known->second.was;
    if (was.st_dev == st.st_dev && was.st_ino == st.st_ino &&
        SameTime(was.st_mtim, st.st_mtim) && SameTime(was.st_ctim, st.st_ctim))
      return known->second.found;
    answers.erase(known);
  }
  DIR *dir = opendir(folder.c_str());
  if (!dir)
    return std::string();
  std::string found;
  while (dirent *entry = readdir(dir)) {
    if (SameIgnoringCase(name, entry->d_name, std::strlen(entry->d_name))) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec - st.st_mtim.tv_sec > 2) {
    if (answers.size() == 4096)
      answers.clear();
    answers.emplace(key, Answer{found, st});
  }
  return found;
}

// The native path of `rest` (empty, or '/' and the components after a drive
// letter) below the drive's folder, looked up as Wine looks it up: each
// component as written when it exists, else the entry that differs from it
// only in case. From the first component found neither way on, the rest is
// kept as written (a file or folder about to be made).
std::string DrivePath(const std::string &drive, const std::string &rest) {
  struct stat st;
  std::string path = drive + rest;
  if (lstat(path.c_str(), &st) == 0)
    return path; // the usual case, in one call
  // The deepest folder that exists as written: below it, listings decide.
  std::size_t known = rest.size();
  do {
    known = known == 0 ? 0 : rest.rfind('/', known - 1);
  } while (known != 0 && known != std::string::npos &&
           lstat((drive + rest.substr(0, known)).c_str(), &st) != 0);
  if (known == std::string::npos)
    known = 0;
  path = drive + rest.substr(0, known);
  bool looking = true, exactTried = true;
  for (std::size_t pos = known; pos < rest.size();) {
    std::size_t end = rest.find('/', pos + 1);
    if (end == std::string::npos)
      end = rest.size();
    std::string name = rest.substr(pos + 1, end - pos - 1);
    if (looking && !name.empty() && name != "." && name != ".." &&
        (exactTried || lstat((path + "/" + name).c_str(), &st) != 0)) {
      const std::string match = FindIgnoringCase(path, name);
      if (match.empty())
        looking = false;
      else
        name = match;
    }
    exactTried = false;
    path += "/" + name;
    pos = end;
  }
  return path;
}

std::string NativePath(const std::string &path) {
  std::string p = path;
  for (char &c : p)
    if (c == '\\')
      c = '/';
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) &&
      p[1] == ':' && (p.size() == 2 || p[2] == '/')) {
    const char drive =
        static_cast<char>(std::tolower(static_cast<unsigned char>(p[0])));
    return DrivePath(WinePrefix() + "/dosdevices/" + drive + ":", p.substr(2));
  }
  return p;
}

std::string ProgramPath(const std::string &native) {
  std::string p = native;
  for (char &c : p)
    if (c == '/')
      c = '\\';
  return p;
}

// Whether a process other than this one has the file open: for writing when
// writersOnly, else at all. A lease is refused exactly when such an open
// exists; where leases are not available, /proc tells.
bool OpenElsewhereByProc(const struct stat &target, bool writersOnly) {
  DIR *procDir = opendir("/proc");
  if (!procDir)
    return false;
  const std::string self = std::to_string(getpid());
  bool found = false;
  while (!found) {
    dirent *proc = readdir(procDir);
    if (!proc)
      break;
    if (!std::isdigit(static_cast<unsigned char>(proc->d_name[0])) ||
        self == proc->d_name)
      continue;
    const std::string base = std::string("/proc/") + proc->d_name;
    DIR *fdDir = opendir((base + "/fd").c_str());
    if (!fdDir)
      continue;
    while (dirent *fd = readdir(fdDir)) {
      if (fd->d_name[0] == '.')
        continue;
      struct stat st;
      if (stat((base + "/fd/" + fd->d_name).c_str(), &st) != 0 ||
          st.st_dev != target.st_dev || st.st_ino != target.st_ino)
        continue;
      if (!writersOnly) {
        found = true;
        break;
      }
      std::ifstream info(base + "/fdinfo/" + fd->d_name);
      std::string key;
      while (info >> key) {
        if (key == "flags:") {
          std::string octal;
          info >> octal;
          const long flags = std::strtol(octal.c_str(), nullptr, 8);
          if ((flags & O_ACCMODE) != O_RDONLY)
            found = true;
          break;
        }
      }
      if (found)
        break;
    }
    closedir(fdDir);
  }
  closedir(procDir);
  return found;
}

// The kernel tells a lease holder with SIGIO that another process opens the
// file, and SIGIO's default action ends the process. The lease below is only
// a question, dropped at once, so the notice is not wanted: ignore it, unless
// the program has a use of its own for SIGIO.
void IgnoreLeaseBreaks() {
  static const bool ignored = [] {
    struct sigaction sa {};
    if (sigaction(SIGIO, nullptr, &sa) != 0 || sa.sa_handler != SIG_DFL)
      return false;
    sa.sa_handler = SIG_IGN;
    return sigaction(SIGIO, &sa, nullptr) == 0;
  }();
  (void)ignored;
}

// Whether the file's time says it was written in the last second. (A time
// up to a minute ahead counts as now, for a file system whose clock runs
// ahead; one further ahead was set by hand.)
bool WrittenLately(const struct stat &st) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long long age =
      (static_cast<long long>(now.tv_sec) - st.st_mtim.tv_sec) * 1000000000LL +
      (now.tv_nsec - st.st_mtim.tv_nsec);
  return age < 1000000000LL && age > -60000000000LL;
}

bool SameState(const struct stat &a, const struct stat &b) {
  return a.st_size == b.st_size && SameTime(a.st_mtim, b.st_mtim) &&
         SameTime(a.st_ctim, b.st_ctim);
}

// Whether a file whose holders the kernel will not tell is held open (for
// writing when writersOnly): as its size and time tell, it changed since the
// previous look at it, or in the last second; else as /proc shows this
// user's processes.
//
// The loop asks every 50 ms about a file the game may write for half an
// hour, and a look through every process's open files costs a good part of
// a core at that rate. So /proc is looked through at most once a second, and
// not at all while a file changes (it is held then) or stays as it was when
// it was last found free. A file asked about within the second after
// another look waits for the next, counting as held unless it was found
// free before.
bool HeldUnseen(const struct stat &st, bool writersOnly) {
  struct Look {
    struct stat was {};     // at the previous look
    struct stat scanned {}; // at the last look through /proc
    bool known = false, held = false;
  };
  using Key = std::tuple<dev_t, ino_t, bool>;
  static std::map<Key, Look> looks;
  static std::uint64_t lastScan = 0;
  static bool scannedOnce = false;
  if (looks.size() > 64)
    looks.clear();
  const Key key{st.st_dev, st.st_ino, writersOnly};
  const bool seen = looks.count(key) != 0;
  Look &look = looks[key];
  const bool changed = seen && (look.was.st_size != st.st_size ||
                                !SameTime(look.was.st_mtim, st.st_mtim));
  look.was = st;
  if (changed || WrittenLately(st))
    return true;
  const std::uint64_t now = MonotonicMs();
  const bool due = !scannedOnce || now - lastScan >= 1000;
  if (look.known && (!due || (!look.held && SameState(look.scanned, st))))
    return look.held;
  if (!due)
    return true;
  scannedOnce = true;
  lastScan = now;
  look.held = OpenElsewhereByProc(st, writersOnly);
  look.scanned = st;
  look.known = true;
  return look.held;
}

bool OpenElsewhere(const std::string &native, bool writersOnly) {
  const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return errno == EWOULDBLOCK; // another process holds a lease on it
  IgnoreLeaseBreaks();
  bool held = false;
  // Taken and dropped at once: an opener that arrives in between waits only
  // until the lease is dropped, a few microseconds.
  if (fcntl(fd, F_SETLEASE, writersOnly ? F_RDLCK : F_WRLCK) == 0) {
    fcntl(fd, F_SETLEASE, F_UNLCK);
  } else if (errno == EAGAIN || errno == EBUSY) {
    held = true;
  } else {
    // Refused: the file is another user's, or its file system has no
    // leases. /proc shows this user's processes, the file's changes hint at
    // another user's writer.
    struct stat st;
    held = fstat(fd, &st) == 0 && HeldUnseen(st, writersOnly);
  }
  close(fd);
  return held;
}

bool ReadOnlyMode(const struct stat &st) { return (st.st_mode & 0222) == 0; }

} // namespace

FileHandle OpenFile(const std::string &path, unsigned access, unsigned share,
                    Disposition disposition) {
  const std::string native = NativePath(path);
  struct stat st;
  const bool exists = stat(native.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode))
      return InvalidFile;
    // A file this user may not write fails here, before any look for its
    // holders (the game's file when the game runs as another user).
    if ((access & (AccessWrite | AccessAppend)) &&
        (ReadOnlyMode(st) ||
         faccessat(AT_FDCWD, native.c_str(), W_OK, AT_EACCESS) != 0))
      return InvalidFile;
    // Sharing as Windows does it, for the parts a native process can see.
    // The holder's own share mode is invisible here, so another writer is
    // taken to share nothing: it may be the game still writing its replay.
    if (share == ShareNone) {
      if (OpenElsewhere(native, false))
        return InvalidFile;
    } else if (((access & (AccessWrite | AccessAppend)) ||
                !(share & ShareWrite)) &&
               OpenElsewhere(native, true)) {
      return InvalidFile;
    }
  } else if (disposition == Disposition::OpenExisting) {
    return InvalidFile;
  }
  if (exists && disposition == Disposition::CreateNew)
    return InvalidFile;
  int flags = O_CLOEXEC;
  if (access & AccessAppend)
    flags |= O_WRONLY | O_APPEND;
  else if ((access & AccessRead) && (access & AccessWrite))
    flags |= O_RDWR;
  else if (access & AccessWrite)
    flags |= O_WRONLY;
  else
    flags |= O_RDONLY;
  if (disposition == Disposition::CreateAlways)
    flags |= O_CREAT | O_TRUNC;
  else if (disposition == Disposition::CreateNew)
    flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
  const int fd = open(native.c_str(), flags, 0666);
  if (fd < 0)
    return InvalidFile;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return InvalidFile;
  }
  return fd;
}

std::size_t ReadFile(FileHandle file, void *buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read(static_cast<int>(file),
                           static_cast<char *>(buffer) + done, size - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool WriteFile(FileHandle file, const void *buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n =
        write(static_cast<int>(file), static_cast<const char *>(buffer) + done,
              size - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::int64_t CopyFileData(FileHandle in, FileHandle out) {
  std::int64_t done = 0;
  // Within the kernel first; a file system that cannot (or an old kernel)
  // gets the bytes through a buffer.
  for (;;) {
    const ssize_t n =
        copy_file_range(static_cast<int>(in), nullptr, static_cast<int>(out),
                        nullptr, 1 << 30, 0);
    if (n > 0) {
      done += n;
      continue;
    }
    if (n == 0)
      return done;
    if (errno == EINTR)
      continue;
    if (done > 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL &&
                     errno != EOPNOTSUPP && errno != EBADF))
      return done;
    break;
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const std::size_t n = ReadFile(in, buffer.data(), buffer.size());
    if (n == 0 || !WriteFile(out, buffer.data(), n))
      return done;
    done += static_cast<std::int64_t>(n);
  }
}

bool SeekFile(FileHandle file, std::int64_t offset) {
  return offset >= 0 &&
         lseek(static_cast<int>(file), static_cast<off_t>(offset), SEEK_SET) ==
             static_cast<off_t>(offset);
}

void CloseFile(FileHandle file) {
  if (file != InvalidFile)
    close(static_cast<int>(file));
}

bool FlushFile(FileHandle file) { return fsync(static_cast<int>(file)) == 0; }

bool CopyFileTime(FileHandle from, FileHandle to) {
  struct stat st;
  if (fstat(static_cast<int>(from), &st) != 0)
    return false;
  const timespec times[2] = {st.st_atim, st.st_mtim};
  return futimens(static_cast<int>(to), times) == 0;
}

std::int64_t FileSize(FileHandle file) {
  struct stat st;
  if (fstat(static_cast<int>(file), &st) != 0)
    return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool GetFileStamp(const std::string &path, FileStamp &stamp) {
  struct stat st;
  if (stat(NativePath(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode))
    return false;
  stamp.Size = static_cast<std::int64_t>(st.st_size);
  stamp.Modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                   st.st_mtim.tv_nsec;
  stamp.UnixTime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  return true;
}

bool GetFolderStamp(const std::string &path, FileStamp &stamp) {
  struct stat st;
  if (stat(NativePath(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  stamp.Size = static_cast<std::int64_t>(st.st_ino);
  stamp.Modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                   st.st_mtim.tv_nsec;
  return true;
}

bool GetFileIdentity(const std::string &path, FileIdentity &identity) {
  struct stat st;
  if (stat(NativePath(path).c_str(), &st) != 0)
    return false;
  identity.Volume = static_cast<std::uint64_t>(st.st_dev);
  identity.Index = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

bool RemoveFile(const std::string &path) {
  const std::string native = NativePath(path);
  struct stat st;
  if (lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode) ||
      ReadOnlyMode(st))
    return false;
  return unlink(native.c_str()) == 0;
}

bool RenameFile(const std::string &from, const std::string &to) {
  const std::string src = NativePath(from), dst = NativePath(to);
  if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(),
                RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
    return false;
  // A file system without RENAME_NOREPLACE: a hard link never replaces.
  if (link(src.c_str(), dst.c_str()) == 0) {
    unlink(src.c_str());
    return true;
  }
  if (errno == EEXIST || errno == ENOENT || errno == ENOTDIR ||
      errno == EACCES || errno == EROFS || errno == ENOSPC)
    return false;
  // Nor hard links (exFAT, NTFS through FUSE, network shares): look, then
  // rename. No Quorvel process takes the name in between while the caller
  // holds the folder's lock.
  struct stat st;
  if (lstat(dst.c_str(), &st) == 0 || errno != ENOENT)
    return false;
  return rename(src.c_str(), dst.c_str()) == 0;
}

bool ReplaceWithFile(const std::string &from, const std::string &to) {
  return rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool CopyFileTo(const std::string &from, const std::string &to,
                bool failIfExists) {
  const std::string src = NativePath(from), dst = NativePath(to);
  const int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    return false;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return false;
  }
  const int out =
      open(dst.c_str(),
           O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC),
           st.st_mode & 0777);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    const std::size_t n = ReadFile(in, buffer, sizeof buffer);
    if (n == 0)
      break;
    if (!WriteFile(out, buffer, n)) {
      ok = false;
      break;
    }
  }
  close(in);
  if (close(out) != 0)
    ok = false;
  if (!ok)
    unlink(dst.c_str()); // never leave a partial copy behind
  return ok;
}

std::string ShownPath(const std::string &path) { return NativePath(path); }

bool PathExists(const std::string &path) {
  struct stat st;
  return lstat(NativePath(path).c_str(), &st) == 0;
}

bool SameFile(const std::string &a, const std::string &b) {
  struct stat sa, sb;
  return stat(NativePath(a).c_str(), &sa) == 0 &&
         stat(NativePath(b).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool SetCurrentDir(const std::string &path) {
  return !path.empty() && chdir(NativePath(path).c_str()) == 0;
}

std::string GetCurrentDir() {
  char buffer[4096];
  if (!getcwd(buffer, sizeof buffer))
    return std::string();
  return ProgramPath(buffer);
}

bool CreateDir(const std::string &path) {
  std::string native = NativePath(path);
  while (native.size() > 1 && native.back() == '/')
    native.pop_back();
  return mkdir(native.c_str(), 0777) == 0;
}

bool RemoveEmptyDir(const std::string &path) {
  std::string native = NativePath(path);
  while (native.size() > 1 && native.back() == '/')
    native.pop_back();
  return rmdir(native.c_str()) == 0;
}

std::vector<std::string> ListSubfolders(const std::string &path) {
  std::vector<std::string> names;
  const std::string native = NativePath(path);
  DIR *dir = opendir(native.c_str());
  if (!dir)
    return names;
  while (const dirent *entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    struct stat st;
    if (stat((native + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool ListFolder(const std::string &path, std::vector<std::string> &files,
                std::vector<std::string> &folders) {
  files.clear();
  folders.clear();
  const std::string native = NativePath(path);
  DIR *dir = opendir(native.c_str());
  if (!dir)
    return false;
  while (const dirent *entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (lstat((native + "/" + name).c_str(), &st) != 0)
        continue;
      type = S_ISDIR(st.st_mode)   ? DT_DIR
             : S_ISREG(st.st_mode) ? DT_REG
                                   : DT_LNK;
    }
    if (type == DT_DIR)
      folders.push_back(name);
    else if (type == DT_REG)
      files.push_back(name);
  }
  closedir(dir);
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  return true;
}

std::string ExePath() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0)
    return std::string();
  return ProgramPath(std::string(buffer, static_cast<std::size_t>(n)));
}

// ---- The registry, as Wine keeps it in its prefix ------------------------

namespace {

void AppendUtf8(std::string &out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Turns UTF-16 units into UTF-8; a surrogate without its partner becomes
// U+FFFD.
class Utf16Decoder {
public:
  explicit Utf16Decoder(std::string &out) : out_(out) {}
  void Add(unsigned long unit) {
    if (high_ && unit >= 0xDC00 && unit < 0xE000) {
      AppendUtf8(out_, 0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00));
      high_ = 0;
      return;
    }
    Flush();
    if (unit >= 0xD800 && unit < 0xDC00)
      high_ = unit;
    else
      AppendUtf8(out_, unit >= 0xDC00 && unit < 0xE000 ? 0xFFFD : unit);
  }
  void Flush() {
    if (high_)
      AppendUtf8(out_, 0xFFFD);
    high_ = 0;
  }

private:
  std::string &out_;
  unsigned long high_ = 0;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Decodes a quoted text of a .reg file that starts at `pos` (just after its
// opening quote) up to its closing quote. Wine escapes '\\', '"', control
// characters and every character beyond ASCII as \xHHHH (UTF-16 units).
std::string RegUnquote(const std::string &s, std::size_t &pos) {
  std::string out;
  Utf16Decoder utf16(out);
  while (pos < s.size() && s[pos] != '"') {
    char c = s[pos++];
    if (c != '\\' || pos >= s.size()) {
      utf16.Flush();
      out += c;
      continue;
    }
    c = s[pos++];
    utf16.Flush();
    switch (c) {
    case 'n':
      out += '\n';
      break;
    case 'r':
      out += '\r';
      break;
    case 't':
      out += '\t';
      break;
    case '0':
      out += '\0';
      break;
    case 'x': {
      unsigned long unit = 0;
      for (int digits = 0; digits < 4 && pos < s.size(); ++digits, ++pos) {
        const int d = HexDigit(s[pos]);
        if (d < 0)
          break;
        unit = unit * 16 + static_cast<unsigned long>(d);
      }
      utf16.Add(unit);
      continue;
    }
    default:
      out += c;
      break;
    }
  }
  utf16.Flush();
  if (pos < s.size())
    ++pos; // the closing quote
  return out;
}

std::string Lower(std::string s) {
  for (char &c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The bytes of a value's data as written after '=' in a .reg file.
std::string RegData(const std::string &line, std::size_t pos) {
  if (line.compare(pos, 1, "\"") == 0) {
    ++pos;
    return RegUnquote(line, pos);
  }
  if (line.compare(pos, 4, "str(") == 0) {
    pos = line.find(':', pos);
    if (pos == std::string::npos || line.compare(pos + 1, 1, "\"") != 0)
      return std::string();
    pos += 2;
    return RegUnquote(line, pos);
  }
  if (line.compare(pos, 6, "dword:") == 0) {
    const unsigned long v = std::strtoul(line.c_str() + pos + 6, nullptr, 16);
    std::string out;
    for (int i = 0; i < 4; ++i)
      out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
  }
  if (line.compare(pos, 3, "hex") == 0) {
    // "hex:" is binary data, "hex(N):" data of type N; the three string
    // types are UTF-16 as Windows stores them, without the terminator Wine
    // would otherwise write as a quoted text. Of a multi-string (type 7)
    // the first string is taken, as Windows's ANSI call hands it out first.
    unsigned long type = 3;
    if (line.compare(pos, 4, "hex(") == 0)
      type = std::strtoul(line.c_str() + pos + 4, nullptr, 16);
    pos = line.find(':', pos);
    std::string bytes;
    while (pos != std::string::npos) {
      const char *start = line.c_str() + pos + 1;
      char *end = nullptr;
      const unsigned long b = std::strtoul(start, &end, 16);
      if (end == start)
        break;
      bytes += static_cast<char>(b & 0xFF);
      pos = line.find(',', pos + 1);
    }
    if (type != 1 && type != 2 && type != 7)
      return bytes;
    std::string text;
    Utf16Decoder utf16(text);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const unsigned long unit =
          static_cast<unsigned char>(bytes[i]) |
          static_cast<unsigned long>(static_cast<unsigned char>(bytes[i + 1]))
              << 8;
      if (unit == 0)
        break;
      utf16.Add(unit);
    }
    utf16.Flush();
    return text;
  }
  return std::string();
}

} // namespace

RegResult ReadRegValue(RegRoot root, const std::string &subKey,
                       const std::string &valueName, std::string &value) {
  std::ifstream file(WinePrefix() + (root == RegRoot::CurrentUser
                                         ? "/user.reg"
                                         : "/system.reg"),
                     std::ios::binary);
  if (!file)
    return RegResult::NoKey;
  const std::string wantedKey = Lower(subKey);
  const std::string wantedValue = Lower(valueName);
  bool inKey = false, keyFound = false;
  std::string line, pending;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    // Long data is continued on the next line after a trailing backslash.
    if (!line.empty() && line.back() == '\\' &&
        (!pending.empty() || line.find("=hex") != std::string::npos)) {
      pending += line.substr(0, line.size() - 1);
      continue;
    }
    line = pending + line;
    pending.clear();
    if (!line.empty() && line[0] == '[') {
      std::size_t pos = 1;
      std::string key;
      while (pos < line.size() && line[pos] != ']') {
        if (line[pos] == '\\' && pos + 1 < line.size()) {
          key += line[pos + 1];
          pos += 2;
        } else {
          key += line[pos++];
        }
      }
      inKey = Lower(key) == wantedKey;
      keyFound = keyFound || inKey;
      continue;
    }
    if (!inKey)
      continue;
    std::size_t pos = 0;
    std::string name;
    if (line.compare(0, 2, "@=") == 0) {
      pos = 1;
    } else if (!line.empty() && line[0] == '"') {
      pos = 1;
      name = RegUnquote(line, pos);
    } else {
      continue;
    }
    if (pos >= line.size() || line[pos] != '=' || Lower(name) != wantedValue)
      continue;
    std::string data = RegData(line, pos + 1);
    value = data.substr(0, data.find('\0'));
    return RegResult::Ok;
  }
  return keyFound ? RegResult::NoValue : RegResult::NoKey;
}

std::vector<std::string> DocumentsFolders() {
  // Wine makes each user's Documents a link to the home folder unless told
  // otherwise; the folder at its end is the one named.
  std::vector<std::string> folders;
  const std::string users = WinePrefix() + "/drive_c/users/";
  for (const std::string &user : ListSubfolders(ProgramPath(users))) {
    char resolved[PATH_MAX];
    struct stat st;
    if (!realpath((users + user + "/Documents").c_str(), resolved) ||
        stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode))
      continue;
    const std::string folder = ProgramPath(resolved);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  return folders;
}

namespace {
LocalTime ToLocalTime(std::time_t at) {
  std::tm tm{};
  localtime_r(&at, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                   tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}
} // namespace

std::string UserInterfaceLanguage() {
  for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char *value = std::getenv(name);
    if (value && *value)
      return value;
  }
  return std::string();
}

LocalTime GetLocalTime() { return ToLocalTime(std::time(nullptr)); }

bool GetFileLocalTime(const std::string &path, LocalTime &time) {
  struct stat st;
  if (stat(NativePath(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode))
    return false;
  time = ToLocalTime(st.st_mtim.tv_sec);
  return true;
}

bool FlushFilesToDisk(const std::vector<std::string> &paths) {
  // One syncfs per file system writes everything of it at once.
  std::vector<dev_t> done;
  bool ok = true;
  for (const std::string &path : paths) {
    const int fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
      ok = false;
    } else if (std::find(done.begin(), done.end(), st.st_dev) == done.end()) {
      if (syncfs(fd) == 0)
        done.push_back(st.st_dev);
      else
        ok = false;
    }
    if (fd >= 0)
      close(fd);
  }
  return ok;
}

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

bool ProcessRunning(unsigned long id) {
  const pid_t pid = static_cast<pid_t>(id);
  return pid > 0 && static_cast<unsigned long>(pid) == id &&
         (kill(pid, 0) == 0 || errno == EPERM);
}

namespace {
// The native path of the file to remove on an interrupt, as the handler
// reads it: updated with the signals blocked, so never seen half written.
char interruptFile[PATH_MAX];

void RemoveAndEnd(int sig) {
  if (interruptFile[0])
    unlink(interruptFile);
  signal(sig, SIG_DFL);
  raise(sig);
}
} // namespace

void RemoveFileOnInterrupt() {
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction sa {};
    sa.sa_handler = RemoveAndEnd;
    sigaction(sig, &sa, nullptr);
  }
}

void SetInterruptFile(const std::string &path, FileHandle) {
  const std::string native = path.empty() ? path : NativePath(path);
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  sigprocmask(SIG_BLOCK, &block, &old);
  if (native.size() < sizeof interruptFile)
    std::memcpy(interruptFile, native.c_str(), native.size() + 1);
  else
    interruptFile[0] = '\0';
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

bool ErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool ConsoleOfItsOwn() { return false; }

void WaitForEnter() {
  int c;
  do
    c = std::getchar();
  while (c != '\n' && c != EOF);
}

void SleepMs(unsigned milliseconds) {
  timespec ts{static_cast<time_t>(milliseconds / 1000),
              static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

namespace {
int instanceLock = -1;
}

bool ClaimSingleInstance() {
  // A lock the system drops when the process dies, however it dies. In the
  // user's runtime folder when there is one, else beside the program.
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string path;
  if (runtime && *runtime) {
    path = std::string(runtime) + "/quorvel.lock";
  } else {
    path = NativePath(ExePath());
    path = path.substr(0, path.rfind('/') + 1) + "quorvel.lock";
  }
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool taken = errno == EWOULDBLOCK;
    close(fd);
    return !taken;
  }
  instanceLock = fd;
  return true;
}

void ReleaseSingleInstance() {
  if (instanceLock >= 0)
    close(instanceLock);
  instanceLock = -1;
}

bool LockFolder(const std::string &folder, bool wait, FolderLock &lock) {
  lock = NoFolderLock;
  const std::string path = NativePath(folder) + "/" + FolderLockName;
  const int fd =
      open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0)
    return true;
  // A lock on the open file, not the process: it conflicts with the locks
  // Wine takes for a Windows process's LockFileEx on the same byte, so the
  // Windows program and a native run take turns as well.
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  int result;
  do
    result = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range);
  while (result != 0 && errno == EINTR);
  if (result == 0) {
    lock = fd;
    return true;
  }
  const bool held = errno == EAGAIN || errno == EACCES;
  close(fd);
  return !held;
}

void UnlockFolder(FolderLock lock) {
  if (lock != NoFolderLock)
    close(static_cast<int>(lock));
}

std::uint64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
         static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
}

} // namespace platform
