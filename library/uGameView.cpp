/*
 * Turns each game that was read into the view the library page opens, and writes those views into
 * script shard files. GameViewJson builds a view's JSON, in which build orders point into a shared
 * table of kinds, and AppendViewChat builds the chat part. GameViewKey names a game, and
 * GameViewShard maps that key onto one of GameViewShards files by a 64-bit FNV-1a hash.
 * WriteGameViews groups the views by shard, rewrites only shards whose first-line hash differs,
 * and removes shard files no view uses. IsGameViewJson checks view text read back from the record
 * before it goes into a script.
 */
#include "library/uGameView.h"

#include <cstdio>

#include "filework/uFileWork.h"
#include "library/uLibrary.h"
#include "platform/Platform.h"

namespace {

// FNV-1a: each byte is xored in, then the result is multiplied by the prime. It feeds the keys,
// the shards and each shard file's first line.
std::uint64_t Fnv(const std::string &bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : bytes) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// Always 16 digits with leading zeros, so 255 gives 00000000000000ff; the 17th byte holds the
// terminator.
std::string Hex(std::uint64_t h) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(h));
  return text;
}

// Truncates, so 1999 ms gives 1, and any negative time gives 0.
std::string Seconds(std::int32_t ms) {
  return std::to_string(ms < 0 ? 0 : ms / 1000);
}

int KindCode(const std::string &kind) {
  static const char *const kinds[] = {"unit", "building", "upgrade", "item"};
  for (int k = 0; k < 4; ++k)
    if (kind == kinds[k])
      return k;
  return 0;
}

std::string ShardName(unsigned shard) {
  char name[8];
  std::snprintf(name, sizeof name, "%02x.js", shard);
  return name;
}

// The shard a file name of the folder stands for, or -1 for any other file.
int ShardOfName(const std::string &name) {
  // Only two lower-case hex digits before ".js" count. So "1f.js" gives 1*16+15 = 31, "1F.js"
  // gives -1, and no result exceeds 255.
  if (name.size() != 5 || name.compare(2, 3, ".js") != 0)
    return -1;
  int shard = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    const char c = name[i];
    if (c >= '0' && c <= '9')
      shard = shard * 16 + (c - '0');
    else if (c >= 'a' && c <= 'f')
      shard = shard * 16 + (c - 'a' + 10);
    else
      return -1;
  }
  return shard;
}

// The first bytes of the file, up to `size`; empty when it cannot be read.
std::string FileStart(const std::string &path, std::size_t size) {
  const platform::FileHandle file = platform::OpenFile(
      path, platform::AccessRead, platform::ShareRead | platform::ShareWrite,
      platform::Disposition::OpenExisting);
  if (file == platform::InvalidFile)
    return {};
  std::string text(size, '\0');
  // Uses a single read and cuts the text to what that read returned, which is shorter when the
  // file is.
  text.resize(platform::ReadFile(file, text.data(), text.size()));
  platform::CloseFile(file);
  return text;
}

} // namespace

std::string GameViewJson(const TGame &game) {
  std::vector<std::string> ids; // "k": each id once, in order of first use
  std::string kinds;
  // Returns the id's index in "k" and appends [id, name, kind code] the first time an id is seen.
  // Orders A, B, A give the indexes 0, 1, 0 and two kinds.
  const auto indexOf = [&](const TBuildOrder &o) {
    for (std::size_t k = 0; k < ids.size(); ++k)
      if (ids[k] == o.Id)
        return k;
    ids.push_back(o.Id);
    if (!kinds.empty())
      kinds += ',';
    kinds += '[';
    AppendJsonString(kinds, o.Id, true);
    kinds += ',';
    AppendJsonString(kinds, o.Name, true);
    kinds += ',' + std::to_string(KindCode(o.Kind)) + ']';
    return ids.size() - 1;
  };
  std::string out = "{\"p\":[";
  for (std::size_t p = 0; p < game.Players.size(); ++p) {
    const TPlayerGame &pg = game.Players[p];
    if (p > 0)
      out += ',';
    out += "{\"i\":" + std::to_string(pg.Id) + ",\"b\":[";
    for (std::size_t k = 0; k < pg.Build.size(); ++k) {
      if (k > 0)
        out += ',';
      // Each order adds two flat numbers, its second and its kind index.
      out += Seconds(pg.Build[k].Time) + ',' +
             std::to_string(indexOf(pg.Build[k]));
    }
    out += "],\"bx\":" + std::to_string(pg.BuildOmitted) + ",\"a\":[";
    for (std::size_t k = 0; k < pg.ApmTimeline.size(); ++k) {
      if (k > 0)
        out += ',';
      out += std::to_string(pg.ApmTimeline[k]);
    }
    out += "],\"h\":[";
    for (std::size_t h = 0; h < pg.Heroes.size(); ++h) {
      const THero &hero = pg.Heroes[h];
      if (h > 0)
        out += ',';
      out += '[';
      AppendJsonString(out, hero.Id, true);
      out += ',';
      AppendJsonString(out, hero.Name.empty() ? hero.Id : hero.Name, true);
      out += ",[";
      // Only the skills are cut here, at MaxViewSkills.
      for (std::size_t s = 0; s < hero.Skills.size() && s < MaxViewSkills;
           ++s) {
        const TSkill &skill = hero.Skills[s];
        if (s > 0)
          out += ',';
        out += Seconds(skill.Time) + ',';
        AppendJsonString(out, skill.Id, true);
        out += ',';
        AppendJsonString(out, skill.Name.empty() ? skill.Id : skill.Name, true);
      }
      out += "]]";
    }
    out += "]}";
  }
  return out + "],\"k\":[" + kinds + "]}";
}

bool IsGameViewJson(const std::string &text) {
  std::string open; // the brackets not closed yet
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i > 0 && open.empty())
      return false; // anything after the object
    if (inString) {
      if (static_cast<std::uint8_t>(c) < 0x20 || c == '<' || c == '>')
        return false;
      if (c == '\\')
        ++i; // the escaped character, whatever it is
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      open += c;
    } else if (c == ']' || c == '}') {
      if (open.empty() || open.back() != (c == ']' ? '[' : '{'))
        return false;
      open.pop_back();
    } else if (!(c == ',' || c == ':' || c == '-' || (c >= '0' && c <= '9'))) {
      return false;
    }
    if (open.empty() && i + 1 < text.size())
      return false;
  }
  // A bare number or a top-level array fails here, since the text must open with '{', close every
  // bracket and leave no string open.
  return !text.empty() && text.front() == '{' && open.empty() && !inString;
}

std::string GameViewKey(const std::string &gameId, const std::string &relPath) {
  // With no game id, the key is "f" plus 16 hex digits of the path's hash, 17 characters in all.
  return gameId.empty() ? "f" + Hex(Fnv(relPath)) : gameId;
}

unsigned GameViewShard(const std::string &key) {
  // The same key always lands in the same shard, from 0 to 255.
  return static_cast<unsigned>(Fnv(key) % GameViewShards);
}

void AppendViewChat(std::string &chat, std::int32_t timeMs,
                    const std::string &from, std::int32_t to,
                    const std::string &text) {
  if (!chat.empty())
    chat += ',';
  // Four flat values per message, with commas between messages; the caller adds the brackets.
  chat += Seconds(timeMs) + ',';
  AppendJsonString(chat, from, true);
  chat += ',' + std::to_string(to) + ',';
  AppendJsonString(chat, text, true);
}

bool WriteGameViews(const std::string &folder,
                    const std::vector<TGameView> &views) {
  std::vector<std::string> bodies(GameViewShards);
  std::vector<bool> used(GameViewShards, false);
  for (const TGameView &v : views) {
    const unsigned shard = GameViewShard(v.Key);
    used[shard] = true;
    std::string &body = bodies[shard];
    body += "quorvelGame(";
    AppendJsonString(body, v.Key, true);
    // Each view becomes one line of its shard, in the order of views, and an empty View is written
    // as null.
    body += ',' + (v.View.empty() ? std::string("null") : v.View) + ",[" +
            v.Chat + "]," + std::to_string(v.ChatLeft) + ");\n";
  }
  const std::string dir = JoinPath({folder, GameViewFolder});
  if (!IsDirectory(dir))
    platform::CreateDir(dir);
  bool ok = true;
  const std::string temp = JoinPath(
      {dir, "~Quorvel-" + std::to_string(platform::ProcessId()) + ".tmp"});
  for (unsigned shard = 0; shard < GameViewShards; ++shard) {
    if (!used[shard])
      continue;
    // The first line is "// Quorvel ", 16 hex digits and a line end, 11 + 16 + 1 = 28 bytes,
    // exactly what the check below reads back.
    const std::string text =
        "// Quorvel " + Hex(Fnv(bodies[shard])) + "\n" + bodies[shard];
    const std::string path = JoinPath({dir, ShardName(shard)});
    // The hash in the first line tells a shard that did not change.
    if (FileStart(path, 28) == text.substr(0, 28))
      continue;
    // The write comes before "&& ok", so one failed shard does not stop the others from being
    // written.
    ok = WriteFileWhole(path, temp, text.data(), text.size(), false) && ok;
  }
  std::vector<std::string> files, folders;
  platform::ListFolder(dir, files, folders);
  for (const std::string &name : files) {
    // Shards no game uses, and what a writer killed mid-write left.
    const int shard = ShardOfName(name);
    if ((shard >= 0 && !used[static_cast<unsigned>(shard)]) || StaleTemp(name))
      platform::RemoveFile(JoinPath({dir, name}));
  }
  return ok;
}

std::vector<std::string> FoldersFromReplays(const std::string &folder) {
  std::vector<std::string> parts;
  std::string part;
  // The added '\\' ends the last name, and empty names from doubled or leading separators are
  // dropped.
  for (const char c : folder + '\\') {
    if (c == '\\' || c == '/') {
      if (!part.empty())
        parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // Searches from the deepest name up, so the nearest match wins, and the names keep their case:
  // C:\Games\Replays\Ladder\2v2 gives Replays, Ladder, 2v2.
  for (std::size_t k = parts.size(); k-- > 0;) {
    std::string low = parts[k];
    for (char &c : low)
      c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (low == "replays" || low == "replay")
      return std::vector<std::string>(parts.begin() + static_cast<long>(k),
                                      parts.end());
  }
  return {};
}
