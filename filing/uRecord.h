// The record of what is filed below one output folder: for each replay its
// path relative to that folder, size, modification time and a content hash.
// The save cycle and `file` ask it before copying and add to it after; the
// library page keeps its per-game data in the same record (Extra).
//
// The record is a help, never the truth: it is rebuilt from the tree when it
// is missing or damaged, and an entry whose file is gone or changed is not
// trusted. Nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
};

// Reads the record of the output folder into entries, checked against the
// tree: when the record is missing or damaged it is rebuilt from the *.w3g
// files below the folder (links not followed); entries whose file is gone
// are dropped and those whose size or time changed are hashed again. False
// only when the folder cannot be read.
bool LoadRecord(const std::string &outputFolder,
                std::vector<TFiledEntry> &entries);

// Writes the record of the output folder whole (a temporary file renamed
// over it). False when it could not be written; the old record then stands.
bool SaveRecord(const std::string &outputFolder,
                const std::vector<TFiledEntry> &entries);
