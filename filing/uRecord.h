// The record of what is filed below one output folder: for each replay its
// path relative to that folder, size, modification time and a content hash.
// The save cycle and `file` ask it before copying and add to it after; the
// library page keeps its per-game data in the same record (Extra), and the
// replays it lists that Quorvel did not file as not Filed. Only the filing
// decides what is filed: the game's files and Quorvel's moved replay never
// are (NeverFiledCopy).
//
// The record is a help, never the truth: it is rebuilt from the tree when it
// is missing or damaged, and an entry whose file is gone or changed is not
// trusted. Nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.h"

// The record's file name, in the output folder.
constexpr const char *RecordFileName = "Quorvel.filed";

struct TFiledEntry {
  std::string RelPath;    // below the output folder, '/' between names
  std::int64_t Size = 0;  // bytes
  std::int64_t MTime = 0; // the file's modification time, seconds since 1970
  std::string Hash;       // content hash, lower-case hex
  // Data a later reader keeps about this replay (the library's game data);
  // kept as it is by everyone else. One line of text, no tab, CR or LF.
  std::string Extra;
  // False for a replay the library page lists that Quorvel did not file (a
  // replay folder's own replays, when copies are filed in it): it is never
  // taken for a filed copy.
  bool Filed = true;
};

// Whether the file at `relative` (below a record's folder, '/' or '\\'
// between names) comes and goes with each game: the game's "LastReplay" and
// TempReplay.w3g, and Quorvel's "LastReplayNewName" with its numbered names
// ("Last Replay_1.w3g"), in whatever folder below. Such a file is neither
// recorded nor listed. Names compare in any case. Needs the store Options.
bool ChangingReplay(const std::string &relative);
// Whether the file name is `given` or one of its numbered names ("Last
// Replay_12.w3g" for "Last Replay.w3g"), in any case.
bool SameOrNumbered(const std::string &name, const std::string &given);
// ChangingReplay, or a file of the game's own Autosaved tree (the first
// folder of `relative`): never taken for a filed copy.
bool NeverFiledCopy(const std::string &relative);
// Whether every replay below the folder where copies are filed counts as
// filed: so when the template files below fixed leading folders (the
// output root holds only copies), not so when copies go into the replay
// folder itself. Needs the store Options.
bool RecordFromTree();

// Reads the record of the output folder into entries, checked against the
// files: with RecordFromTree every *.w3g below the folder (links not
// followed) is an entry, else those recorded that are still there; never a
// ChangingReplay, and a NeverFiledCopy only as not Filed. Entries whose
// file is gone are dropped and those whose size or time changed are hashed
// again. False only when the folder cannot be read. Needs the store
// Options.
bool LoadRecord(const std::string &outputFolder,
                std::vector<TFiledEntry> &entries);

// Writes the record of the output folder whole (a temporary file renamed
// over it). False when it could not be written; the old record then stands.
bool SaveRecord(const std::string &outputFolder,
                const std::vector<TFiledEntry> &entries);

// The content hash the record keeps of a file: 16 lower-case hex digits of
// a 64-bit hash of its size and of its first and last 32 KiB (copies of one
// game that differ, differ in size or at their end). A match is confirmed
// byte for byte before anything relies on it. False when the file cannot be
// read.
bool HashFile(const std::string &path, std::int64_t &size, std::string &hash);

// Adds one entry at the end of the record without rewriting it (the record
// is made when missing). False when it could not be written.
bool AddToRecord(const std::string &outputFolder, const TFiledEntry &entry);

// The folder below the given one where the template "NewReplayName" puts
// its copies: the folder joined with the template's leading folders written
// without any token ("Quorvel" for "Quorvel\%df\..."), made to fit as the
// copies' folders are (FitPath). Empty when the template's first folder
// holds a token, or the template has no folder.
std::string OutputRoot(const std::string &folder);

// True when both files can be read and hold the same bytes: what a match
// of the record's hash is confirmed with.
bool SameBytes(const std::string &a, const std::string &b);

// The folder whose record and lock serve the copies filed below `folder`:
// its output root (OutputRoot), or, when the template's first folder holds a
// token, the folder itself. Needs the store Options.
std::string RecordFolder(const std::string &folder);

// What one process knows of the record of one output folder, looked at
// again whenever the record changed under it; what the save cycle and
// `file` ask before they copy and tell after. Used while holding the
// folder's lock (Lock), which the destructor lets go.
class TRecord {
public:
  // The record of the folder where copies below `folder` are filed; one
  // only read (a dry run) is never written.
  explicit TRecord(const std::string &folder, bool readOnly = false);
  ~TRecord();
  TRecord(const TRecord &) = delete;
  TRecord &operator=(const TRecord &) = delete;

  // Takes the folder's lock (making the folder when missing), waiting for it
  // when `wait`; false when another process holds it and it was not waited
  // for.
  bool Lock(bool wait);
  void Unlock();

  // A filed copy of the bytes of source, found through the record's Filed
  // entries and confirmed byte for byte; source itself when it is filed (it
  // lies below the folder, recorded). Empty text when there is none.
  std::string Find(const std::string &source);
  // Records the copy of source at `copy` as filed, when it lies below the
  // folder, is no NeverFiledCopy and is not recorded as filed yet.
  void Add(const std::string &source, const std::string &copy);

  const std::string &Folder() const { return folder_; }

  // Whether the record holds the file at `path` as a filed copy.
  bool Has(const std::string &path);
  // Before a copy is renamed to `to` (below the folder), or to record one
  // that stays where it is: appends the line of `entry` (its size, time,
  // hash and Extra) under to's name. A rename cut short at any point thus
  // leaves the copy recorded under the name it has; the line of a name that
  // never came to be is dropped when the record is next checked. False
  // when it could not be written.
  bool Enter(const TFiledEntry &entry, const std::string &to);
  // Adds each entry under its path (below the folder) that the record does
  // not hold, and writes the record whole, in one write: all are in it, or
  // none. False when it could not be written.
  bool Adopt(const std::vector<std::pair<TFiledEntry, std::string>> &copies);
  // Checks the record against the tree now, and writes it whole when that
  // differs from the record on disk: the lines of names gone are dropped.
  void Settle();

private:
  void Refresh();
  bool Relative(const std::string &path, std::string &relative) const;

  std::string folder_;
  bool fromTree_ = true; // RecordFromTree when made
  bool readOnly_ = false;
  bool loaded_ = false;
  std::vector<TFiledEntry> entries_;
  platform::FileStamp seen_; // the record's stamp when last read or written
  platform::FolderLock lock_ = platform::NoFolderLock;
  bool locked_ = false;
  // The source hashed last, so that Add after Find hashes nothing again.
  std::string hashed_;
  std::int64_t hashedSize_ = 0;
  std::string hash_;
};
