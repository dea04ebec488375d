#include "filing/uRecord.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

#include "filework/uFileWork.h"
#include "filework/uParallel.h"
#include "naming/uAdd.h"
#include "options/uOptions.h"

namespace {

// The record's first line; a record without it is taken for damaged.
const std::string Header = "Quorvel filed 1\n";

// A record bigger than this is no record of ours.
constexpr std::int64_t RecordLimit = std::int64_t(1) << 28;

std::string RecordPath(const std::string &folder) {
  return JoinPath({folder, RecordFileName});
}

// The path below the folder of a relative path of the record.
std::string PathOf(const std::string &folder, const std::string &relative) {
  std::string native = relative;
  for (char &c : native)
    if (c == '/')
      c = '\\';
  return JoinPath({folder, native});
}

// Any name ending in ".w3g", that alone included: a template may give it.
bool IsReplayName(const std::string &name) {
  if (name.size() < 4)
    return false;
  std::string ext = name.substr(name.size() - 4);
  for (char &c : ext)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".w3g";
}

// A relative path the record may hold: names between single '/', none of
// them "." or "..", no tab, CR or LF anywhere.
bool GoodRelative(const std::string &relative) {
  if (relative.empty() ||
      relative.find_first_of("\t\r\n\\") != std::string::npos)
    return false;
  for (std::size_t start = 0; start <= relative.size();) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos)
      end = relative.size();
    const std::string name = relative.substr(start, end - start);
    if (name.empty() || name == "." || name == ".." ||
        (start == 0 && name.size() >= 2 && name[1] == ':'))
      return false;
    start = end + 1;
  }
  return true;
}

bool Number(const std::string &text, std::int64_t &value) {
  if (text.empty() || text.size() > 19)
    return false;
  std::size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size())
    return false;
  for (std::size_t k = i; k < text.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(text[k])))
      return false;
  value = std::strtoll(text.c_str(), nullptr, 10);
  return true;
}

bool GoodHash(const std::string &hash) {
  if (hash.size() != 16)
    return false;
  for (char c : hash)
    if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f'))
      return false;
  return true;
}

// What stands before the Extra of a replay listed but not filed.
const std::string ListedMark = "listed\t";

// One line of the record: RelPath, Size, MTime, Hash, Extra between tabs;
// for a replay not filed, "listed" between Hash and Extra (Extra holds no
// tab, so the two kinds of line never meet).
bool ParseLine(const std::string &line, TFiledEntry &entry) {
  std::string field[5];
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string::npos)
      return false;
    field[i] = line.substr(start, tab - start);
    start = tab + 1;
  }
  field[4] = line.substr(start);
  entry.RelPath = field[0];
  entry.Hash = field[3];
  entry.Filed = field[4].compare(0, ListedMark.size(), ListedMark) != 0;
  entry.Extra = entry.Filed ? field[4] : field[4].substr(ListedMark.size());
  return GoodRelative(entry.RelPath) && Number(field[1], entry.Size) &&
         entry.Size >= 0 && Number(field[2], entry.MTime) &&
         GoodHash(entry.Hash) && entry.Extra.find('\t') == std::string::npos;
}

std::string Line(const TFiledEntry &entry) {
  return entry.RelPath + "\t" + std::to_string(entry.Size) + "\t" +
         std::to_string(entry.MTime) + "\t" + entry.Hash + "\t" +
         (entry.Filed ? "" : ListedMark) + entry.Extra + "\n";
}

bool Writable(const TFiledEntry &entry) {
  return GoodRelative(entry.RelPath) && GoodHash(entry.Hash) &&
         entry.Extra.find_first_of("\t\r\n") == std::string::npos;
}

// Reads the record's lines that are whole and well formed; a line cut short
// or damaged is left out. False when there is no record, or it does not
// start as a record does (then entries is empty).
bool ReadRecordFile(const std::string &folder,
                    std::vector<TFiledEntry> &entries, bool &damaged) {
  entries.clear();
  damaged = false;
  const platform::FileHandle file =
      platform::OpenFile(RecordPath(folder), platform::AccessRead,
                         platform::ShareRead | platform::ShareWrite,
                         platform::Disposition::OpenExisting);
  if (file == platform::InvalidFile)
    return false;
  const std::int64_t size = platform::FileSize(file);
  std::string text;
  if (size > 0 && size < RecordLimit) {
    text.resize(static_cast<std::size_t>(size));
    text.resize(platform::ReadFile(file, text.data(), text.size()));
  }
  platform::CloseFile(file);
  if (text.compare(0, Header.size(), Header) != 0) {
    damaged = true;
    return false;
  }
  std::size_t start = Header.size();
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    TFiledEntry entry;
    if (end == std::string::npos ||
        !ParseLine(text.substr(start, end - start), entry)) {
      damaged = true;
    } else {
      entries.push_back(entry);
    }
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return true;
}

// The entry of a file as it is now: its hash taken again unless its size
// and time are those recorded. False when it cannot be read.
bool Checked(const std::string &path, const std::string &relative,
             const TFiledEntry *recorded, TFiledEntry &entry) {
  platform::FileStamp stamp;
  if (!platform::GetFileStamp(path, stamp))
    return false;
  if (recorded && recorded->Size == stamp.Size &&
      recorded->MTime == stamp.UnixTime) {
    entry = *recorded;
    return true;
  }
  entry = TFiledEntry();
  entry.RelPath = relative;
  entry.Filed = !recorded || recorded->Filed;
  entry.MTime = stamp.UnixTime;
  if (!HashFile(path, entry.Size, entry.Hash))
    return false;
  // The library's data stays with the same bytes only.
  if (recorded && recorded->Hash == entry.Hash && recorded->Size == entry.Size)
    entry.Extra = recorded->Extra;
  return true;
}

// The replays below the root, in the walk's order, each with what the
// record says of it.
struct TreeWalk {
  const std::string &Root;
  const std::map<std::string, const TFiledEntry *> &Recorded;
  std::vector<std::pair<std::string, const TFiledEntry *>> Found;

  void Folder(const std::string &relative) {
    std::vector<std::string> files, folders;
    platform::ListFolder(relative.empty() ? Root : PathOf(Root, relative),
                         files, folders);
    const std::string prefix = relative.empty() ? "" : relative + "/";
    for (const std::string &name : files) {
      const std::string rel = prefix + name;
      if (!IsReplayName(name) || !GoodRelative(rel) || ChangingReplay(rel))
        continue;
      const auto known = Recorded.find(rel);
      Found.emplace_back(rel,
                         known == Recorded.end() ? nullptr : known->second);
    }
    for (const std::string &name : folders)
      if (GoodRelative(prefix + name))
        Folder(prefix + name);
  }
};

// The entries of the replays below the folder. A tree without a record
// (a first `library` run) hashes every file: on every core.
void EntriesFromTree(const std::string &folder,
                     const std::map<std::string, const TFiledEntry *> &byPath,
                     std::vector<TFiledEntry> &entries) {
  TreeWalk walk{folder, byPath, {}};
  walk.Folder("");
  std::vector<TFiledEntry> checked(walk.Found.size());
  std::vector<char> ok(walk.Found.size(), 0);
  ForEachInParallel(walk.Found.size(), ReaderCount(), [&](std::size_t k) {
    const auto &[rel, recorded] = walk.Found[k];
    ok[k] = Checked(PathOf(folder, rel), rel, recorded, checked[k]);
    checked[k].Filed = !NeverFiledCopy(rel);
  });
  for (std::size_t k = 0; k < checked.size(); ++k)
    if (ok[k])
      entries.push_back(std::move(checked[k]));
}

// Reads the record checked against the tree. With fromTree every replay
// below the folder is in it; without, only those recorded that are still
// there. `changed` tells whether that differs from the record on disk.
bool Load(const std::string &folder, std::vector<TFiledEntry> &entries,
          bool fromTree, bool &changed) {
  entries.clear();
  changed = false;
  std::vector<std::string> files, folders;
  if (!platform::ListFolder(folder, files, folders))
    return false;
  std::vector<TFiledEntry> recorded;
  bool damaged = false;
  const bool found = ReadRecordFile(folder, recorded, damaged);
  std::map<std::string, const TFiledEntry *> byPath;
  for (const TFiledEntry &entry : recorded)
    byPath[entry.RelPath] = &entry; // a later line stands
  if (fromTree) {
    EntriesFromTree(folder, byPath, entries);
  } else {
    for (const auto &[relative, entry] : byPath) {
      TFiledEntry now;
      if (!ChangingReplay(relative) &&
          Checked(PathOf(folder, relative), relative, entry, now)) {
        now.Filed = entry->Filed && !NeverFiledCopy(relative);
        entries.push_back(now);
      }
    }
  }
  // In any order: the walk's differs from the order copies were added in.
  std::vector<std::string> before, after;
  for (const TFiledEntry &entry : recorded)
    before.push_back(Line(entry));
  for (const TFiledEntry &entry : entries)
    after.push_back(Line(entry));
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  changed = !found || damaged || before != after;
  return true;
}

} // namespace

namespace {

// The bytes the hash takes from each end of a file.
constexpr std::int64_t HashedEnd = 32 * 1024;

// Four lanes of eight bytes each, every word multiplied into its lane's
// state (the lanes do not wait on each other); the bytes after the last
// whole block one by one into `h`.
void Mix(std::uint64_t lane[4], std::uint64_t &h, const unsigned char *data,
         std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32)
    for (int k = 0; k < 4; ++k) {
      std::uint64_t w;
      std::memcpy(&w, data + i + 8 * k, 8);
      lane[k] = (lane[k] ^ (w * 0xFF51AFD7ED558CCDu)) * 0xC4CEB9FE1A85EC53u;
      lane[k] ^= lane[k] >> 29;
    }
  for (; i < n; ++i)
    h = (h ^ data[i]) * 0x100000001B3u;
}

} // namespace

bool HashFile(const std::string &path, std::int64_t &size, std::string &hash) {
  const platform::FileHandle file = platform::OpenFile(
      path, platform::AccessRead, platform::ShareRead | platform::ShareWrite,
      platform::Disposition::OpenExisting);
  if (file == platform::InvalidFile)
    return false;
  // The size and both ends: copies of one game that differ, differ in size
  // or at their end, and reading every byte of every replay would cost a
  // bulk filing as much again as the copying.
  const std::int64_t total = platform::FileSize(file);
  const std::int64_t head = std::min(total, HashedEnd);
  const std::int64_t tail = std::min(total - head, HashedEnd);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(head + tail));
  const bool whole =
      total >= 0 &&
      platform::ReadFile(file, bytes.data(), static_cast<std::size_t>(head)) ==
          static_cast<std::size_t>(head) &&
      platform::SeekFile(file, total - tail) &&
      platform::ReadFile(file, bytes.data() + head,
                         static_cast<std::size_t>(tail)) ==
          static_cast<std::size_t>(tail);
  platform::CloseFile(file);
  if (!whole)
    return false;
  std::uint64_t lane[4] = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu,
                           0x165667B19E3779F9u, 0x27D4EB2F165667C5u};
  std::uint64_t h = 0;
  Mix(lane, h, bytes.data(), bytes.size());
  for (int k = 0; k < 4; ++k)
    h = (h ^ lane[k]) * 0xC4CEB9FE1A85EC53u;
  h ^= static_cast<std::uint64_t>(total) * 0x9E3779B97F4A7C15u;
  h ^= h >> 31;
  static const char digits[] = "0123456789abcdef";
  hash.assign(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4)
    hash[static_cast<std::size_t>(i)] = digits[h & 15];
  size = total;
  return true;
}

std::string OutputRoot(const std::string &folder) {
  const std::string templ = Options->Get("NewReplayName");
  const std::size_t token = templ.find('%');
  const std::size_t slash =
      templ.rfind('\\', token == std::string::npos ? templ.size() : token);
  if (slash == std::string::npos || slash == 0)
    return std::string();
  // Made to fit as the copies' folders are ("aux" becomes "_aux").
  // Folders of blanks and dots alone are dropped: none may be left.
  const std::string fitted = FitPath(folder, templ.substr(0, slash) + "\\x");
  const std::string root = PathFolder(fitted);
  return fitted.empty() || root == JoinPath({folder}) ? std::string() : root;
}

namespace {

// Comparing goes through one buffer per thread.
std::vector<char> &Buffer() {
  thread_local std::vector<char> buffer(1 << 16);
  return buffer;
}

// Names compare as Windows compares them: ASCII letters in any case.
bool SameName(const std::string &a, const std::string &b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

} // namespace

bool SameOrNumbered(const std::string &name, const std::string &given) {
  if (SameName(name, given))
    return true;
  const std::size_t dot = given.rfind('.');
  const std::string stem = given.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : given.substr(dot);
  if (name.size() < stem.size() + ext.size() + 2 ||
      !SameName(name.substr(0, stem.size()), stem) ||
      name[stem.size()] != '_' ||
      !SameName(name.substr(name.size() - ext.size()), ext))
    return false;
  const std::string digits =
      name.substr(stem.size() + 1, name.size() - stem.size() - 1 - ext.size());
  return !digits.empty() &&
         std::all_of(digits.begin(), digits.end(), [](char c) {
           return std::isdigit(static_cast<unsigned char>(c));
         });
}

bool SameBytes(const std::string &a, const std::string &b) {
  const auto open = [](const std::string &path) {
    return platform::OpenFile(path, platform::AccessRead,
                              platform::ShareRead | platform::ShareWrite,
                              platform::Disposition::OpenExisting);
  };
  const platform::FileHandle fa = open(a);
  const platform::FileHandle fb = open(b);
  const std::int64_t size = platform::FileSize(fa);
  bool same = fa != platform::InvalidFile && fb != platform::InvalidFile &&
              size == platform::FileSize(fb);
  std::vector<char> &bufferA = Buffer();
  std::vector<char> bufferB(same ? bufferA.size() : 0);
  // Copies of one game that differ, differ at their end (a longer game, a
  // few bytes added): the last bytes are compared first, then all of them.
  const std::int64_t tail = std::min<std::int64_t>(size, 4096);
  if (same && tail > 0) {
    const auto n = static_cast<std::size_t>(tail);
    same = platform::SeekFile(fa, size - tail) &&
           platform::SeekFile(fb, size - tail) &&
           platform::ReadFile(fa, bufferA.data(), n) == n &&
           platform::ReadFile(fb, bufferB.data(), n) == n &&
           std::equal(bufferA.begin(), bufferA.begin() + static_cast<long>(n),
                      bufferB.begin()) &&
           platform::SeekFile(fa, 0) && platform::SeekFile(fb, 0);
  }
  while (same) {
    const std::size_t na =
        platform::ReadFile(fa, bufferA.data(), bufferA.size());
    const std::size_t nb =
        platform::ReadFile(fb, bufferB.data(), bufferB.size());
    same = na == nb &&
           std::equal(bufferA.begin(), bufferA.begin() + static_cast<long>(na),
                      bufferB.begin());
    if (na == 0)
      break;
  }
  platform::CloseFile(fa);
  platform::CloseFile(fb);
  return same;
}

bool ChangingReplay(const std::string &relative) {
  const std::string name = PathName(relative);
  return SameName(name, PathName(Options->Get("LastReplay"))) ||
         SameName(name, "TempReplay.w3g") ||
         SameOrNumbered(name, PathName(Options->Get("LastReplayNewName")));
}

bool NeverFiledCopy(const std::string &relative) {
  const std::size_t end = relative.find_first_of("/\\");
  return ChangingReplay(relative) ||
         (end != std::string::npos &&
          SameName(relative.substr(0, end), "Autosaved"));
}

// Whether the template has fixed leading folders, below whatever folder.
bool RecordFromTree() { return !OutputRoot("x").empty(); }

bool LoadRecord(const std::string &outputFolder,
                std::vector<TFiledEntry> &entries) {
  bool changed = false;
  return Load(outputFolder, entries, RecordFromTree(), changed);
}

bool SaveRecord(const std::string &outputFolder,
                const std::vector<TFiledEntry> &entries) {
  std::string text = Header;
  for (const TFiledEntry &entry : entries)
    if (Writable(entry))
      text += Line(entry);
  // A temporary file of this process's own, made new (never through a link
  // left at its name), then renamed over the record.
  const std::string temp = JoinPath(
      {outputFolder, std::string(RecordFileName) + "." +
                         std::to_string(platform::ProcessId()) + ".tmp"});
  return WriteFileWhole(RecordPath(outputFolder), temp, text.data(),
                        text.size(), true);
}

bool AddToRecord(const std::string &outputFolder, const TFiledEntry &entry) {
  if (!Writable(entry))
    return false;
  const platform::FileHandle file =
      platform::OpenFile(RecordPath(outputFolder), platform::AccessAppend,
                         platform::ShareRead | platform::ShareWrite,
                         platform::Disposition::OpenExisting);
  if (file == platform::InvalidFile)
    return !platform::PathExists(RecordPath(outputFolder)) &&
           SaveRecord(outputFolder, {entry});
  // One write, so that a reader sees the line whole or not at all.
  const std::string line = Line(entry);
  const bool ok = platform::WriteFile(file, line.data(), line.size());
  platform::CloseFile(file);
  return ok;
}

std::string RecordFolder(const std::string &folder) {
  const std::string root = OutputRoot(folder);
  return root.empty() ? folder : root;
}

// ---- TRecord
// -----------------------------------------------------------------

TRecord::TRecord(const std::string &folder, bool readOnly)
    : folder_(RecordFolder(folder)), fromTree_(!OutputRoot(folder).empty()),
      readOnly_(readOnly) {}

TRecord::~TRecord() { Unlock(); }

bool TRecord::Lock(bool wait) {
  if (locked_)
    return true;
  if (!platform::PathExists(folder_))
    MakePathDirs(folder_ + "\\");
  locked_ = platform::LockFolder(folder_, wait, lock_);
  return locked_;
}

void TRecord::Unlock() {
  if (locked_)
    platform::UnlockFolder(lock_);
  locked_ = false;
  lock_ = platform::NoFolderLock;
}

void TRecord::Refresh() {
  platform::FileStamp stamp;
  const bool exists = platform::GetFileStamp(RecordPath(folder_), stamp);
  if (loaded_ && exists && stamp == seen_)
    return;
  // Changed by another process: its lines are read again; a record gone or
  // damaged meanwhile is checked against the tree once more.
  bool damaged = false;
  if (loaded_ && exists && ReadRecordFile(folder_, entries_, damaged) &&
      !damaged) {
    seen_ = stamp;
    return;
  }
  bool changed = false;
  loaded_ = true;
  Load(folder_, entries_, fromTree_, changed);
  if (changed && !readOnly_ && platform::PathExists(folder_))
    SaveRecord(folder_, entries_);
  platform::GetFileStamp(RecordPath(folder_), seen_);
}

bool TRecord::Relative(const std::string &path, std::string &relative) const {
  const std::string prefix = folder_ + "\\";
  if (path.compare(0, prefix.size(), prefix) != 0)
    return false;
  relative = path.substr(prefix.size());
  for (char &c : relative)
    if (c == '\\')
      c = '/';
  return GoodRelative(relative);
}

std::string TRecord::Find(const std::string &source) {
  hashed_.clear();
  if (!HashFile(source, hashedSize_, hash_))
    return std::string();
  hashed_ = source;
  Refresh();
  for (const TFiledEntry &entry : entries_) {
    if (!entry.Filed || entry.Size != hashedSize_ || entry.Hash != hash_ ||
        NeverFiledCopy(entry.RelPath))
      continue;
    const std::string path = PathOf(folder_, entry.RelPath);
    if (platform::SameFile(path, source))
      return source;
    if (SameBytes(source, path))
      return path;
  }
  return std::string();
}

void TRecord::Add(const std::string &source, const std::string &copy) {
  std::string relative;
  if (readOnly_ || !Relative(copy, relative) || NeverFiledCopy(relative))
    return;
  Refresh();
  // A replay the page listed becomes filed: a later line stands.
  for (const TFiledEntry &entry : entries_)
    if (entry.RelPath == relative && entry.Filed)
      return;
  TFiledEntry entry;
  platform::FileStamp stamp;
  if (!platform::GetFileStamp(copy, stamp))
    return;
  entry.RelPath = relative;
  entry.MTime = stamp.UnixTime;
  if (hashed_ == source && hashedSize_ == stamp.Size) {
    entry.Size = hashedSize_;
    entry.Hash = hash_;
  } else if (!HashFile(copy, entry.Size, entry.Hash)) {
    return;
  }
  entries_.push_back(entry);
  if (!platform::PathExists(RecordPath(folder_)) ||
      !AddToRecord(folder_, entry))
    SaveRecord(folder_, entries_);
  platform::GetFileStamp(RecordPath(folder_), seen_);
}

bool TRecord::Has(const std::string &path) {
  std::string relative;
  if (!Relative(path, relative))
    return false;
  Refresh();
  for (const TFiledEntry &entry : entries_)
    if (entry.RelPath == relative && entry.Filed)
      return true;
  return false;
}

bool TRecord::Enter(const TFiledEntry &entry, const std::string &to) {
  TFiledEntry moved = entry;
  if (readOnly_ || !Relative(to, moved.RelPath))
    return false;
  Refresh();
  if (!AddToRecord(folder_, moved))
    return false;
  entries_.push_back(moved);
  platform::GetFileStamp(RecordPath(folder_), seen_);
  return true;
}

bool TRecord::Adopt(
    const std::vector<std::pair<TFiledEntry, std::string>> &copies) {
  if (readOnly_)
    return false;
  // Read as it is, without writing it back first: a record written half
  // way would tell a later run that the copies left out were never filed.
  bool changed = false;
  Load(folder_, entries_, fromTree_, changed);
  loaded_ = true;
  for (const auto &[entry, path] : copies) {
    TFiledEntry copy = entry;
    if (!Relative(path, copy.RelPath))
      continue;
    bool held = false;
    for (const TFiledEntry &e : entries_)
      held = held || (e.RelPath == copy.RelPath && e.Filed);
    if (!held)
      entries_.push_back(copy);
  }
  const bool written = SaveRecord(folder_, entries_);
  platform::GetFileStamp(RecordPath(folder_), seen_);
  return written;
}

void TRecord::Settle() {
  loaded_ = false;
  Refresh();
}
