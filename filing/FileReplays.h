// Filing the replays already on disk, each as the save cycle files a new one
// (the template "NewReplayName", FilingTarget, FileOnce), with the clock
// values taken from the game's own time of the replay. What the inspection
// command's `file` does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "filing/uRecord.h"
#include "platform/Platform.h"

// The name of the temporary file of the `file` run of a process.
std::string FileTempName(unsigned long pid);

// The time a replay named by the game's autosave, "Replay_YYYY_MM_DD_HHMM.w3g"
// (the letters in any case), was saved, with seconds 0; false for any other
// name or a date or time out of range.
bool GameTimeFromName(const std::string &name, platform::LocalTime &time);

enum class FileAction {
  Filed,        // copied (in a dry run: would be)
  AlreadyFiled, // its bytes were found filed before, or earlier in this run
  Skipped,      // the game's or Quorvel's own file
  Held,         // held open for writing by another program: a later run may
                // file it
  NotReplay,    // named .w3g but not a replay: left where it is
  Failed,       // could not be read or copied, or no name fits
};

// What became of one file.
struct FileReport {
  FileAction Action = FileAction::Failed;
  std::string Source;
  // The copy: made, found, or in a dry run the name it would get. Empty
  // when there is none.
  std::string Target;
  // The folder the copy is filed below (--to, or a served folder); empty
  // when there is no copy.
  std::string Folder;
  // Why it was skipped or failed, or why a moved source stays; empty
  // otherwise.
  std::string Reason;
  // The input filed earlier in this run with the same bytes, if any.
  std::string SameAs;
  bool Removed = false; // the source was removed (moving)
};

struct FileRunSettings {
  bool DryRun = false; // report only; nothing on disk changes
  bool Move = false;   // remove each source whose copy is safe on disk
  // The folder to file below. Empty: the served folder that holds the file,
  // else the first served folder.
  std::string To;
  std::vector<std::string> Served;
  // The name of the temporary file each copy is written under; one of this
  // run's own, since the running program may file into the same folder.
  std::string TempName;
  // What makes copies durable and removes a moved source; empty, the
  // system's own (FlushFilesToDisk, RemoveFile). Tests put recorders here.
  std::function<bool(const std::vector<std::string> &)> FlushCopies;
  std::function<bool(const std::string &)> RemoveSource;
};

// Files every replay among the paths: a file as given, a folder walked
// through all its subfolders for files named *.w3g (in any case), links
// never followed, and the output roots of the served folders and of `To`
// never entered, so a second run files nothing new. Each replay is filed
// under the lock of its output folder (LockFolder), so that runs beside
// each other and the program take turns, and through the folder's record
// (TRecord), so that a game filed before under any name is not filed again.
// Skipped: the game's "LastReplay" and "TempReplay.w3g", Quorvel's
// "LastReplayNewName" and files another program holds open for writing. Two
// inputs with the same bytes are filed once. Copies are whole or absent, keep
// their sources' times, and all of a run's copies are flushed to disk once
// at its end; when moving, so are the copies found filed before. Moving
// removes a source only after that flush, when the copy holds the same
// bytes and is not the source itself.
//
// Replays named by the game's autosave go first, so that of two with the same
// bytes the one that tells the game's time is filed. `report` is called once
// per file: after each file, or when moving after the flush at the end, in
// the order the files were filed; a path that names
// nothing is reported Failed. `progress(done, total)` is called after each
// file. Needs the store Options.
void FileReplays(const std::vector<std::string> &paths,
                 const FileRunSettings &settings,
                 const std::function<void(const FileReport &)> &report,
                 const std::function<void(std::size_t, std::size_t)> &progress);
