#include "filing/uFiling.h"

#include "filework/uFileWork.h"
#include "naming/uAdd.h"
#include "platform/Platform.h"

namespace {

// Where the counter goes: before the last component's extension, else at
// the end.
std::size_t CounterPlace(const std::string &path) {
  const std::size_t at = path.find_last_of(".\\");
  return at != std::string::npos && path[at] == '.' ? at : path.size();
}

// Copies every byte of `in` to `out`; true when exactly `size` arrived. A
// read error looks like an early end and so fails the size check.
bool CopyBytes(platform::FileHandle in, platform::FileHandle out,
               std::int64_t size) {
  return platform::CopyFileData(in, out) == size;
}

} // namespace

std::string NumberedName(const std::string &path, std::int32_t n) {
  if (n == 0)
    return path;
  std::string candidate = path;
  candidate.insert(CounterPlace(path), "_" + NumToStr(n));
  return candidate;
}

std::string UniqueFileName(const std::string &path) {
  std::string candidate = path;
  for (std::int32_t n = 1; platform::PathExists(candidate); ++n)
    candidate = NumberedName(path, n);
  return candidate;
}

std::string FilingTarget(const std::string &folder) {
  return FitPath(folder, ExpandNewReplayName());
}

std::string FindFiledCopy(const std::string &source,
                          const std::string &target) {
  platform::FileStamp wanted;
  if (!platform::GetFileStamp(source, wanted))
    return std::string();
  for (std::int32_t n = 0;; ++n) {
    const std::string candidate = NumberedName(target, n);
    platform::FileStamp stamp;
    if (!platform::GetFileStamp(candidate, stamp)) {
      if (!platform::PathExists(candidate))
        return std::string();
      continue; // a folder under a numbered name: the counter passes it
    }
    if (stamp.Size == wanted.Size && SameBytes(source, candidate))
      return candidate;
  }
}

std::string TempPathFor(const std::string &target, const std::string &name) {
  return JoinPath({PathFolder(target), name});
}

std::string CopyWhole(const std::string &source, const std::string &target,
                      const std::string &tempName, bool flush) {
  if (target.empty())
    return std::string();
  // Others may read the source meanwhile, or even hold it open for writing
  // (an indexer, a backup): the size check below tells a copy cut short.
  const platform::FileHandle in = platform::OpenFile(
      source, platform::AccessRead, platform::ShareRead | platform::ShareWrite,
      platform::Disposition::OpenExisting);
  if (in == platform::InvalidFile)
    return std::string();
  const std::string temp = TempPathFor(target, tempName);
  MakePathDirs(temp);
  // Made new: what lies at the temporary name (a copy cut short, or a link
  // planted there) is removed first and never written through.
  platform::RemoveFile(temp);
  const platform::FileHandle out =
      platform::OpenFile(temp, platform::AccessWrite, platform::ShareNone,
                         platform::Disposition::CreateNew);
  platform::SetInterruptFile(temp, out); // Ctrl-C leaves no temporary file
  bool whole = false;
  if (out != platform::InvalidFile) {
    const std::int64_t size = platform::FileSize(in);
    whole = size >= 0 && CopyBytes(in, out, size);
    // The copy keeps the replay's own time, as a plain copy does, so that a
    // later run dates it as the game, not as the copying. A file system
    // that keeps no times still gets the copy.
    if (whole)
      platform::CopyFileTime(in, out);
    whole = whole && (!flush || platform::FlushFile(out)) &&
            platform::FileSize(out) == size;
    platform::CloseFile(out);
    platform::SetInterruptFile(temp, platform::InvalidFile);
  }
  platform::CloseFile(in);
  // The free name may be taken between the look and the rename (by the
  // inspection command filing into the same folder): look again then.
  for (int attempt = 0; whole && attempt < 100; ++attempt) {
    const std::string unique = UniqueFileName(target);
    if (platform::RenameFile(temp, unique)) {
      platform::SetInterruptFile("", platform::InvalidFile);
      return unique;
    }
    if (!platform::PathExists(unique))
      break; // the name is free and still refused: it cannot be made
  }
  platform::RemoveFile(temp);
  platform::SetInterruptFile("", platform::InvalidFile);
  return std::string();
}

FiledCopy FileOnce(const std::string &source, const std::string &target,
                   TRecord &record, const std::string &tempName, bool flush) {
  FiledCopy filed;
  if (target.empty())
    return filed;
  filed.Name = record.Find(source);
  if (filed.Name.empty())
    filed.Name = FindFiledCopy(source, target);
  filed.Existed = !filed.Name.empty();
  if (!filed.Existed)
    filed.Name = CopyWhole(source, target, tempName, flush);
  if (!filed.Name.empty())
    record.Add(source, filed.Name);
  return filed;
}
