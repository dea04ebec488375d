#include "filing/Refile.h"

#include <cctype>
#include <map>
#include <set>

#include "filework/uFileWork.h"
#include "filing/FileReplays.h"
#include "filing/uFiling.h"
#include "filing/uRecord.h"
#include "naming/uAdd.h"
#include "options/uOptions.h"
#include "platform/Platform.h"
#include "replay/uGame.h"
#include "replay/uTReplay.h"

namespace {

// Names compare as Windows compares them: ASCII letters in any case.
std::string Lower(std::string text) {
  for (char &c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsReplayName(const std::string &name) {
  return name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".w3g";
}

// The game keeps its autosaves in this folder of its replay folder.
bool IsAutosaved(const std::string &name) { return Lower(name) == "autosaved"; }

// A folder that is a link (a symbolic link or a junction): listed among
// the subfolders of its parent but not as a folder of its own.
bool IsLink(const std::string &folder) {
  std::vector<std::string> files, folders;
  const std::string parent = PathFolder(folder), name = PathName(folder);
  if (parent.empty() || name.empty() ||
      !platform::ListFolder(parent, files, folders))
    return false;
  for (const std::string &f : folders)
    if (f == name)
      return false;
  return true;
}

// The replays below the output folder, the folders that hold a record, and
// what was left alone on the way.
struct Walk {
  std::vector<std::string> Replays;
  std::vector<std::string> Records; // folders holding a record
  std::vector<std::string> Folders; // walked, each before its subfolders
  std::vector<RefileReport> Left;

  void Folder(const std::string &folder) {
    std::vector<std::string> files, folders;
    platform::ListFolder(folder, files, folders);
    Folders.push_back(folder);
    for (const std::string &name : files) {
      const std::string path = JoinPath({folder, name});
      if (name == RecordFileName)
        Records.push_back(folder);
      if (!IsReplayName(name))
        continue;
      if (ChangingReplay(name))
        Left.push_back({RefileAction::Skipped, path, "",
                        "the game's own file, or the last replay Quorvel "
                        "files",
                        ""});
      else
        Replays.push_back(path);
    }
    const std::set<std::string> real(folders.begin(), folders.end());
    for (const std::string &name : platform::ListSubfolders(folder))
      if (!real.count(name))
        Left.push_back({RefileAction::Skipped, JoinPath({folder, name}), "",
                        "a link to a folder, not followed", ""});
    for (const std::string &name : folders)
      if (!IsAutosaved(name))
        Folder(JoinPath({folder, name}));
  }
};

// Whether the replay at `path` already has the name `target` gives it: the
// same file, or target numbered because target was taken.
bool InPlace(const std::string &path, const std::string &target) {
  if (platform::SameFile(path, target))
    return true;
  return PathFolder(path) == PathFolder(target) &&
         SameOrNumbered(PathName(path), PathName(target)) &&
         Lower(PathName(path)) != Lower(PathName(target));
}

// Removes the walked folders that are empty, deepest first; never the
// output folder of the record, nor a served folder.
void RemoveEmptyFolders(const std::vector<std::string> &walked,
                        const std::string &output,
                        const std::vector<std::string> &served) {
  for (auto at = walked.rbegin(); at != walked.rend(); ++at) {
    bool keep = platform::SameFile(*at, output);
    for (const std::string &folder : served)
      keep = keep || platform::SameFile(*at, folder);
    if (!keep)
      platform::RemoveEmptyDir(*at);
  }
}

// The record's entry of the replay at `path`: the one a record knows while
// the file is as it recorded, else one made now. False when the file cannot
// be read.
bool EntryOf(const std::string &path,
             const std::map<std::string, TFiledEntry> &known,
             TFiledEntry &entry) {
  platform::FileStamp stamp;
  if (!platform::GetFileStamp(path, stamp))
    return false;
  const auto at = known.find(path);
  if (at != known.end() && at->second.Size == stamp.Size &&
      at->second.MTime == stamp.UnixTime) {
    entry = at->second;
  } else {
    entry = TFiledEntry();
    entry.MTime = stamp.UnixTime;
    if (!HashFile(path, entry.Size, entry.Hash))
      return false;
  }
  entry.Filed = true; // moved to a name of the template, it is a copy
  return true;
}

// The folder itself and those above it, nearest first.
std::vector<std::string> FolderAndUps(const std::string &folder) {
  std::vector<std::string> ups;
  for (std::string up = folder; !up.empty();) {
    ups.push_back(up);
    const std::string parent = PathFolder(up);
    if (parent == up)
      break;
    up = parent;
  }
  return ups;
}

bool Same(const std::string &a, const std::string &b) {
  return a == b || platform::SameFile(a, b);
}

// The folder spelt from `top` when it is `top` or lies below it, so that
// its paths compare with those of the record kept in `top`; else as it is.
std::string SpeltFrom(const std::string &folder, const std::string &top) {
  for (const std::string &up : FolderAndUps(folder))
    if (Same(up, top)) {
      std::string rest = folder.substr(up.size());
      for (char &c : rest)
        if (c == '/')
          c = '\\';
      return JoinPath({top, rest});
    }
  return folder;
}

} // namespace

std::string RefileBase(const std::string &output,
                       const std::vector<std::string> &served) {
  const std::vector<std::string> ups = FolderAndUps(output);
  for (const std::string &folder : served)
    for (const std::string &up : ups)
      if (Same(RecordFolder(folder), up))
        return folder;
  for (std::size_t k = 0; k < ups.size(); ++k)
    for (std::size_t base = k + 1; base < ups.size(); ++base)
      if (const std::string root = OutputRoot(ups[base]);
          !root.empty() && Same(root, ups[k]))
        return ups[base];
  return output;
}

void RefileFolder(const std::string &folder,
                  const std::vector<std::string> &served, bool dryRun,
                  const std::function<void(const RefileReport &)> &report,
                  std::vector<std::string> &moved) {
  if (!IsDirectory(folder)) {
    report({RefileAction::Failed, folder, "", "no such folder", folder});
    return;
  }
  if (IsLink(folder)) {
    report({RefileAction::Skipped, folder, "", "a link, not followed", folder});
    return;
  }
  const std::string base = RefileBase(folder, served);
  // The record the copies are filed into, where the save cycle and `file`
  // take the same lock.
  TRecord record(base, dryRun);
  const std::string output = SpeltFrom(folder, record.Folder());
  Walk walk;
  walk.Folder(output);
  for (RefileReport &r : walk.Left) {
    r.Folder = output;
    report(r);
  }

  // What the records below the folder know of each replay, its library
  // data (Extra) above all, so that it moves with the replay.
  std::map<std::string, TFiledEntry> known;
  for (const std::string &holder : walk.Records) {
    std::vector<TFiledEntry> entries;
    LoadRecord(holder, entries);
    for (TFiledEntry &entry : entries) {
      std::string native = entry.RelPath;
      for (char &c : native)
        if (c == '/')
          c = '\\';
      TFiledEntry &slot = known[JoinPath({holder, native})];
      if (slot.Hash.empty() || (!slot.Filed && entry.Filed) ||
          (slot.Extra.empty() && !entry.Extra.empty()))
        slot = std::move(entry);
    }
  }

  // First the plan: each replay's new name, from what it holds.
  struct Move {
    RefileReport Report;
    std::string Target;
    TFiledEntry Entry;
  };
  std::vector<Move> moves;
  for (const std::string &path : walk.Replays) {
    RefileReport r;
    r.Source = path;
    r.Folder = output;
    TReplay replay;
    replay.LoadFromFile(path, LoadReadOnly);
    if (replay.LoadResult == LoadCannotOpen) {
      // On Windows a program that holds the file sharing nothing keeps it
      // from being read at all: a later run may move it.
      if (platform::PathExists(path)) {
        r.Action = RefileAction::Skipped;
        r.Reason = "held open by another program, or not to be read";
      } else {
        r.Reason = "cannot be read";
      }
      report(r);
      continue;
    }
    if (replay.LoadResult == LoadNotReplay) {
      r.Action = RefileAction::Skipped;
      r.Reason = "not a replay";
      report(r);
      continue;
    }
    // The game's own time, as `file` names a copy: the file's modification
    // time, which the copy kept. Not the time an autosave's name tells, as
    // `file` would take first: the new name no longer tells it, and the
    // next run would move the replay again.
    platform::LocalTime time{};
    TFiledEntry entry;
    if (!platform::GetFileLocalTime(path, time) ||
        !EntryOf(path, known, entry)) {
      r.Reason = "cannot be read";
      report(r);
      continue;
    }
    SetClockValuesAt(time);
    TGame game;
    PrepareValues(replay, base,
                  ReadGameForNames(path, replay, game) ? &game : nullptr);
    const std::string target = FilingTarget(base);
    if (target.empty()) {
      r.Reason = "no name fits below " + platform::ShownPath(base);
      report(r);
      continue;
    }
    if (InPlace(path, target)) {
      r.Action = RefileAction::InPlace;
      r.Target = path;
    }
    moves.push_back({r, target, entry});
  }
  // The copies that stay where they are, in the record at their names: a
  // copy from before the record, or one a record further down knew.
  if (!dryRun) {
    std::vector<std::pair<TFiledEntry, std::string>> copies;
    record.Lock(true);
    for (const Move &m : moves)
      if (m.Report.Action == RefileAction::InPlace &&
          !record.Has(m.Report.Source))
        copies.emplace_back(m.Entry, m.Report.Source);
    if (!copies.empty())
      record.Adopt(copies);
    record.Unlock();
  }

  // Then the moves.
  std::set<std::string> planned; // dry run: the names given out
  for (Move &m : moves) {
    RefileReport &r = m.Report;
    const std::string &path = r.Source;
    if (r.Action == RefileAction::InPlace) {
      report(r);
      continue;
    }
    if (dryRun) {
      for (std::int32_t n = 0; r.Target.empty(); ++n) {
        const std::string name = NumberedName(m.Target, n);
        if (!platform::PathExists(name) && planned.insert(name).second)
          r.Target = name;
      }
      r.Action = RefileAction::Moved;
      report(r);
      continue;
    }

    record.Lock(true);
    // A file another program holds open is left to a later run: Windows
    // would refuse its rename anyway while it is not shared for deleting.
    const platform::FileHandle alone =
        platform::OpenFile(path, platform::AccessRead, platform::ShareNone,
                           platform::Disposition::OpenExisting);
    platform::CloseFile(alone);
    if (alone == platform::InvalidFile) {
      r.Action = RefileAction::Skipped;
      r.Reason = "held open by another program";
    }
    // The free name may be taken between the look and the rename (a `file`
    // run of an older version, without the lock): look again then.
    for (int attempt = 0; alone != platform::InvalidFile && attempt < 100;
         ++attempt) {
      const std::string unique = UniqueFileName(m.Target);
      MakePathDirs(unique);
      if (!record.Enter(m.Entry, unique)) {
        r.Reason = "the record cannot be written";
        break;
      }
      if (platform::RenameFile(path, unique)) {
        r.Action = RefileAction::Moved;
        r.Target = unique;
        moved.push_back(unique);
        break;
      }
      if (!platform::PathExists(unique) || !platform::PathExists(path)) {
        r.Reason = "cannot be renamed";
        break;
      }
    }
    record.Unlock();
    report(r);
  }
  if (dryRun)
    return;

  // The record written whole without the old names; the records the
  // replays came from further down, without them; the folders emptied gone.
  record.Lock(true);
  record.Settle();
  for (const std::string &holder : walk.Records) {
    if (Same(holder, record.Folder()))
      continue;
    std::vector<TFiledEntry> entries;
    platform::FolderLock lock = platform::NoFolderLock;
    platform::LockFolder(holder, true, lock);
    if (LoadRecord(holder, entries))
      SaveRecord(holder, entries);
    if (lock != platform::NoFolderLock)
      platform::UnlockFolder(lock);
  }
  RemoveEmptyFolders(walk.Folders, record.Folder(), served);
  record.Unlock();
}
