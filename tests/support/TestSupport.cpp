#include "support/TestSupport.h"

#include <filesystem>

#include "filework/uFileWork.h"
#include "platform/Platform.h"

std::string ReplaysDir() { return QUORVEL_REPLAYS_DIR; }

std::string ReplayPath(const std::string &name) {
  return JoinPath({ReplaysDir(), name});
}

std::string ScratchDir(const std::string &name) {
  const std::string dir = ExeDirFile("scratch\\" + name);
  // '/' separates folders for std::filesystem on both systems.
  std::string native = dir;
  for (char &c : native)
    if (c == '\\')
      c = '/';
  std::error_code ec;
  std::filesystem::remove_all(native, ec);
  MakePathDirs(dir + "\\");
  return dir;
}

bool WriteBytes(const std::string &path, const std::string &bytes) {
  const platform::FileHandle f = platform::OpenFile(
      path, platform::AccessWrite, platform::ShareRead | platform::ShareWrite,
      platform::Disposition::CreateAlways);
  if (f == platform::InvalidFile)
    return false;
  const bool ok = platform::WriteFile(f, bytes.data(), bytes.size());
  platform::CloseFile(f);
  return ok;
}

std::string ReadBytes(const std::string &path) {
  const platform::FileHandle f = platform::OpenFile(
      path, platform::AccessRead, platform::ShareRead | platform::ShareWrite,
      platform::Disposition::OpenExisting);
  if (f == platform::InvalidFile)
    return std::string();
  std::string bytes;
  char buffer[65536];
  while (const std::size_t n = platform::ReadFile(f, buffer, sizeof buffer))
    bytes.append(buffer, n);
  platform::CloseFile(f);
  return bytes;
}
