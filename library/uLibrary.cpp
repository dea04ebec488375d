#include "library/uLibrary.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <utility>
#include <vector>

#include "filework/uFileWork.h"
#include "filework/uParallel.h"
#include "filing/FileReplays.h"
#include "filing/uRecord.h"
#include "library/PageAssets.h"
#include "library/uGameView.h"
#include "naming/BaseMap.h"
#include "options/uOptions.h"
#include "platform/Platform.h"
#include "replay/uGame.h"
#include "replay/uTReplay.h"

namespace {

// Replays read per UpdateLibrary beyond the new one, so that a library made
// before the page existed fills in without holding up the program.
constexpr int ReadsPerUpdate = 20;

// What one game may put in the record and the page of its chat: its first
// messages up to so many, and so many bytes of their text; the rest is
// counted. A game spammed full of chat costs no more than that (the whole
// chat is `info --full`'s).
constexpr std::size_t ShownChatMessages = 200;
constexpr std::size_t ShownChatBytes = 16 * 1024;

// ---- One replay's game, as the page shows it --------------------------------

struct TShownPlayer {
  std::string Name;
  std::int32_t Team = 0;
  std::int32_t Race = 0;
  std::int32_t Played = -1; // race told from what was made; -1 unknown
  std::int32_t Apm = 0;
  std::int32_t LeftAt = 0; // ms
  std::int32_t Result = 0; // 0 unknown, 1 won, 2 lost, 3 draw, 4 left
  std::string Heroes;      // "Hpal3Hmkg1"
  bool Computer = false;   // a computer player: no one's opponent
};

struct TShownChat {
  std::int32_t Time = 0; // ms
  std::string From;
  std::int32_t To = 0; // 0 all, 1 allies, 2 observers, 3 private
  std::string Text;
};

struct TShownGame {
  bool Readable = false;
  std::string Reason; // why not, when not readable
  std::int64_t Size = -1;
  std::int64_t Ticks = 0; // the file's modification stamp
  std::string GameId;
  std::int64_t Time = 0;   // the game's local time, in seconds as if UTC
  std::int32_t Length = 0; // ms
  std::string Map, ShownMap;
  std::int32_t Type = 0;
  std::int32_t Winner = -1;
  bool Complete = false;
  std::string Saver;
  std::vector<TShownPlayer> Players;
  std::vector<TShownChat> Chat;
  std::int32_t ChatLeft = 0; // messages beyond those kept in Chat
  // What the game's own view shows beyond the table (GameViewJson); empty
  // when the record held the game from before views were kept.
  std::string View;
};

// Seconds from 1970-01-01 to the given day and time, the calendar's own
// arithmetic with no time zone: the page shows it back as it was.
std::int64_t SecondsOf(const platform::LocalTime &t) {
  const std::int64_t y = t.Year - (t.Month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t m = t.Month;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.Day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = era * 146097 + doe - 719468;
  return days * 86400 + t.Hour * 3600 + t.Minute * 60 + t.Second;
}

std::int32_t ResultCode(const std::string &result) {
  static const char *const codes[] = {"won", "lost", "draw", "left"};
  for (std::int32_t k = 0; k < 4; ++k)
    if (result == codes[k])
      return k + 1;
  return 0;
}

std::int32_t ToCode(const std::string &to) {
  static const char *const codes[] = {"allies", "observers", "private"};
  for (std::int32_t k = 0; k < 3; ++k)
    if (to == codes[k])
      return k + 1;
  return 0;
}

// Keeps the first messages of the game's chat that fit the bounds; the
// rest are counted.
void BoundChat(TShownGame &g) {
  std::size_t kept = 0, bytes = 0;
  while (kept < g.Chat.size() && kept < ShownChatMessages &&
         bytes + g.Chat[kept].Text.size() <= ShownChatBytes)
    bytes += g.Chat[kept++].Text.size();
  g.ChatLeft = static_cast<std::int32_t>(std::min<std::int64_t>(
      INT32_MAX,
      std::int64_t(g.ChatLeft) + std::int64_t(g.Chat.size() - kept)));
  g.Chat.resize(kept);
}

// Reads the replay at the path (whose file has the stamp) for the page.
TShownGame ReadShownGame(const std::string &path,
                         const platform::FileStamp &stamp) {
  TShownGame g;
  g.Size = stamp.Size;
  g.Ticks = stamp.Modified;
  TReplay replay;
  replay.LoadFromFile(path, LoadReadOnly);
  if (replay.LoadResult != LoadOk) {
    g.Reason = replay.LoadResult == LoadCannotOpen  ? "cannot be opened"
               : replay.LoadResult == LoadNotReplay ? "not a replay"
                                                    : "damaged or unsupported "
                                                      "game header";
    return g;
  }
  g.Readable = true;
  TGame game;
  ReadWholeGame(path, replay, game);
  platform::LocalTime time{};
  if (GameTimeFromName(PathName(path), time) ||
      platform::GetFileLocalTime(path, time))
    g.Time = SecondsOf(time);
  g.GameId = game.GameId;
  g.Length = game.Length;
  g.Map = replay.MapName;
  g.ShownMap = BaseMapName(replay.MapName);
  g.Type = replay.GameType;
  g.Winner = game.Winner;
  g.Complete = game.Complete;
  g.View = GameViewJson(game);
  const auto nameOf = [&](std::int32_t id) {
    for (std::int32_t i = 0; i < replay.PlayerCount; ++i)
      if (replay.Players[static_cast<std::size_t>(i)].Id == id && id > 0)
        return replay.Players[static_cast<std::size_t>(i)].Name;
    return std::string();
  };
  g.Saver = nameOf(game.Saver);
  // The game's players are those of the replay that are not observers, in
  // the same order.
  std::size_t k = 0;
  for (std::int32_t i = 0; i < replay.PlayerCount; ++i) {
    bool observer = false;
    for (std::int32_t o = 0; o < replay.Observers.Count; ++o)
      observer = observer ||
                 replay.Observers.Members[static_cast<std::size_t>(o)] == i;
    if (observer || k >= game.Players.size())
      continue;
    const TPlayer &p = replay.Players[static_cast<std::size_t>(i)];
    const TPlayerGame &pg = game.Players[k++];
    TShownPlayer s;
    s.Name = p.Name;
    s.Computer = p.Id == 0;
    s.Team = p.Team;
    s.Race = p.Race;
    s.Played = pg.RaceDetected;
    s.Apm = pg.Apm;
    s.LeftAt = pg.LeftAt;
    s.Result = ResultCode(pg.Result);
    for (const THero &h : pg.Heroes)
      s.Heroes += h.Id + std::to_string(h.Level);
    g.Players.push_back(s);
  }
  for (const TChat &c : game.Chat)
    g.Chat.push_back({c.Time, nameOf(c.From), ToCode(c.To), c.Text});
  BoundChat(g);
  return g;
}

// ---- The game in the record's Extra column ----------------------------------
//
//   g3 SIZE TICKS GAMEID TIME LENGTH MAP SHOWNMAP TYPE WINNER COMPLETE SAVER
//      PLAYERS CHAT CHATLEFT [VIEW]
//   (a player: NAME,TEAM,RACE,PLAYED,APM,LEFTAT,RESULT,HEROES,COMPUTER)
//   u1 SIZE TICKS REASON
// Fields are separated by blanks, records of a list by ';', the fields of a
// record by ','; every text is escaped once so it holds none of them. The
// older g1 and g2 did not mark computer players: their replays are read
// again. A g3 without VIEW is shown as it is until it is read again.

// A field that holds no list (the view, JSON full of commas) may keep its
// ',' and ';'.
std::string Escape(const std::string &text, bool list = true) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (b <= 0x20 || b == 0x7F || ch == '%' ||
        (list && (ch == ',' || ch == ';'))) {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

bool Unescape(const std::string &text, std::string &out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size())
      return false;
    const std::string two = text.substr(i + 1, 2);
    char *end = nullptr;
    const long v = std::strtol(two.c_str(), &end, 16);
    if (two.size() != 2 || end != two.c_str() + 2)
      return false;
    out += static_cast<char>(v);
    i += 2;
  }
  return true;
}

// The pieces of the text between separators, empty ones kept.
std::vector<std::string> Split(const std::string &text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    pieces.push_back(text.substr(start, at - start));
    if (at == std::string::npos)
      return pieces;
    start = at + 1;
  }
}

bool Number(const std::string &text, std::int64_t &value) {
  if (text.empty() || text.size() > 20)
    return false;
  char *end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  return end == text.c_str() + text.size();
}

bool Number32(const std::string &text, std::int32_t &value) {
  std::int64_t v = 0;
  if (!Number(text, v) || v < INT32_MIN || v > INT32_MAX)
    return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

std::string ToExtra(const TShownGame &g) {
  const std::string key =
      std::to_string(g.Size) + ' ' + std::to_string(g.Ticks);
  if (!g.Readable)
    return "u1 " + key + ' ' + Escape(g.Reason);
  std::string players;
  for (const TShownPlayer &p : g.Players) {
    if (!players.empty())
      players += ';';
    players += Escape(p.Name) + ',' + std::to_string(p.Team) + ',' +
               std::to_string(p.Race) + ',' + std::to_string(p.Played) + ',' +
               std::to_string(p.Apm) + ',' + std::to_string(p.LeftAt) + ',' +
               std::to_string(p.Result) + ',' + Escape(p.Heroes) + ',' +
               (p.Computer ? '1' : '0');
  }
  std::string chat;
  for (const TShownChat &c : g.Chat) {
    if (!chat.empty())
      chat += ';';
    chat += std::to_string(c.Time) + ',' + Escape(c.From) + ',' +
            std::to_string(c.To) + ',' + Escape(c.Text);
  }
  return "g3 " + key + ' ' + Escape(g.GameId) + ' ' + std::to_string(g.Time) +
         ' ' + std::to_string(g.Length) + ' ' + Escape(g.Map) + ' ' +
         Escape(g.ShownMap) + ' ' + std::to_string(g.Type) + ' ' +
         std::to_string(g.Winner) + ' ' + (g.Complete ? '1' : '0') + ' ' +
         Escape(g.Saver) + ' ' + players + ' ' + chat + ' ' +
         std::to_string(g.ChatLeft) + ' ' + Escape(g.View, false);
}

// False for anything that is not an Extra this code wrote: the replay is
// then read again.
bool FromExtra(const std::string &extra, TShownGame &g) {
  g = TShownGame{};
  const std::vector<std::string> f = Split(extra, ' ');
  if (f.size() < 4 || !Number(f[1], g.Size) || !Number(f[2], g.Ticks))
    return false;
  if (f[0] == "u1")
    return f.size() == 4 && Unescape(f[3], g.Reason);
  if (f[0] != "g3" || (f.size() != 15 && f.size() != 16))
    return false;
  const std::string &players = f[12], &chat = f[13];
  if (!Unescape(f[3], g.GameId) || !Number(f[4], g.Time) ||
      !Number32(f[5], g.Length) || !Unescape(f[6], g.Map) ||
      !Unescape(f[7], g.ShownMap) || !Number32(f[8], g.Type) ||
      !Number32(f[9], g.Winner) || (f[10] != "0" && f[10] != "1") ||
      !Unescape(f[11], g.Saver) || !Number32(f[14], g.ChatLeft) ||
      g.ChatLeft < 0 ||
      (f.size() == 16 && (!Unescape(f[15], g.View) || !IsGameViewJson(g.View))))
    return false;
  g.Readable = true;
  g.Complete = f[10] == "1";
  if (!players.empty())
    for (const std::string &record : Split(players, ';')) {
      const std::vector<std::string> p = Split(record, ',');
      TShownPlayer s;
      if (p.size() != 9 || !Unescape(p[0], s.Name) || !Number32(p[1], s.Team) ||
          !Number32(p[2], s.Race) || !Number32(p[3], s.Played) ||
          !Number32(p[4], s.Apm) || !Number32(p[5], s.LeftAt) ||
          !Number32(p[6], s.Result) || !Unescape(p[7], s.Heroes) ||
          (p[8] != "0" && p[8] != "1"))
        return false;
      s.Computer = p[8] == "1";
      g.Players.push_back(s);
    }
  if (!chat.empty())
    for (const std::string &record : Split(chat, ';')) {
      const std::vector<std::string> c = Split(record, ',');
      TShownChat s;
      if (c.size() != 4 || !Number32(c[0], s.Time) || !Unescape(c[1], s.From) ||
          !Number32(c[2], s.To) || !Unescape(c[3], s.Text))
        return false;
      g.Chat.push_back(s);
    }
  BoundChat(g);
  return true;
}

// ---- The page's data --------------------------------------------------------

// A relative path as a link: every byte but letters, digits, "-._~" and
// '/' written as %XX, so any name a file system allows resolves to its file.
std::string Href(const std::string &relPath) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : relPath) {
    const auto b = static_cast<std::uint8_t>(ch);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
        (b >= '0' && b <= '9') || ch == '-' || ch == '.' || ch == '_' ||
        ch == '~' || ch == '/') {
      out += ch;
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

struct TShownFile {
  std::string RelPath;
  TShownGame Game;
};

// The text of library-data.js for the files in the folder, and each game's
// view.
std::string PageData(const std::string &folder,
                     const std::vector<TShownFile> &files, std::size_t unread,
                     TLibrarySummary &summary, std::vector<TGameView> &views) {
  // Copies of one game together: the first of each game in file order
  // gives the group its place.
  std::vector<std::vector<const TShownFile *>> games;
  std::vector<const TShownFile *> bad;
  std::unordered_map<std::string, std::size_t> byId;
  for (const TShownFile &f : files) {
    if (!f.Game.Readable) {
      bad.push_back(&f);
      continue;
    }
    const std::string id =
        f.Game.GameId.empty() ? "file:" + f.RelPath : f.Game.GameId;
    const auto [at, added] = byId.emplace(id, games.size());
    if (added)
      games.emplace_back();
    games[at->second].push_back(&f);
  }
  summary.Games = games.size();
  summary.Replays = files.size() - bad.size();
  summary.Unreadable = bad.size();
  summary.Unread = unread;

  std::unordered_map<std::string, std::size_t> names, maps;
  std::string nameList, mapList;
  const auto nameIndex = [&](const std::string &name) -> long {
    const auto [at, added] = names.emplace(name, names.size());
    if (added) {
      if (names.size() > 1)
        nameList += ',';
      AppendJsonString(nameList, name, true);
    }
    return static_cast<long>(at->second);
  };
  const auto mapIndex = [&](const TShownGame &g) {
    const auto [at, added] =
        maps.emplace(g.ShownMap + '\n' + g.Map, maps.size());
    if (added) {
      if (maps.size() > 1)
        mapList += ',';
      if (g.ShownMap == g.Map) {
        AppendJsonString(mapList, g.Map, true);
      } else {
        mapList += '[';
        AppendJsonString(mapList, g.ShownMap, true);
        mapList += ',';
        AppendJsonString(mapList, g.Map, true);
        mapList += ']';
      }
    }
    return at->second;
  };
  const auto seconds = [](std::int32_t ms) {
    return std::to_string((static_cast<std::int64_t>(ms) + 500) / 1000);
  };

  std::string list;
  for (const std::vector<const TShownFile *> &copies : games) {
    // The copy that tells the most: a whole one, else the longest.
    const TShownFile *best = copies.front();
    std::int64_t time = best->Game.Time;
    for (const TShownFile *c : copies) {
      if ((c->Game.Complete && !best->Game.Complete) ||
          (c->Game.Complete == best->Game.Complete &&
           c->Game.Length > best->Game.Length))
        best = c;
      time = std::min(time, c->Game.Time);
    }
    const TShownGame &g = best->Game;
    TGameView view{
        GameViewKey(g.GameId, best->RelPath), g.View, {}, g.ChatLeft};
    for (const TShownChat &c : g.Chat)
      AppendViewChat(view.Chat, c.Time, c.From, c.To, c.Text);
    if (!list.empty())
      list += ",\n";
    list += '[' + std::to_string(time) + ',' + seconds(g.Length) + ',' +
            std::to_string(mapIndex(g)) + ',' + std::to_string(g.Type) + ',' +
            std::to_string(g.Winner) + ',' + (g.Complete ? '1' : '0') + ",[";
    for (std::size_t k = 0; k < copies.size(); ++k) {
      if (k > 0)
        list += ',';
      AppendJsonString(list, Href(copies[k]->RelPath), true);
      list += ',' + std::to_string(copies[k]->Game.Saver.empty()
                                       ? -1
                                       : nameIndex(copies[k]->Game.Saver));
    }
    list += "],[";
    for (std::size_t k = 0; k < g.Players.size(); ++k) {
      const TShownPlayer &p = g.Players[k];
      if (k > 0)
        list += ',';
      list += '[' + std::to_string(nameIndex(p.Name)) + ',' +
              std::to_string(p.Team) + ',' + std::to_string(p.Race) + ',' +
              std::to_string(p.Played) + ',' + std::to_string(p.Apm) + ',' +
              seconds(p.LeftAt) + ',' + std::to_string(p.Result) + ',';
      AppendJsonString(list, p.Heroes, true);
      list += p.Computer ? ",1]" : "]";
    }
    list += "],";
    AppendJsonString(list, view.Key, true);
    list += ',' + std::to_string(GameViewShard(view.Key)) + ']';
    views.push_back(std::move(view));
  }
  std::string unreadable;
  for (const TShownFile *f : bad) {
    if (!unreadable.empty())
      unreadable += ',';
    unreadable += '[';
    AppendJsonString(unreadable, Href(f->RelPath), true);
    unreadable += ',';
    AppendJsonString(unreadable, f->Game.Reason, true);
    unreadable += ']';
  }
  std::string replays;
  for (const std::string &name : FoldersFromReplays(folder)) {
    if (!replays.empty())
      replays += ',';
    AppendJsonString(replays, name, true);
  }
  const platform::LocalTime now = platform::GetLocalTime();
  char made[32];
  std::snprintf(made, sizeof made, "%04d-%02d-%02d %02d:%02d", now.Year,
                now.Month, now.Day, now.Hour, now.Minute);
  return "// The games of the library page, written by Quorvel.\n"
         "var QUORVEL_LIBRARY = {\"v\":1,\"made\":\"" +
         std::string(made) + "\",\"x\":" + std::to_string(unread) + ",\"r\":[" +
         replays + "]" + ",\n\"n\":[" + nameList + "],\n\"m\":[" + mapList +
         "],\n\"g\":[\n" + list + "],\n\"u\":[" + unreadable + "]};\n";
}

// Writes the file whole: under a temporary name of this process, then
// renamed over the old one.
bool WriteWhole(const std::string &folder, const std::string &name,
                const void *data, std::size_t size) {
  const std::string temp =
      JoinPath({folder, "~Quorvel-" + name + "-" +
                            std::to_string(platform::ProcessId()) + ".tmp"});
  return WriteFileWhole(JoinPath({folder, name}), temp, data, size, false);
}

bool WritePage(const std::string &folder, const std::vector<TShownFile> &files,
               std::size_t unread, TLibrarySummary &summary,
               std::string &error) {
  std::vector<TGameView> views;
  const std::string data = PageData(folder, files, unread, summary, views);
  summary.Page = JoinPath({folder, LibraryPageName});
  // What a writer killed mid-write left (the views' folder is swept as
  // its shards are written).
  RemoveStaleTemps(folder);
  // The views and data first and the page last, so a new page never meets
  // old data; a view is found by its game's key, whichever data found it.
  bool ok = WriteGameViews(folder, views) &&
            WriteWhole(folder, "library-data.js", data.data(), data.size());
  for (std::size_t k = 0; ok && k < PageAssetCount; ++k)
    if (std::string(PageAssets[k].Name) != LibraryPageName)
      ok = WriteWhole(folder, PageAssets[k].Name, PageAssets[k].Data,
                      PageAssets[k].Size);
  for (std::size_t k = 0; ok && k < PageAssetCount; ++k)
    if (std::string(PageAssets[k].Name) == LibraryPageName)
      ok = WriteWhole(folder, PageAssets[k].Name, PageAssets[k].Data,
                      PageAssets[k].Size);
  if (!ok)
    error = "cannot write the library page in " + platform::ShownPath(folder);
  return ok;
}

// ---- Walking the folder -----------------------------------------------------

bool IsReplayName(const std::string &name) {
  if (name.size() < 4)
    return false;
  std::string ext = name.substr(name.size() - 4);
  for (char &c : ext)
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return ext == ".w3g";
}

// The *.w3g files below the folder as relative paths with '/', in order.
void Walk(const std::string &folder, const std::string &relative,
          std::vector<std::string> &found) {
  std::vector<std::string> files, folders;
  platform::ListFolder(relative.empty() ? folder : JoinPath({folder, relative}),
                       files, folders);
  const std::string prefix = relative.empty() ? "" : relative + '\\';
  for (const std::string &f : files)
    if (IsReplayName(f) && !ChangingReplay(prefix + f))
      found.push_back(prefix + f);
  for (const std::string &d : folders)
    Walk(folder, prefix + d, found);
}

std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string Native(std::string relPath) {
  std::replace(relPath.begin(), relPath.end(), '/', '\\');
  return relPath;
}

// A new entry of the record for the file, listed by the page, not filed
// (the filing alone decides that); false when it cannot be read.
bool NewEntry(const std::string &path, const std::string &relPath,
              TFiledEntry &entry) {
  entry = TFiledEntry{};
  entry.RelPath = relPath;
  entry.Filed = false;
  platform::FileStamp stamp;
  if (!platform::GetFileStamp(path, stamp))
    return false;
  entry.MTime = stamp.UnixTime;
  return HashFile(path, entry.Size, entry.Hash);
}

// ---- Reading on every core --------------------------------------------------

constexpr std::size_t NoEntry = static_cast<std::size_t>(-1);

// A file whose game is read: its place among the page's files and in the
// record (NoEntry when the record does not hold it yet).
struct TToRead {
  std::size_t File = 0;
  std::string Path;
  platform::FileStamp Stamp{};
  std::size_t Entry = NoEntry;
  bool Made = false; // an entry for a file the record lacked
  TFiledEntry Found;
};

// Reads the games of the files (and hashes those the record lacks) on every
// core; each lands in its own place, so the order is the input's.
void ReadAll(std::vector<TShownFile> &files, std::vector<TToRead> &reads,
             const std::function<void(std::size_t)> &progress) {
  ForEachInParallel(
      reads.size(), ReaderCount(),
      [&](std::size_t k) {
        TToRead &r = reads[k];
        TShownFile &file = files[r.File];
        if (r.Entry == NoEntry)
          r.Made = NewEntry(r.Path, file.RelPath, r.Found);
        file.Game = ReadShownGame(r.Path, r.Stamp);
      },
      progress);
}

// Keeps what was read in the record's entries, in the order read; the files
// the record lacked are added at its end. True when an entry changed.
bool Remember(const std::vector<TShownFile> &files, std::vector<TToRead> &reads,
              std::vector<TFiledEntry> &entries) {
  bool changed = false;
  for (TToRead &r : reads) {
    if (r.Entry == NoEntry) {
      if (!r.Made)
        continue;
      r.Entry = entries.size();
      entries.push_back(std::move(r.Found));
    }
    entries[r.Entry].Extra = ToExtra(files[r.File].Game);
    changed = true;
  }
  return changed;
}

// Holds the folder's lock for its lifetime.
class TFolderLock {
public:
  TFolderLock(const std::string &folder, bool wait)
      : held_(platform::LockFolder(folder, wait, lock_)) {}
  ~TFolderLock() {
    if (held_)
      platform::UnlockFolder(lock_);
  }
  bool Held() const { return held_; }

private:
  platform::FolderLock lock_ = platform::NoFolderLock;
  bool held_;
};

} // namespace

bool BuildLibrary(
    const std::string &folder, TLibrarySummary &summary, std::string &error,
    const std::function<void(std::size_t, std::size_t)> &progress) {
  summary = TLibrarySummary{};
  if (!IsDirectory(folder)) {
    error = "no folder " + platform::ShownPath(folder);
    return false;
  }
  TFolderLock lock(folder, true);
  std::vector<TFiledEntry> entries;
  if (!LoadRecord(folder, entries)) {
    error = "cannot read the folder " + platform::ShownPath(folder);
    return false;
  }
  std::unordered_map<std::string, std::size_t> known;
  for (std::size_t k = 0; k < entries.size(); ++k)
    known.emplace(entries[k].RelPath, k);

  std::vector<std::string> found;
  Walk(folder, "", found);
  std::vector<TShownFile> files;
  std::vector<TToRead> reads;
  for (const std::string &name : found) {
    const std::string path = JoinPath({folder, name});
    const std::string relPath = Slashed(name);
    platform::FileStamp stamp;
    if (!platform::GetFileStamp(path, stamp))
      continue;
    const auto at = known.find(relPath);
    TShownFile file{relPath, {}};
    if (at == known.end() || !FromExtra(entries[at->second].Extra, file.Game) ||
        file.Game.Size != stamp.Size || file.Game.Ticks != stamp.Modified ||
        (file.Game.Readable && file.Game.View.empty())) {
      TToRead read;
      read.File = files.size();
      read.Path = path;
      read.Stamp = stamp;
      read.Entry = at == known.end() ? NoEntry : at->second;
      reads.push_back(std::move(read));
    }
    files.push_back(std::move(file));
  }
  const std::size_t skipped = found.size() - reads.size();
  ReadAll(files, reads, [&](std::size_t done) {
    if (progress)
      progress(skipped + done, found.size());
  });
  if (progress)
    progress(found.size(), found.size());
  summary.Read = reads.size();
  // The record is a help: a page is still worth writing when it cannot be
  // kept, the next run reads again.
  if (!reads.empty() && Remember(files, reads, entries))
    SaveRecord(folder, entries);
  return WritePage(folder, files, 0, summary, error);
}

bool UpdateLibrary(const std::string &folder,
                   const std::vector<std::string> &copies,
                   TLibrarySummary &summary, std::string &error) {
  summary = TLibrarySummary{};
  TFolderLock lock(folder, false);
  if (!lock.Held())
    return true;
  std::vector<TFiledEntry> entries;
  if (!LoadRecord(folder, entries)) {
    error = "cannot read the folder " + platform::ShownPath(folder);
    return false;
  }
  // The new copies, relative to the folder; recorded when the filing did
  // not record them.
  const std::string prefix = folder + '\\';
  std::vector<std::string> added;
  bool changed = false;
  for (const std::string &copy : copies) {
    if (copy.compare(0, prefix.size(), prefix) != 0)
      continue;
    const std::string relPath = Slashed(copy.substr(prefix.size()));
    added.push_back(relPath);
    bool recorded = false;
    for (const TFiledEntry &e : entries)
      recorded = recorded || e.RelPath == relPath;
    TFiledEntry entry;
    if (!recorded && NewEntry(copy, relPath, entry)) {
      entries.push_back(entry);
      changed = true;
    }
  }

  std::vector<TShownFile> files;
  std::vector<TToRead> reads;
  std::size_t unread = 0;
  int others = ReadsPerUpdate;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const TFiledEntry &e = entries[k];
    const std::string path = JoinPath({folder, Native(e.RelPath)});
    platform::FileStamp stamp;
    if (!IsReplayName(e.RelPath) || !platform::GetFileStamp(path, stamp))
      continue;
    TShownFile file{e.RelPath, {}};
    const bool known = FromExtra(e.Extra, file.Game) &&
                       file.Game.Size == stamp.Size &&
                       file.Game.Ticks == stamp.Modified;
    // A game recorded before views were kept is shown without its view
    // until its turn to be read comes.
    const bool viewless = known && file.Game.Readable && file.Game.View.empty();
    if (!known || viewless) {
      const bool turn =
          std::find(added.begin(), added.end(), e.RelPath) != added.end() ||
          others-- > 0;
      if (!turn && !known) {
        ++unread;
        continue;
      }
      if (turn) {
        TToRead read;
        read.File = files.size();
        read.Path = path;
        read.Stamp = stamp;
        read.Entry = k;
        reads.push_back(std::move(read));
      }
    }
    files.push_back(std::move(file));
  }
  ReadAll(files, reads, nullptr);
  summary.Read = reads.size();
  changed = Remember(files, reads, entries) || changed;
  if (changed)
    SaveRecord(folder, entries);
  return WritePage(folder, files, unread, summary, error);
}

namespace {

TLibraryGame LibraryGameOf(const TShownGame &g) {
  TLibraryGame game;
  game.GameId = g.GameId;
  game.Length = g.Length;
  game.Map = g.ShownMap;
  game.Winner = g.Winner;
  game.Saver = g.Saver;
  for (const TShownPlayer &p : g.Players)
    game.Players.push_back(
        {p.Name, p.Team, p.Played > 0 ? p.Played : p.Race, p.Result});
  return game;
}

} // namespace

bool FiledGames(const std::string &folder, const std::string &copy,
                TLibraryGame &game, std::vector<TLibraryGame> &games) {
  games.clear();
  const std::string library = LibraryFolder(folder);
  std::vector<TFiledEntry> entries;
  LoadRecord(library, entries);
  const std::string wanted = Native(copy);
  std::unordered_map<std::string, std::size_t> ids;
  bool found = false;
  for (const TFiledEntry &e : entries) {
    TShownGame g;
    if (!FromExtra(e.Extra, g) || !g.Readable)
      continue;
    if (!found && JoinPath({library, Native(e.RelPath)}) == wanted) {
      game = LibraryGameOf(g);
      found = true;
    }
    if (ids.emplace(g.GameId.empty() ? "file:" + e.RelPath : g.GameId,
                    games.size())
            .second)
      games.push_back(LibraryGameOf(g));
  }
  if (found)
    return true;
  platform::FileStamp stamp;
  if (!platform::GetFileStamp(copy, stamp))
    return false;
  const TShownGame g = ReadShownGame(copy, stamp);
  if (!g.Readable)
    return false;
  game = LibraryGameOf(g);
  if (g.GameId.empty() || ids.emplace(g.GameId, games.size()).second)
    games.push_back(game);
  return true;
}

std::string LibraryFolder(const std::string &folder) {
  return RecordFolder(folder);
}

bool KeepLibraryCurrent(const std::string &folder,
                        const std::vector<std::string> &copies,
                        std::string &error) {
  if (Options->Get("LibraryPage") == "0" || copies.empty())
    return true;
  TLibrarySummary summary;
  return UpdateLibrary(LibraryFolder(folder), copies, summary, error);
}

void AppendJsonString(std::string &out, const std::string &bytes,
                      bool forScript) {
  const bool utf8 = IsValidUtf8(bytes);
  out += '"';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char ch = bytes[i];
    const auto b = static_cast<std::uint8_t>(ch);
    const bool markup = b == '<' || b == '>' || b == '&';
    char escape[8];
    if (b == '"' || b == '\\') {
      out += '\\';
      out += ch;
    } else if (b < 0x20 || b == 0x7F || (forScript && markup)) {
      std::snprintf(escape, sizeof escape, "\\u%04x", b);
      out += escape;
    } else if (forScript && utf8 && b == 0xE2 && i + 2 < bytes.size() &&
               static_cast<std::uint8_t>(bytes[i + 1]) == 0x80 &&
               (static_cast<std::uint8_t>(bytes[i + 2]) & 0xFE) == 0xA8) {
      out += static_cast<std::uint8_t>(bytes[i + 2]) == 0xA8 ? "\\u2028"
                                                             : "\\u2029";
      i += 2;
    } else if (b < 0x80 || utf8) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | b >> 6);
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  out += '"';
}
