// File names: the placeholder tokens of a template, their values for one
// replay, and template expansion.
//
// Indices are 0-based throughout: PlaceholderNames[0] is "%%".
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/Platform.h"
#include "replay/uTReplay.h"

constexpr int PlaceholderCount = 19;

// The tokens, in the order they are tried at a position.
extern const std::array<const char *, PlaceholderCount> PlaceholderNames;
// Their current values; empty at start, kept from one save to the next.
extern std::array<std::string, PlaceholderCount> PlaceholderValues;

// Index of the token equal to the text, or -1.
int PlaceholderIndex(const std::string &token);
// Index of the token that begins at pos (0-based) of the template, or -1.
int MatchPlaceholderAt(const std::string &templ, std::size_t pos);
// The template with every token replaced by its current value; values are
// never scanned again.
std::string ExpandTemplate(const std::string &templ);
// The expansion of the option "NewReplayName".
std::string ExpandNewReplayName();

// Makes all values ready for the replay file at the path: the fixed values,
// the clock values, the six separator and format options (expanded for this
// save only, the store is not written), then the replay values.
void PrepareValues(const std::string &path);
// Sets the nine clock values from the local time now, unless the file at the
// path cannot be opened without sharing; then they keep their values.
void SetClockValues(const std::string &path);
// The same from a given time, for tools and tests.
void SetClockValuesAt(const platform::LocalTime &time);
// Reads the replay at the path and sets the six replay values.
void SetReplayValues(const std::string &path);

// A player's name or the map name made safe as part of a file name: control
// bytes and \ / : * ? " < > | become '_', and a name of dots only becomes as
// many '_'.
std::string SafeName(const std::string &name);

std::string RaceShortName(std::uint8_t race);
std::string RaceLongName(std::uint8_t race);
std::string GameTypeName(std::uint8_t gameType);
std::string FormatPlayer(const TPlayer &player);
std::string FormatTeam(const TReplay &replay, const TTeam &team);
std::string FormatTeams(const TReplay &replay);
std::string FormatObservers(const TReplay &replay);
std::string PlayerCountText(const TReplay &replay);
