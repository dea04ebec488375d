// Windows: share modes apply between handles of one process too, so a handle
// of our own stands for the other program.
#include "support/HeldFile.h"

#include <windows.h>

HeldFile::HeldFile(const std::string &path, bool write, bool share) {
  const HANDLE h =
      CreateFileA(path.c_str(), GENERIC_READ | (write ? GENERIC_WRITE : 0),
                  share ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  held_ = h != INVALID_HANDLE_VALUE;
  handle_ = reinterpret_cast<long long>(h);
}

HeldFile::~HeldFile() {
  if (held_)
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool MakeReadOnly(const std::string &path) {
  return SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY) != 0;
}
