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
  for (std::string_view ladder : {"w3c_", "w3arena_"})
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

// Takes one tail off the end: a bracketed note, "_LV", or a version (digits
// and dots, after a 'v' or with at least one dot) behind a separator. False
// when none is there.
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
  std::size_t start = name.size();
  bool dot = false;
  while (start > 0 && (IsDigit(name[start - 1]) || name[start - 1] == '.')) {
    dot = dot || name[start - 1] == '.';
    --start;
  }
  if (start == name.size() || !IsDigit(name[start]))
    return false;
  if (start > 0 && Lower(name[start - 1]) == 'v') {
    --start;
  } else if (!dot) {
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
