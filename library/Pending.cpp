// Stand-ins, see Pending.h.
#include "library/Pending.h"

#include <cstdio>
#include <vector>

#include "filework/uFileWork.h"
#include "filing/uRecord.h"
#include "platform/Platform.h"

// Reads the whole file one buffer at a time and folds every byte into a 64-bit multiply-xor hash.
// The size handed back is the count of bytes read, and the hash is written as 16 lower-case hex
// digits.
bool HashFile(const std::string &path, std::int64_t &size, std::string &hash) {
  const platform::FileHandle f = platform::OpenFile(
      path, platform::AccessRead, platform::ShareRead | platform::ShareWrite,
      platform::Disposition::OpenExisting);
  if (f == platform::InvalidFile)
    return false;
  std::uint64_t h = 1469598103934665603ull;
  std::uint8_t buffer[65536];
  size = 0;
  while (const std::size_t n = platform::ReadFile(f, buffer, sizeof buffer)) {
    for (std::size_t i = 0; i < n; ++i)
      h = (h ^ buffer[i]) * 1099511628211ull;
    size += static_cast<std::int64_t>(n);
  }
  platform::CloseFile(f);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(h));
  hash = text;
  return true;
}

namespace platform {
// Removes the target first and ignores whether that worked, so a missing target does not block the
// rename; the result is RenameFile's alone.
bool ReplaceWithFile(const std::string &from, const std::string &to) {
  RemoveFile(to);
  return RenameFile(from, to);
}
// Reports the lock as taken whatever `wait` says and hands back NoFolderLock, so UnlockFolder has
// nothing to let go.
bool LockFolder(const std::string &, bool, FolderLock &lock) {
  lock = NoFolderLock;
  return true;
}
void UnlockFolder(FolderLock) {}
} // namespace platform

// Returns true with no entries when the record cannot be opened. Each line is split at tabs, and
// only lines of exactly five fields become entries. Filed keeps its default true, and a size or
// time that is not a number reads as 0.
bool LoadRecord(const std::string &outputFolder,
                std::vector<TFiledEntry> &entries) {
  entries.clear();
  std::FILE *f = std::fopen(
      platform::ShownPath(JoinPath({outputFolder, RecordFileName})).c_str(),
      "rb");
  if (!f)
    return true;
  std::string all;
  char buffer[65536];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, f))
    all.append(buffer, n);
  std::fclose(f);
  std::size_t at = 0;
  while (at < all.size()) {
    std::size_t end = all.find('\n', at);
    if (end == std::string::npos)
      end = all.size();
    const std::string line = all.substr(at, end - at);
    at = end + 1;
    std::vector<std::string> f5;
    std::size_t s = 0;
    for (;;) {
      const std::size_t t = line.find('\t', s);
      // For the last piece t is npos, which substr takes as up to the end of the line.
      f5.push_back(line.substr(s, t == std::string::npos ? t : t - s));
      if (t == std::string::npos)
        break;
      s = t + 1;
    }
    if (f5.size() != 5)
      continue;
    TFiledEntry e;
    e.RelPath = f5[0];
    e.Size = std::atoll(f5[1].c_str());
    e.MTime = std::atoll(f5[2].c_str());
    e.Hash = f5[3];
    e.Extra = f5[4];
    entries.push_back(e);
  }
  return true;
}

// Writes one tab-separated line per entry into "<record>.tmp" and then puts it in the record's
// place. When the temporary file cannot be made, the old record is left untouched.
bool SaveRecord(const std::string &outputFolder,
                const std::vector<TFiledEntry> &entries) {
  const std::string path = JoinPath({outputFolder, RecordFileName});
  std::FILE *f = std::fopen(platform::ShownPath(path + ".tmp").c_str(), "wb");
  if (!f)
    return false;
  for (const TFiledEntry &e : entries)
    std::fprintf(f, "%s\t%lld\t%lld\t%s\t%s\n", e.RelPath.c_str(),
                 static_cast<long long>(e.Size),
                 static_cast<long long>(e.MTime), e.Hash.c_str(),
                 e.Extra.c_str());
  std::fclose(f);
  return platform::ReplaceWithFile(path + ".tmp", path);
}
