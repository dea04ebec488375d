// Filing one replay: the name the template gives it, a copy that is whole or
// absent, and the search for a copy filed before. The save cycle and the
// inspection command's `file` both go through here.
#pragma once

#include <cstdint>
#include <string>

#include "filing/uRecord.h"

// The path itself when nothing exists there, else the first of path with
// "_1", "_2", ... before the extension of its last component that names
// nothing.
std::string UniqueFileName(const std::string &path);
// The path with "_n" before the extension of its last component; n 0 gives
// the path itself.
std::string NumberedName(const std::string &path, std::int32_t n);

// Where the template "NewReplayName" files the replay whose values are
// prepared, below the folder: device names avoided and every component made
// to fit the file system. Empty text when no name can be made to fit.
std::string FilingTarget(const std::string &folder);

// The first of target and its numbered names ("_1", "_2", ... up to the
// first name that is free) that holds the same bytes as source, or empty
// text when none does.
std::string FindFiledCopy(const std::string &source, const std::string &target);

// The name of the temporary file a copy is written under, in its target's
// folder. Only one save cycle runs per user, so its name can be fixed.
constexpr const char *SaveTempName = "~Quorvel.tmp";
// The temporary file of a copy to the target, with the given name.
std::string TempPathFor(const std::string &target, const std::string &name);

// Copies source to UniqueFileName(target), whole or not at all: the bytes go
// to a temporary file of the given name in the target's folder (the missing
// folders are made; the file is made new, never written through a link),
// get the source's modification time, are flushed to disk when `flush` is
// set, checked against the source's size, and only then renamed to the free
// name, never replacing anything. Returns the name the copy got, or empty text
// when no copy was made; nothing is then left under a real name, nor the
// temporary file.
std::string CopyWhole(const std::string &source, const std::string &target,
                      const std::string &tempName, bool flush);

// Where one replay ended up: the name of its copy, and whether that copy was
// there before.
struct FiledCopy {
  std::string Name; // empty when the replay is not filed
  bool Existed = false;
};
// Files source under target once: when the record knows a copy of the same
// bytes, whatever its name, or target or one of its numbered names holds
// them (FindFiledCopy), that copy, with Existed set; otherwise the copy
// CopyWhole makes. Either is then in the record. An empty Name when target
// is empty or no copy could be made. The caller holds the record's lock.
FiledCopy FileOnce(const std::string &source, const std::string &target,
                   TRecord &record, const std::string &tempName, bool flush);
