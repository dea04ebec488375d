// File names: the placeholder tokens of a template, their values for one
// replay, and template expansion.
//
// Indices are 0-based throughout: PlaceholderNames[0] is "%%". Nothing here
// throws or logs; a replay that cannot be read gives empty values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "replay/uGame.h"
#include "replay/uTReplay.h"

constexpr int PlaceholderCount = 25;

// The tokens, in the order they are tried at a position.
extern const std::array<const char *, PlaceholderCount> PlaceholderNames;
// Their current values; empty at start, kept from one save to the next.
extern std::array<std::string, PlaceholderCount> PlaceholderValues;

// Index of the token equal to the text (same length, same bytes), or -1.
int PlaceholderIndex(const std::string &token);
// Index of the token that begins at pos (0-based) of the template, or -1;
// also -1 for a pos at or past the template's end.
int MatchPlaceholderAt(const std::string &templ, std::size_t pos);
// The template with every token replaced by its current value, in one pass
// from left to right; values are never scanned again, and a '%' that begins
// no token is copied.
std::string ExpandTemplate(const std::string &templ);
// The expansion of the option "NewReplayName". Needs the store Options.
std::string ExpandNewReplayName();

// The six separator and format options as one save uses them. The member
// defaults are the settings' defaults.
struct TNameFormat {
  std::string TeamSeparator = "-vs-";      // "%TC", between teams
  std::string PlayerSeparator = "+";       // "%PC", players and observers
  std::string CountSeparator = "x";        // "%NC", between team sizes
  std::string PlayerFormat = "%PN [%PSR]"; // "%PS", one player
  std::string ObserversText;               // "%OE", "%obsexist" with some
  std::string NoObserversText;             // "%ONE", "%obsexist" with none
};

// The six options of the store Options, each expanded with the current
// values. The store is not written: each save expands the options' own text.
TNameFormat ExpandNameFormat();

// A replay as read for its name: its header, and its whole game when the
// names need it (ReadGameForNames).
struct TReadForName {
  TReplay Replay;
  TGame Game;
  bool HasGame = false;
};
// Reads the replay at the path for its name, for reading only (a replay
// the game left read-only, or another user's, is named as any other). The
// save cycle does it before it takes the folder's lock. Needs the store
// Options.
void ReadForName(const std::string &path, TReadForName &read);
// Makes all values ready for the replay file at the path, already read for
// its name, found in the replay folder `folder` (the value of "%rp"): the
// clock values (SetClockValues), then the rest as PrepareValues of what was
// read. Needs the store Options.
void PrepareValues(const std::string &path, const std::string &folder,
                   const TReadForName &read);
// The same, reading the replay first.
void PrepareValues(const std::string &path, const std::string &folder);
// The values other than the clock values, which stay as they are, for a
// replay already read: the fixed values, then the replay values in the
// options expanded for this save (ExpandNameFormat), so an option may use
// this save's clock and fixed values, and a replay token inside an option
// gives the previous save's value. For tools, which read replays they may
// not write and set the clock themselves. Needs the store Options.
void PrepareValues(const TReplay &replay, const std::string &folder);
// The same, with the whole game read (or null: "%length", "%winner" and
// "%result" are then empty).
void PrepareValues(const TReplay &replay, const std::string &folder,
                   const TGame *game);
// True when the template "NewReplayName", or an option it expands, holds
// "%length", "%winner" or "%result": only then is the whole game read.
// Needs the store Options.
bool NamesNeedWholeGame();
// Reads the whole game of the replay at the path into game when names need
// it and the header was read; false (game untouched) otherwise. A game read
// only in part still gives what was read.
bool ReadGameForNames(const std::string &path, const TReplay &replay,
                      TGame &game);
// Sets "%length" ("23m05s"), "%winner" (the winning team's players joined
// by the player separator) and "%result" (the saver's "W", "L" or "D"); all
// empty without a game, or where the game does not tell.
void SetGameValues(const TReplay &replay, const TGame *game,
                   const TNameFormat &format);
// Sets the eleven clock values from the local time now, when the file at the
// path can be opened for reading while sharing nothing; otherwise (another
// program holds it, it is missing) they keep their values, unless they have
// none yet: then they are taken from the local time all the same.
void SetClockValues(const std::string &path);
// The same from a given time, whatever any file; for tools and tests.
void SetClockValuesAt(const platform::LocalTime &time);
// Sets the seven replay values from a replay already read; one that could not
// be read is empty and gives empty values, "Ladder" and the "%ONE" text.
void SetReplayValues(const TReplay &replay, const TNameFormat &format);

// A player's name or the map name made safe as part of a file name: control
// bytes and \ / : * ? " < > | become '_', and a name of dots only becomes as
// many '_'. Every other byte, and an empty name, stays as it is.
std::string SafeName(const std::string &name);

// The "%" words of the template that begin no token, each once, in the order
// they first appear: a '%' and the ASCII letters and digits after it. A '%'
// followed by neither ("100%", "% ") is plain text, not a mistake.
std::vector<std::string> UnknownTokens(const std::string &templ);
// UnknownTokens of "NewReplayName", each with a warning record, since they
// go into every name as they stand. Needs the store Options.
std::vector<std::string> LogUnknownTokens();

// Race and game type names; empty text for an unknown code.
std::string RaceShortName(std::uint8_t race);
std::string RaceLongName(std::uint8_t race);
std::string GameTypeName(std::uint8_t gameType);

// One player in the format: the first "%PSR", then the first "%PR", then the
// first "%PN" of the text as it stands is replaced by the short race name,
// the long race name and the safe name. The name is inserted last and is
// never searched; later occurrences of a token stay literal.
std::string FormatPlayer(const TPlayer &player, const std::string &format);
// A team's players joined by the player separator.
std::string FormatTeam(const TReplay &replay, const TTeam &team,
                       const TNameFormat &format);
// The teams joined by the team separator: the value of "%players".
std::string FormatTeams(const TReplay &replay, const TNameFormat &format);
// The observers joined by the player separator: the value of "%observers".
std::string FormatObservers(const TReplay &replay, const TNameFormat &format);
// "FFA" for more than two teams of one player each, else the team sizes
// joined by the count separator; empty text without teams.
std::string PlayerCountText(const TReplay &replay, const TNameFormat &format);
