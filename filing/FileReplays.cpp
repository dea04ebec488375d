#include "filing/FileReplays.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "filework/uFileWork.h"
#include "filing/uFiling.h"
#include "naming/uAdd.h"
#include "options/uOptions.h"
#include "replay/uTReplay.h"

namespace {

// Names compare as Windows compares them: ASCII letters in any case.
bool SameName(const std::string &a, const std::string &b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool IsReplayName(const std::string &name) {
  return name.size() > 4 && SameName(name.substr(name.size() - 4), ".w3g");
}

bool IsAbsolute(const std::string &path) {
  return (!path.empty() && (path[0] == '\\' || path[0] == '/')) ||
         (path.size() >= 3 && path[1] == ':' &&
          (path[2] == '\\' || path[2] == '/'));
}

std::string Absolute(const std::string &path) {
  return IsAbsolute(path) ? path : JoinPath({platform::GetCurrentDir(), path});
}

// ---- Finding the files -----------------------------------------------------

struct Walk {
  std::vector<std::string> Roots; // output roots: never entered
  std::vector<std::string> Files;
  std::vector<std::string> Missing;

  bool IsRoot(const std::string &folder) const {
    for (const std::string &root : Roots)
      if (platform::SameFile(folder, root))
        return true;
    return false;
  }

  void Folder(const std::string &folder) {
    if (IsRoot(folder))
      return;
    std::vector<std::string> files, folders;
    platform::ListFolder(folder, files, folders);
    for (const std::string &name : files)
      if (IsReplayName(name))
        Files.push_back(JoinPath({folder, name}));
    for (const std::string &name : folders)
      Folder(JoinPath({folder, name}));
  }

  void Path(const std::string &path) {
    std::vector<std::string> files, folders;
    if (platform::ListFolder(path, files, folders))
      Folder(path);
    else if (platform::PathExists(path))
      Files.push_back(path);
    else
      Missing.push_back(path);
  }
};

// ---- Reading ----------------------------------------------------------------

// How much of a file is read at first: the game header of real replays lies
// inside its start (a longer one has the whole file read), and a hash of the
// size and both ends tells apart the replays a folder holds. Equal hashes
// are confirmed byte for byte.
constexpr std::size_t HeadSize = 16 * 1024;
constexpr std::size_t TailSize = 4 * 1024;

enum class Read { Ok, Held, Unreadable };
struct Sample {
  TReplay Replay;
  std::int64_t Size = 0;
  std::uint64_t Hash = 0;
};

std::uint64_t Mix(std::uint64_t h, const std::uint8_t *data, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, data + i, 8);
    h = (h ^ (w * 0xFF51AFD7ED558CCDu)) * 0xC4CEB9FE1A85EC53u;
    h ^= h >> 29;
  }
  for (; i < n; ++i)
    h = (h ^ data[i]) * 0x100000001B3u;
  return h;
}

// Reads `size` bytes at `offset`; false when fewer arrived.
bool ReadAt(platform::FileHandle file, std::int64_t offset,
            std::vector<std::uint8_t> &bytes, std::size_t size) {
  bytes.resize(size);
  return platform::SeekFile(file, offset) &&
         platform::ReadFile(file, bytes.data(), size) == size;
}

// The replay read from the file's start (from the file again when its game
// header goes on further), and the hash of its size and both ends. Opened
// as CopyWhole opens it, sharing only reading, so that it fails while
// another program writes the file.
Read ReadSample(const std::string &path, Sample &sample) {
  const platform::FileHandle file =
      platform::OpenFile(path, platform::AccessRead, platform::ShareRead,
                         platform::Disposition::OpenExisting);
  if (file == platform::InvalidFile) {
    const platform::FileHandle shared = platform::OpenFile(
        path, platform::AccessRead, platform::ShareRead | platform::ShareWrite,
        platform::Disposition::OpenExisting);
    platform::CloseFile(shared);
    return shared != platform::InvalidFile ? Read::Held : Read::Unreadable;
  }
  sample.Size = platform::FileSize(file);
  const std::size_t size =
      sample.Size < 0 ? 0 : static_cast<std::size_t>(sample.Size);
  const std::size_t headSize = std::min(size, HeadSize);
  const std::size_t tailSize = std::min(size, TailSize);
  std::vector<std::uint8_t> head, tail;
  bool ok = sample.Size >= 0 && ReadAt(file, 0, head, headSize);
  if (ok) {
    sample.Replay.LoadFromMemory(head.data(), head.size());
    // A longer game header is read from the file, a block at a time: a
    // damaged file of any size costs no more memory than a sound one.
    if (sample.Replay.LoadResult == LoadUnsupported && size > headSize) {
      sample.Replay = TReplay();
      sample.Replay.LoadFromFile(path, LoadReadOnly);
      ok = sample.Replay.LoadResult != LoadCannotOpen;
    }
  }
  ok = ok &&
       ReadAt(file, static_cast<std::int64_t>(size - tailSize), tail, tailSize);
  platform::CloseFile(file);
  if (!ok)
    return Read::Unreadable;
  sample.Hash = Mix(Mix(0x9E3779B97F4A7C15u ^ size, head.data(), head.size()),
                    tail.data(), tail.size());
  return Read::Ok;
}

// ---- The run --------------------------------------------------------------

class Run {
public:
  Run(const FileRunSettings &settings) : settings_(settings) {}

  FileReport One(const std::string &source);
  // Moving: flushes the copies, then removes the sources that may go.
  void Finish(std::vector<FileReport> &reports);

private:
  std::string FolderFor(const std::string &source);
  std::string PlannedName(const std::string &target);
  TRecord &RecordFor(const std::string &folder);

  const FileRunSettings &settings_;
  std::map<std::string, std::string> holder_; // parent folder -> served one
  // Inputs filed in this run, by size and the hash of both ends: their
  // source, and their copy with the folder it is filed below.
  struct Filed {
    std::string Source, Target, Folder;
  };
  std::multimap<std::pair<std::int64_t, std::uint64_t>, Filed> seen_;
  std::set<std::string> planned_; // dry run: the names given out
  std::set<std::string> swept_;   // folders cleared of stale temporary files
  std::vector<std::string> made_; // copies made in this run
  // The records of the output folders, by the folder filed into.
  std::map<std::string, std::unique_ptr<TRecord>> records_;

  void RemoveStaleTempsOnce(const std::string &folder);
};

TRecord &Run::RecordFor(const std::string &folder) {
  std::unique_ptr<TRecord> &record = records_[folder];
  if (!record)
    record = std::make_unique<TRecord>(folder, settings_.DryRun);
  return *record;
}

std::string Run::FolderFor(const std::string &source) {
  if (!settings_.To.empty())
    return settings_.To;
  if (settings_.Served.empty())
    return std::string();
  const std::string parent = PathFolder(Absolute(source));
  const auto known = holder_.find(parent);
  if (known != holder_.end())
    return known->second;
  std::string folder = settings_.Served.front();
  for (std::string up = parent; !up.empty(); up = PathFolder(up)) {
    const auto served = std::find_if(
        settings_.Served.begin(), settings_.Served.end(),
        [&](const std::string &f) { return platform::SameFile(up, f); });
    if (served != settings_.Served.end()) {
      folder = *served;
      break;
    }
  }
  holder_[parent] = folder;
  return folder;
}

// The name a copy would get, with the names given out earlier in this dry
// run taken.
std::string Run::PlannedName(const std::string &target) {
  for (std::int32_t n = 0;; ++n) {
    const std::string name = NumberedName(target, n);
    if (!platform::PathExists(name) && planned_.insert(name).second)
      return name;
  }
}

FileReport Run::One(const std::string &source) {
  FileReport r;
  r.Source = source;
  const std::string name = PathName(source);
  if (SameName(name, PathName(Options->Get("LastReplay"))) ||
      SameName(name, "TempReplay.w3g")) {
    r.Action = FileAction::Skipped;
    r.Reason = "the game's own file";
    return r;
  }
  if (SameName(name, PathName(Options->Get("LastReplayNewName")))) {
    r.Action = FileAction::Skipped;
    r.Reason = "the last replay, which Quorvel files";
    return r;
  }
  Sample sample;
  switch (ReadSample(source, sample)) {
  case Read::Held:
    r.Action = FileAction::Held;
    r.Reason = "held open by another program";
    return r;
  case Read::Unreadable:
    r.Reason = "cannot be read";
    return r;
  case Read::Ok:
    break;
  }
  const TReplay &replay = sample.Replay;
  if (replay.LoadResult == LoadNotReplay) {
    r.Action = FileAction::NotReplay;
    return r;
  }
  const auto key = std::make_pair(sample.Size, sample.Hash);
  for (auto [at, end] = seen_.equal_range(key); at != end; ++at)
    if (SameBytes(at->second.Source, source)) {
      r.Action = FileAction::AlreadyFiled;
      r.Target = at->second.Target;
      r.Folder = at->second.Folder;
      r.SameAs = at->second.Source;
      return r;
    }

  platform::LocalTime time{};
  if (!GameTimeFromName(name, time) &&
      !platform::GetFileLocalTime(source, time)) {
    r.Reason = "cannot be read";
    return r;
  }
  SetClockValuesAt(time);
  const std::string folder = FolderFor(source);
  if (folder.empty()) {
    r.Reason = "no replay folder to file into";
    return r;
  }
  TGame game;
  PrepareValues(replay, folder,
                ReadGameForNames(source, replay, game) ? &game : nullptr);
  const std::string target = FilingTarget(folder);
  if (target.empty()) {
    r.Reason = "no name fits below " + platform::ShownPath(folder);
    return r;
  }
  FiledCopy filed;
  TRecord &record = RecordFor(folder);
  if (settings_.DryRun) {
    filed.Name = record.Find(source);
    if (filed.Name.empty())
      filed.Name = FindFiledCopy(source, target);
    filed.Existed = !filed.Name.empty();
    if (!filed.Existed)
      filed.Name = PlannedName(target);
  } else {
    // Held for this replay only: the program waits for no more than that.
    record.Lock(true);
    RemoveStaleTempsOnce(PathFolder(target));
    filed = FileOnce(source, target, record, settings_.TempName, false);
    record.Unlock();
  }
  r.Folder = folder;
  if (filed.Name.empty()) {
    r.Target = target;
    r.Reason = "the copy could not be made";
    return r;
  }
  r.Action = filed.Existed ? FileAction::AlreadyFiled : FileAction::Filed;
  r.Target = filed.Name;
  if (!filed.Existed && !settings_.DryRun)
    made_.push_back(filed.Name);
  seen_.emplace(key, Filed{source, filed.Name, folder});
  return r;
}

// A run killed mid-copy (or cut off with the machine) leaves its temporary
// file behind: the first copy into a folder removes those of runs that no
// longer run.
void Run::RemoveStaleTempsOnce(const std::string &folder) {
  if (swept_.insert(folder).second)
    RemoveStaleTemps(folder);
}

void Run::Finish(std::vector<FileReport> &reports) {
  if (settings_.DryRun)
    return;
  // The copies made in this run; when moving, also those found filed
  // before, which a run cut short may have left unflushed: a source goes
  // only once the copy it relies on is on disk.
  std::vector<std::string> copies = made_;
  if (settings_.Move)
    for (const FileReport &r : reports)
      if (r.Action == FileAction::AlreadyFiled &&
          std::find(copies.begin(), copies.end(), r.Target) == copies.end())
        copies.push_back(r.Target);
  const bool flushed =
      copies.empty() ||
      (settings_.FlushCopies ? settings_.FlushCopies(copies)
                             : platform::FlushFilesToDisk(copies));
  if (!settings_.Move)
    return;
  for (FileReport &r : reports) {
    if (r.Action != FileAction::Filed && r.Action != FileAction::AlreadyFiled)
      continue;
    if (platform::SameFile(r.Source, r.Target))
      continue; // the source is its own filed copy
    if (!flushed)
      r.Reason = "kept: the copies could not be flushed to disk";
    else if (!SameBytes(r.Source, r.Target))
      r.Reason = "kept: it differs from its copy";
    else if (!(r.Removed = settings_.RemoveSource
                               ? settings_.RemoveSource(r.Source)
                               : platform::RemoveFile(r.Source)))
      r.Reason = "kept: it cannot be removed";
  }
}

} // namespace

std::string FileTempName(unsigned long pid) {
  return "~Quorvel-file-" + std::to_string(pid) + ".tmp";
}

bool GameTimeFromName(const std::string &name, platform::LocalTime &time) {
  // Replay_YYYY_MM_DD_HHMM.w3g
  if (name.size() != 26 || !SameName(name.substr(0, 7), "Replay_") ||
      !SameName(name.substr(22), ".w3g") || name[11] != '_' ||
      name[14] != '_' || name[17] != '_')
    return false;
  platform::LocalTime t{};
  if (!DigitsAt(name, 7, 4, 1, 9999, t.Year) ||
      !DigitsAt(name, 12, 2, 1, 12, t.Month) ||
      !DigitsAt(name, 15, 2, 1, 31, t.Day) ||
      !DigitsAt(name, 18, 2, 0, 23, t.Hour) ||
      !DigitsAt(name, 20, 2, 0, 59, t.Minute))
    return false;
  time = t;
  return true;
}

void FileReplays(
    const std::vector<std::string> &paths, const FileRunSettings &settings,
    const std::function<void(const FileReport &)> &report,
    const std::function<void(std::size_t, std::size_t)> &progress) {
  Walk walk;
  std::vector<std::string> filedInto = settings.Served;
  if (!settings.To.empty())
    filedInto.push_back(settings.To);
  for (const std::string &folder : filedInto)
    if (const std::string root = OutputRoot(folder); !root.empty())
      walk.Roots.push_back(root);
  for (const std::string &path : paths)
    walk.Path(path);
  for (const std::string &missing : walk.Missing) {
    FileReport r;
    r.Source = missing;
    r.Reason = "no such file or folder";
    report(r);
  }

  std::stable_partition(walk.Files.begin(), walk.Files.end(),
                        [](const std::string &file) {
                          platform::LocalTime time;
                          return GameTimeFromName(PathName(file), time);
                        });
  Run run(settings);
  std::vector<FileReport> reports;
  const std::size_t total = walk.Files.size();
  for (std::size_t i = 0; i < total; ++i) {
    reports.push_back(run.One(walk.Files[i]));
    if (!settings.Move)
      report(reports.back());
    progress(i + 1, total);
  }
  run.Finish(reports);
  if (settings.Move)
    for (const FileReport &r : reports)
      report(r);
}
