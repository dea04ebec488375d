// Moving the replays filed below an output folder to the names the current
// template gives them: what the inspection command's `refile` does.
#pragma once

#include <functional>
#include <string>
#include <vector>

enum class RefileAction {
  Moved,   // renamed to its new name (in a dry run: would be)
  InPlace, // its name is the one the template gives it, or that name
           // numbered ("_1") because the name was taken
  Skipped, // left alone: the game's or Quorvel's own file, a link, a file
           // held open by another program, not a replay
  Failed,  // could not be read or renamed, or no name fits
};

struct RefileReport {
  RefileAction Action = RefileAction::Failed;
  std::string Source; // the replay's path, or the folder's
  std::string Target; // its new path; empty when there is none
  std::string Reason; // why it was skipped or failed; empty otherwise
};

// The folder below which the template expands its names for the copies in
// `output` (an output folder, or a folder below one): the served folder
// whose output folder (RecordFolder) it is or lies below; else the folder
// whose output root (OutputRoot) it is or lies below; else `output` itself.
// Needs the store Options.
std::string RefileBase(const std::string &output,
                       const std::vector<std::string> &served);

// Moves every replay below the output folder (links not followed; the
// game's LastReplay, TempReplay.w3g and Autosaved tree and Quorvel's moved
// last replay left alone) to the name the template "NewReplayName" gives it
// below RefileBase(output, served), with the clock values from the file's
// modification time (the game's own time, which a copy keeps): a name already
// right (or right but for a counter the taken name made it take) is left alone;
// a taken name gets the next free "_N". Each move is a rename within the
// folder's volume, made under the folder's lock after the record gained the new
// name's line (its Extra kept), so that a replay always exists under one name
// and is recorded under it, whenever the run is cut off; a rename never
// replaces a file. After the moves the record is written whole, and the folders
// left empty below the output folder are removed. The bytes and modification
// time of each replay stay as they were. With dryRun nothing changes and
// each move is reported with the name it would get. `report` is called once
// per replay (and once for the folder when it cannot be refiled); `moved`
// gains the new names. Needs the store Options.
void RefileFolder(const std::string &output,
                  const std::vector<std::string> &served, bool dryRun,
                  const std::function<void(const RefileReport &)> &report,
                  std::vector<std::string> &moved);
