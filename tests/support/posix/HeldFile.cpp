// Linux: a child process holds the file until the parent lets it go.
#include "support/HeldFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
std::string NativePath(std::string path) {
  for (char &c : path)
    if (c == '\\')
      c = '/';
  return path;
}
} // namespace

// The share flag is ignored. Pipe "ready" carries the child's 'y' or 'n' for its open. The child
// then blocks on "release" until the parent closes its end, then exits, letting go of the file.
HeldFile::HeldFile(const std::string &path, bool write, bool) {
  int ready[2], release[2];
  if (pipe(ready) != 0 || pipe(release) != 0)
    return;
  const std::string native = NativePath(path);
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    close(release[1]);
    const int fd = open(native.c_str(), write ? O_RDWR : O_RDONLY);
    const char answer = fd >= 0 ? 'y' : 'n';
    if (::write(ready[1], &answer, 1) != 1)
      _exit(1);
    char c;
    while (read(release[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char answer = 'n';
  // Held only if fork succeeded and the child reported that its open succeeded.
  held_ = child > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
  close(ready[0]);
  handle_ = child;
  pipe_ = release[1];
}

// Closing the write end gives the child end-of-file; waitpid reaps it, so the file is free once
// this returns.
HeldFile::~HeldFile() {
  if (pipe_ >= 0)
    close(pipe_);
  if (handle_ > 0)
    waitpid(static_cast<pid_t>(handle_), nullptr, 0);
}

bool MakeReadOnly(const std::string &path) {
  // 0444 clears every write bit and keeps read for all.
  return chmod(NativePath(path).c_str(), 0444) == 0;
}
