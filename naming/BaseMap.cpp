#include "naming/BaseMap.h"

#include <cstddef>
#include <string_view>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[i]) != prefix[i])
      return false;
  return true;
}

bool IsSeparator(char c) { return c == '_' || c == '-' || c == ' '; }

// Takes one prefix off the front: "(2)", a ladder's name followed by
// underscores, or a number (a date, a time, a ladder's map id) followed by
// an underscore. False when none is there.
bool DropPrefix(std::string_view &name) {
  if (name.size() > 2 && name[0] == '(' && IsDigit(name[1])) {
    std::size_t i = 1;
    while (i < name.size() && IsDigit(name[i]))
      ++i;
    if (i < name.size() && name[i] == ')') {
      name.remove_prefix(i + 1);
      return true;
    }
  }
  for (std::string_view ladder : {"w3c_", "w3arena_", "1v1_"})
    if (StartsWithNoCase(name, ladder)) {
      name.remove_prefix(ladder.size());
      while (!name.empty() && name[0] == '_')
        name.remove_prefix(1);
      return true;
    }
  std::size_t i = 0;
  while (i < name.size() && IsDigit(name[i]))
    ++i;
  if (i > 0 && i < name.size() && name[i] == '_') {
    name.remove_prefix(i + 1);
    return true;
  }
  return false;
}

// Takes one tail off the end: a bracketed note, "_LV", "_anon" or ".anon"
// (a ladder's anonymised copy), or a version behind a separator: digits and
// dots after a 'v' or with at least one dot, or "v2-0". A 'v' with a dotted
// version needs no separator ("Refugev1.2"). False when none is there.
bool DropTail(std::string_view &name) {
  if (!name.empty() && (name.back() == ']' || name.back() == ')')) {
    const char open = name.back() == ']' ? '[' : '(';
    const std::size_t at = name.rfind(open);
    if (at != std::string_view::npos && at > 0) {
      name.remove_suffix(name.size() - at);
      return true;
    }
  }
  if (name.size() > 3 && IsSeparator(name[name.size() - 3]) &&
      Lower(name[name.size() - 2]) == 'l' && Lower(name.back()) == 'v') {
    name.remove_suffix(3);
    return true;
  }
  if (name.size() > 5 &&
      (IsSeparator(name[name.size() - 5]) || name[name.size() - 5] == '.')) {
    const std::string_view tail = name.substr(name.size() - 4);
    if (StartsWithNoCase(tail, "anon")) {
      name.remove_suffix(5);
      return true;
    }
  }
  std::size_t start = name.size();
  bool dot = false;
  while (start > 0 && (IsDigit(name[start - 1]) || name[start - 1] == '.' ||
                       name[start - 1] == '-')) {
    dot = dot || name[start - 1] == '.';
    --start;
  }
  // "v2-0" and "-1.3": a hyphen only between digits.
  while (start < name.size() && name[start] == '-')
    ++start;
  if (start == name.size() || !IsDigit(name[start]) || !IsDigit(name.back()))
    return false;
  const bool hyphen = name.substr(start).find('-') != std::string_view::npos;
  if (start > 0 && Lower(name[start - 1]) == 'v') {
    --start;
    if (dot && start > 1 && !IsSeparator(name[start - 1])) {
      name.remove_suffix(name.size() - start);
      return true;
    }
  } else if (!dot || hyphen) {
    return false; // "Map 2" may be a name of its own
  }
  if (start == 0 || !IsSeparator(name[start - 1]))
    return false;
  name.remove_suffix(name.size() - start);
  return true;
}

} // namespace

std::string BaseMapName(const std::string &mapName) {
  std::string_view name = mapName;
  while (DropPrefix(name)) {
  }
  bool dropped = true;
  while (dropped) {
    dropped = DropTail(name);
    while (!name.empty() && IsSeparator(name.back())) {
      name.remove_suffix(1);
      dropped = true;
    }
  }
  if (name.empty())
    return mapName;
  return std::string(name);
}
