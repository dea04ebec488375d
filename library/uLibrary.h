// The library page of an output folder: index.html beside the filed
// replays, opened from disk in a browser, listing every game below the
// folder with who won, how long, the chat, and the owner's record.
//
// The page's index is the record of what is filed (filing/uRecord.h): the
// Extra column holds each replay's game as the page needs it, keyed by the
// replay's relative path, size and modification time, so a replay that did
// not change is never read again. Copies of one game, whoever saved them,
// are one row (grouped by the game's id).
//
// Beside index.html: library.js, explorer.js, library.css, explorer.css and
// chart.min.js (the page's own, built into the program) and library-data.js
// (the games). Each is written whole under a temporary name and renamed
// over the old one, so a page being opened never sees half a file. Nothing
// here changes a replay, throws or logs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The page's file name, in the output folder.
constexpr const char *LibraryPageName = "index.html";

// Appends the bytes as a JSON string. Bytes that are valid UTF-8 are written
// as that text; any other bytes as Latin-1, one code point per byte, so
// nothing is lost and the output is always valid UTF-8. With forScript, '<',
// '>' and '&' are escaped too, so that no "</script>" or "<!--" ever appears
// in a page's script, and the two line separators old engines refuse.
void AppendJsonString(std::string &out, const std::string &bytes,
                      bool forScript);

struct TLibrarySummary {
  std::size_t Games = 0;      // rows on the page
  std::size_t Replays = 0;    // replays on the page (copies counted apart)
  std::size_t Unreadable = 0; // *.w3g files that are no readable replay
  std::size_t Read = 0;       // files read in this run (not taken as known)
  std::size_t Unread = 0;     // replays left out, not read yet
  std::string Page;           // the path of index.html
};

// Writes the page of the folder from every *.w3g file below it (links not
// followed) but the game's and Quorvel's changing ones (ChangingReplay):
// files the record already describes unchanged are not read, the others are
// read, on every core (ReaderCount, filework/uParallel.h), and their games
// kept in the record, as listed, never as filed; what is written does not
// depend on the number of readers. `progress(done, total)` is called after
// each file, one call at a time, from any of the readers. Holds the folder's
// lock meanwhile (waiting for it). False, with `error` set, when the folder
// cannot be listed or the page cannot be written. Needs the store Options.
bool BuildLibrary(
    const std::string &folder, TLibrarySummary &summary, std::string &error,
    const std::function<void(std::size_t, std::size_t)> &progress = nullptr);

// After copies were filed below the folder (and are on disk): writes the
// page with their games. Of the replays only the new copies are read, and
// a few that the record holds without their game, so a library made before
// the page existed fills in over time; the rest wait for BuildLibrary (the
// page tells how many). Skips the work, returning true, while another
// process holds the folder's lock: that one updates the page when it is
// done. False, with `error` set, when the page could not be written.
bool UpdateLibrary(const std::string &folder,
                   const std::vector<std::string> &copies,
                   TLibrarySummary &summary, std::string &error);

// The folder whose page lists the copies filed below `folder` (a served
// folder, or the folder `file --to` names): where the template's fixed
// leading folders put them, else the folder itself. Needs the store Options.
std::string LibraryFolder(const std::string &folder);

// What the save cycle and `file` call once copies are filed below `folder`:
// UpdateLibrary of its LibraryFolder, unless the setting "LibraryPage" is
// "0". False, with `error` set, when the page could not be written. Needs
// the store Options.
bool KeepLibraryCurrent(const std::string &folder,
                        const std::vector<std::string> &copies,
                        std::string &error);

// One player of a game, as a word on the game tells of them.
struct TLibraryPlayer {
  std::string Name;
  std::int32_t Team = 0;
  // The race played: told from what was made, else the one chosen; 0
  // random, 1 human, 2 orc, 3 undead, 4 night elf.
  std::int32_t Race = 0;
  std::int32_t Result = 0; // 0 unknown, 1 won, 2 lost, 3 draw, 4 left
};

// One game as the library knows it (the best of its copies is not chosen:
// any copy tells the same players and map).
struct TLibraryGame {
  std::string GameId;       // the same for every copy of the game
  std::int32_t Length = 0;  // ms
  std::string Map;          // as the page shows it, without "(2)" and tails
  std::int32_t Winner = -1; // the winning team; -1 when not known
  std::string Saver;        // the name of the player who saved it, or empty
  std::vector<TLibraryPlayer> Players; // observers not among them
};

// The game of the copy just filed below `folder` (a served folder), and
// every game of its library, each game once whatever its copies. The
// games come from the record, where the page keeps them; the copy's own is
// read from the copy when the record does not hold it yet (no page kept).
// False when the copy is no readable replay.
bool FiledGames(const std::string &folder, const std::string &copy,
                TLibraryGame &game, std::vector<TLibraryGame> &games);
