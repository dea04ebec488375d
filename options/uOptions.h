// The options store: fourteen named strings, their defaults, and the settings
// file Quorvel.ini beside the program.
#pragma once

#include <array>
#include <string>
#include <vector>

constexpr int OptionCount = 14;

// Keys in upper case, in the order of TOptions::Values.
extern const std::array<const char *, OptionCount> OptionKeys;

class TOptions {
public:
  // Fills the defaults; the replay folder comes from the game's registry
  // entry, which may write a warning record.
  TOptions();

  // Index 0 .. 13 of the key, ASCII letters compared without case; -1 when
  // it is not an option key.
  int IndexOf(const std::string &key) const;
  // The option's value; empty text and an error record for an unknown key.
  // The reference stays valid until the option is next set.
  const std::string &Get(const std::string &key) const;
  // Replaces the option's value in memory; an error record and no change
  // for an unknown key.
  void Set(const std::string &key, const std::string &value);
  // Applies Quorvel.ini beside the program over the current values. Returns
  // the lines skipped, as LoadFromText does.
  std::vector<std::string> LoadFromFile();
  // The same from a given settings file (tests and tools).
  std::vector<std::string> LoadFromFile(const std::string &path);
  // True once a loaded settings file has set the option; it stays true, as
  // the value stays, when a later file no longer sets it. False for an
  // unknown key.
  bool SetByFile(const std::string &key) const;
  // The same from the bytes of a settings file already read. Each line
  // skipped, one that is not "key = value" or names no option, gets a
  // warning record and one English text in the result, for a tool to show
  // ("line 3: unknown key \"ReplayPath\""); so does a LogLanguage the log
  // does not know. The log's language follows LogLanguage, for the records
  // of this load too.
  std::vector<std::string> LoadFromText(const std::string &content);

  std::array<std::string, OptionCount> Values;
  std::array<bool, OptionCount> FromFile{};
};

// The process's one store, created at start-up.
extern TOptions *Options;

// The value the settings file at `path` gives the key (ASCII letters of the
// key in any case; the last line wins), read without a record in the log:
// what a second copy of the program needs before it ends. Empty text when
// the file gives none or cannot be read.
std::string SettingInFile(const std::string &path, const std::string &key);
