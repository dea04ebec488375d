#include "replay/uGame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/Platform.h"
#include "replay/ObjectNames.h"
#include "replay/uContainer.h"

namespace {

using namespace container;

// ---- The game data as a stream ---------------------------------------------

// Real blocks hold 8 KB each; a block stating more than this, or packed
// larger, is damage. Holding one block and the record that runs over from
// the one before keeps the reading within a few megabytes.
constexpr std::uint32_t MaxBlockOut = 1 << 20;
constexpr std::uint32_t MaxBlockPacked = 1 << 20;
// The longest text read in place (names, the game's name): longer is damage.
constexpr std::size_t MaxText = 64 * 1024;

// The game data laid out as the blocks state it (each block gives exactly the
// length it states: its surplus dropped, zeros where it falls short), read
// forward one block at a time. Only bytes not yet read are held.
class GameStream {
public:
  GameStream(Blocks &blocks, std::uint64_t size) : Source(blocks), Left(size) {}

  // True once a block failed, was cut, or was larger than a real one.
  bool Damaged() const { return Broken; }

  // Makes n bytes from the position available; false when the game data
  // ends (or breaks) before.
  bool Ensure(std::size_t n) {
    while (Buffer.size() - Pos < n)
      if (!Pull())
        return false;
    return true;
  }
  const std::uint8_t *Here() const { return Buffer.data() + Pos; }
  void Advance(std::size_t n) { Pos += n; }

  // Passes n bytes, pulling blocks as needed without keeping them.
  bool Skip(std::uint64_t n) {
    while (n > 0) {
      if (Pos == Buffer.size() && !Pull())
        return false;
      const std::size_t step = static_cast<std::size_t>(
          std::min<std::uint64_t>(n, Buffer.size() - Pos));
      Pos += step;
      n -= step;
    }
    return true;
  }

  bool Byte(std::uint8_t &b) {
    if (!Ensure(1))
      return false;
    b = Buffer[Pos++];
    return true;
  }

  bool Word(std::uint16_t &w) {
    if (!Ensure(2))
      return false;
    w = U16(Here());
    Pos += 2;
    return true;
  }

  bool Dword(std::uint32_t &d) {
    if (!Ensure(4))
      return false;
    d = U32(Here());
    Pos += 4;
    return true;
  }

  // The bytes up to the next zero byte, which is passed.
  bool Text(std::string &text) {
    std::size_t scanned = 0;
    for (;;) {
      const std::uint8_t *start = Here();
      const std::size_t have = Buffer.size() - Pos;
      if (const void *zero = std::memchr(start + scanned, 0, have - scanned)) {
        const std::size_t n = static_cast<const std::uint8_t *>(zero) - start;
        text.assign(reinterpret_cast<const char *>(start), n);
        Pos += n + 1;
        return true;
      }
      scanned = have;
      if (scanned > MaxText || !Pull())
        return false;
    }
  }

  // Inflates the blocks not yet read, dropping their output; false when one
  // fails. Run after the end of the game data, so that a damaged tail still
  // makes the reading incomplete. Only zeros may follow the game data, and a
  // block of zeros ends it, so at most one block is inflated here.
  bool Drain() {
    do {
      if (!Zeros(Buffer.data() + Pos, Buffer.size() - Pos))
        Broken = true;
      Buffer.clear(), Pos = 0;
    } while (!Broken && Pull());
    return !Broken;
  }

private:
  // Appends the next block's data; false at the end of the blocks or the
  // game data, or when a block fails.
  bool Pull() {
    // A block the header counts that is not there, or that starts past the
    // game data the header states, is damage.
    const bool expected = Source.Left > 0;
    if (Broken || Ended || Left == 0)
      return Fail(expected);
    if (!Source.Next())
      return Fail(expected);
    if (!Source.Whole || Source.Stated > MaxBlockOut)
      return Fail(true);
    // What was read goes; the rest moves to the front.
    if (Pos > 0) {
      Buffer.erase(Buffer.begin(),
                   Buffer.begin() + static_cast<std::ptrdiff_t>(Pos));
      Pos = 0;
    }
    const std::size_t stated =
        static_cast<std::size_t>(std::min<std::uint64_t>(Source.Stated, Left));
    const std::size_t at = Buffer.size();
    Buffer.resize(at + stated, 0);
    std::size_t produced = 0;
    const auto room = [&](std::size_t done) {
      return std::span<std::uint8_t>(Buffer.data() + at + done,
                                     stated - std::min(done, stated));
    };
    if (stated > 0 &&
        !InflateStream(Source.Data, room, produced, Source.Checksum()))
      return Fail(true);
    Left -= stated;
    // Real replays pad only the end of their last block with zeros: a block
    // of nothing else ends the game data, and blocks after it are damage.
    if (Zeros(Buffer.data() + at, stated)) {
      Ended = true;
      Broken = Broken || Source.Left > 0;
    }
    return true;
  }

  static bool Zeros(const std::uint8_t *data, std::size_t n) {
    return std::all_of(data, data + n, [](std::uint8_t b) { return b == 0; });
  }

  bool Fail(bool broken) {
    Broken = Broken || broken;
    return false;
  }

  Blocks &Source;
  std::uint64_t Left; // game data the header states, not yet pulled
  std::vector<std::uint8_t> Buffer;
  std::size_t Pos = 0;
  bool Broken = false;
  bool Ended = false; // a block of zeros was pulled
};

// A forward reader over one command block's bytes. A read past its end
// marks it ended and yields zeros.
class Bytes {
public:
  Bytes(const std::uint8_t *data, std::size_t size) : Data(data), Size(size) {}
  bool Ended() const { return Stop; }
  bool AtEnd() const { return Stop || Pos >= Size; }
  std::uint8_t Byte() { return Has(1) ? Data[Pos++] : 0; }
  std::uint16_t Word() {
    if (!Has(2))
      return 0;
    Pos += 2;
    return U16(Data + Pos - 2);
  }
  std::uint32_t Dword() {
    if (!Has(4))
      return 0;
    Pos += 4;
    return U32(Data + Pos - 4);
  }
  void Skip(std::size_t n) {
    if (Has(n))
      Pos += n;
  }
  // The next n bytes as a reader of their own, passed here.
  Bytes Take(std::size_t n) {
    if (!Has(n))
      return Bytes(nullptr, 0);
    Pos += n;
    return Bytes(Data + Pos - n, n);
  }
  // The bytes up to the next zero byte or the end, passed.
  std::string Rest() {
    std::string text;
    while (Pos < Size && Data[Pos] != 0)
      text += static_cast<char>(Data[Pos++]);
    Pos = std::min(Size, Pos + 1);
    return text;
  }
  void SkipText() {
    const void *zero =
        Pos < Size ? std::memchr(Data + Pos, 0, Size - Pos) : nullptr;
    if (!zero) {
      Stop = true;
      return;
    }
    Pos = static_cast<std::size_t>(static_cast<const std::uint8_t *>(zero) -
                                   Data) +
          1;
  }

private:
  bool Has(std::size_t n) {
    if (Stop || n > Size - Pos) {
      Stop = true;
      return false;
    }
    return true;
  }
  const std::uint8_t *Data;
  std::size_t Size;
  std::size_t Pos = 0;
  bool Stop = false;
};

// ---- What the game knows of heroes -----------------------------------------

// The hero that learns an ability, and whether it is an ultimate; nullptr
// for an id that is no hero's ability.
const TObjectInfo *FindHeroAbility(std::uint32_t ability) {
  const TObjectInfo *o = FindObject(ability);
  return o && o->Kind == TObjectKind::Skill ? o : nullptr;
}

// The tome of retraining, as bought and as used.
constexpr std::uint32_t RetrainBuy = ObjectId("tret");
constexpr std::uint32_t RetrainUse = ObjectId("tert");

// Learning within this long of each other, the first soon enough after a
// tome was bought, is a retrained hero learning again.
constexpr std::int32_t RetrainWindow = 60 * 1000;

// The most heroes kept per player, and abilities learned kept per hero;
// real games stay far below both.
constexpr std::size_t MaxHeroes = 32;
constexpr std::size_t MaxLearned = 256;

struct Learned {
  std::int32_t Time;
  std::uint32_t Ability; // 0 marks a retraining
};

struct HeroTally {
  std::uint32_t Id;
  std::vector<Learned> Order;
};

// ---- Per player ------------------------------------------------------------

// Leave record results.
constexpr std::uint32_t LeftLost = 0x08;
constexpr std::uint32_t LeftWon = 0x09;
constexpr std::uint32_t LeftDraw = 0x0A;
// The leave reason where the local game closed the connection: the saver's
// own leave, and that of a player the game ended for.
constexpr std::uint32_t ClosedByLocalGame = 0x0C;

// An order to train, build, research or buy, as read.
struct Ordered {
  std::int32_t Time;
  std::uint32_t Id;
};

struct Tally {
  std::int32_t Team = 0;
  bool Observer = false;
  std::int32_t Out = -1; // index into TGame::Players, -1 for observers
  std::int64_t Actions = 0;
  std::int32_t LastActive = 0; // game time of the last command block
  bool AfterDeselect = false;
  std::int32_t Race = -1;
  std::vector<HeroTally> Heroes;
  std::int32_t Retraining = 0; // when a tome was last bought, 0 for none
  bool Left = false;
  std::int32_t LeftAt = 0;
  std::uint32_t LeftReason = 0;
  std::uint32_t LeftResult = 0;
  std::int32_t LeaveOrder = 0; // 1 for the first leave record, and so on
  std::vector<Ordered> Build;  // the first MaxBuild orders
  std::int32_t BuildOmitted = 0;
  std::vector<std::int32_t> Minutes; // actions that count, per minute
};

// An order whose object the table knows as a unit, building, upgrade or
// item (not a hero, not a skill) is a build order, whether it trains or
// places, and whether it is later cancelled.
void AddBuild(Tally &t, std::uint32_t id, std::int32_t now) {
  const TObjectInfo *o = FindObject(id);
  if (!o || o->Kind == TObjectKind::Hero || o->Kind == TObjectKind::Skill)
    return;
  if (t.Build.size() < MaxBuild)
    t.Build.push_back({now, id});
  else
    ++t.BuildOmitted;
}

// One action that counts for APM, in the minute of game time it came in.
void CountAction(Tally &t, std::int32_t now) {
  ++t.Actions;
  const std::size_t minute = static_cast<std::size_t>(now / 60000);
  if (minute >= t.Minutes.size())
    t.Minutes.resize(minute + 1, 0);
  ++t.Minutes[minute];
}

// Where a retrained hero starts learning again in its order: the first of
// three abilities learned within the window, begun within the window after
// the tome was bought (never before it); -1 when none.
std::int32_t RetrainingIndex(const std::vector<Learned> &order,
                             std::int32_t bought) {
  if (order.size() < 3)
    return -1;
  std::size_t candidate = 0;
  int inWindow = 0;
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (order[i].Time - order[candidate].Time < RetrainWindow) {
      ++inWindow;
    } else {
      inWindow = 0;
      candidate = i;
    }
    if (inWindow == 2 && order[candidate].Time >= bought &&
        order[candidate].Time - bought <= RetrainWindow)
      return static_cast<std::int32_t>(candidate);
  }
  return -1;
}

void LearnAbility(Tally &t, std::uint32_t ability, std::int32_t now) {
  const TObjectInfo *a = FindHeroAbility(ability);
  if (!a)
    return;
  const std::uint32_t heroId = ObjectId(a->Hero);
  auto hero = std::find_if(t.Heroes.begin(), t.Heroes.end(),
                           [&](const HeroTally &h) { return h.Id == heroId; });
  if (hero == t.Heroes.end()) {
    if (t.Heroes.size() >= MaxHeroes)
      return;
    t.Heroes.push_back({heroId, {}});
    hero = t.Heroes.end() - 1;
  }
  if (hero->Order.size() >= MaxLearned)
    return;
  hero->Order.push_back({now, ability});
  if (t.Retraining > 0) {
    const std::int32_t at = RetrainingIndex(hero->Order, t.Retraining);
    if (at >= 0) {
      hero->Order.insert(hero->Order.begin() + at, Learned{t.Retraining, 0});
      t.Retraining = 0;
    }
  }
}

// A hero's level: abilities learned since its last retraining, at most
// three levels of each and one of an ultimate.
std::int32_t HeroLevel(const std::vector<Learned> &order) {
  std::vector<std::pair<std::uint32_t, int>> levels;
  for (const Learned &l : order) {
    if (l.Ability == 0) {
      levels.clear();
      continue;
    }
    auto it = std::find_if(levels.begin(), levels.end(),
                           [&](const auto &p) { return p.first == l.Ability; });
    if (it == levels.end()) {
      levels.push_back({l.Ability, 1});
      continue;
    }
    const TObjectInfo *a = FindHeroAbility(l.Ability);
    if (it->second < (a && a->Ultimate ? 1 : 3))
      ++it->second;
  }
  std::int32_t level = 0;
  for (const auto &p : levels)
    level += p.second;
  return level;
}

// The race of a unit, building or hero id by its first letter; -1 for none.
std::int32_t RaceOfId(std::uint32_t id) {
  switch (static_cast<char>(id >> 24)) {
  case 'h':
  case 'H':
    return RaceHuman;
  case 'o':
  case 'O':
    return RaceOrc;
  case 'u':
  case 'U':
    return RaceUndead;
  case 'e':
  case 'E':
    return RaceNightElf;
  default:
    return -1;
  }
}

// An order id as stored (four bytes, last character first), as a number
// whose highest byte is the first character; 0 when it is no object id but
// a plain order number.
std::uint32_t OrderObject(std::uint32_t stored) {
  const std::uint8_t first = static_cast<std::uint8_t>(stored >> 24);
  if (first < 0x41 || first > 0x7A)
    return 0;
  return stored;
}

// ---- The actions of one command block ---------------------------------------

// A unit kept in a game cache: its id, items, hero data and abilities.
bool SkipCachedUnit(Bytes &b) {
  b.Skip(4);
  const std::uint32_t items = b.Dword();
  if (items > 1024)
    return false;
  b.Skip(std::size_t{items} * 12);
  b.Skip(48);
  const std::uint32_t abilities = b.Dword();
  if (abilities > 1024)
    return false;
  b.Skip(std::size_t{abilities} * 8);
  b.Skip(12);
  const std::uint32_t damage = b.Dword();
  if (damage > 1024)
    return false;
  b.Skip(std::size_t{damage} * 4);
  b.Skip(6);
  return !b.Ended();
}

// From the release that adds metadata record 0x38, action ids above this
// are one lower than before.
constexpr std::uint8_t LastUnmovedAction = 0x77;

// Reads the actions of one player's command block, counting what counts.
// Returns false when an action is not known or does not fit the block: the
// rest of the block is not read.
bool ReadActions(Bytes &b, Tally &t, std::int32_t now, bool renumbered) {
  t.AfterDeselect = false;
  while (!b.AtEnd()) {
    std::uint8_t id = b.Byte();
    if (renumbered && id > LastUnmovedAction)
      id = static_cast<std::uint8_t>(id + 1);
    bool counts = false;
    switch (id) {
    case 0x01: // pause
      b.Skip(1);
      break;
    case 0x02: // resume
    case 0x04:
    case 0x05:
      break;
    case 0x03: // game speed
      b.Skip(1);
      break;
    case 0x06: // save game
      b.SkipText();
      b.SkipText();
      b.Skip(1);
      break;
    case 0x07:
      b.Skip(4);
      break;
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13: {
      b.Skip(2); // ability flags
      const std::uint32_t order = OrderObject(b.Dword());
      b.Skip(8); // agent
      if (id >= 0x11)
        b.Skip(8); // target point
      if (id >= 0x12)
        b.Skip(8); // target object
      if (id == 0x13)
        b.Skip(8); // item
      counts = true;
      if (b.Ended() || order == 0)
        break;
      if (id == 0x10) {
        if (t.Race < 0)
          t.Race = RaceOfId(order);
        if (order == RetrainBuy || order == RetrainUse)
          t.Retraining = now;
        if (order >> 24 == 'A')
          LearnAbility(t, order, now);
      }
      // Without a target (train, research, buy, upgrade), at a point (place
      // a building) or on an object (a haunted gold mine).
      if (id <= 0x12)
        AddBuild(t, order, now);
      break;
    }
    case 0x14:
    case 0x15:
      b.Skip(2 + 4 + 8 + 8 + 4 + 4 + 4 + 1 + 8);
      if (id == 0x15)
        b.Skip(8);
      counts = id == 0x14;
      break;
    case 0x16: { // selection: a select right after a deselect counts once
      const std::uint8_t mode = b.Byte();
      b.Skip(std::size_t{b.Word()} * 8);
      if (mode == 2) {
        t.AfterDeselect = true;
        counts = true;
      } else {
        counts = !t.AfterDeselect;
        t.AfterDeselect = false;
      }
      break;
    }
    case 0x17: // assign group hotkey
      b.Skip(1);
      b.Skip(std::size_t{b.Word()} * 8);
      counts = true;
      break;
    case 0x18: // select group hotkey
      b.Skip(2);
      counts = true;
      break;
    case 0x19:
      b.Skip(12);
      break;
    case 0x1A:
      break;
    case 0x1B:
      b.Skip(9);
      break;
    case 0x1C:
      b.Skip(9);
      counts = true;
      break;
    case 0x1D:
      b.Skip(8);
      counts = true;
      break;
    case 0x1E:
    case 0x1F:
      b.Skip(5);
      counts = id == 0x1E;
      break;
    case 0x20: // cheats
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x25:
    case 0x26:
    case 0x29:
    case 0x2A:
    case 0x2B:
    case 0x2C:
    case 0x2F:
      break;
    case 0x21:
      b.Skip(8);
      break;
    case 0x27:
    case 0x28:
    case 0x2D:
      b.Skip(5);
      break;
    case 0x2E:
      b.Skip(4);
      break;
    case 0x50:
      b.Skip(5);
      break;
    case 0x51: // resources sent
      b.Skip(9);
      break;
    case 0x60:
      b.Skip(8);
      b.SkipText();
      break;
    case 0x61: // escape
    case 0x66:
    case 0x67:
      counts = true;
      break;
    case 0x62:
      b.Skip(12);
      break;
    case 0x63:
    case 0x64:
    case 0x65:
      b.Skip(8);
      break;
    case 0x68: // ping
      b.Skip(12);
      break;
    case 0x69:
    case 0x6A:
      b.Skip(16);
      break;
    case 0x6B: // game cache: three texts, then a value
    case 0x6C:
    case 0x6D:
    case 0x6E:
    case 0x70:
    case 0x71:
    case 0x72:
    case 0x73:
      b.SkipText();
      b.SkipText();
      b.SkipText();
      if (id == 0x6B || id == 0x6C)
        b.Skip(4);
      else if (id == 0x6D)
        b.Skip(1);
      else if (id == 0x6E && !SkipCachedUnit(b))
        return false;
      break;
    case 0x75:
      b.Skip(1);
      break;
    case 0x76:
      b.Skip(10);
      break;
    case 0x77:
      b.Skip(8);
      b.Skip(b.Dword());
      break;
    case 0x78:
      b.SkipText();
      b.SkipText();
      b.Skip(4);
      break;
    case 0x79:
      b.Skip(16);
      b.SkipText();
      break;
    case 0x7A:
      b.Skip(20);
      break;
    case 0x7B:
      b.Skip(16);
      break;
    case 0xA0:
      b.Skip(14);
      break;
    case 0xA1:
      b.Skip(9);
      break;
    default:
      return false;
    }
    if (b.Ended())
      return false;
    if (counts)
      CountAction(t, now);
  }
  return true;
}

} // namespace

// ---- The records after the game header -------------------------------------

namespace {

// The game header up to the random seed, read only to pass it: the game's
// name and the seed are what every copy of one game shares.
struct HeaderFacts {
  std::string GameName;
  std::uint32_t Seed = 0;
  bool Renumbered = false; // metadata record 0x38: the 2.0.2 action ids
};

bool SkipPlayerRecord(GameStream &s) {
  std::string name;
  std::uint8_t extra = 0;
  return s.Skip(2) && s.Text(name) && s.Byte(extra) && s.Skip(extra);
}

bool ReadHeader(GameStream &s, HeaderFacts &facts) {
  std::string text;
  if (!s.Skip(4) || !SkipPlayerRecord(s) || !s.Text(facts.GameName) ||
      !s.Text(text) || !s.Text(text) || !s.Skip(12))
    return false;
  std::uint8_t next = 0;
  for (;;) {
    if (!s.Ensure(1))
      return false;
    next = *s.Here();
    if (next == 0x16) {
      if (!SkipPlayerRecord(s) || !s.Skip(4))
        return false;
    } else if (next == 0x38 || next == 0x39) {
      facts.Renumbered = facts.Renumbered || next == 0x38;
      std::uint32_t length = 0;
      if (!s.Skip(2) || !s.Dword(length) || !s.Skip(length))
        return false;
    } else {
      break;
    }
  }
  // The game start record: its length, the slot table, then the seed.
  std::uint16_t length = 0;
  std::uint8_t slots = 0;
  if (!s.Skip(1) || !s.Word(length) || !s.Byte(slots) ||
      length < 1 + 9 * std::size_t{slots} + 4 || !s.Skip(9 * slots) ||
      !s.Dword(facts.Seed))
    return false;
  return s.Skip(length - 1 - 9 * std::size_t{slots} - 4);
}

struct Reading {
  const TReplay &Replay;
  TGame &Game;
  std::array<std::int32_t, 256> ById; // tally index by player id, -1: none
  std::vector<Tally> Tallies;
  std::int32_t Leaves = 0;
  bool Draw = false;
};

// Text for the chat mode of a message.
const char *Addressee(std::uint32_t mode) {
  switch (mode) {
  case 0:
    return "all";
  case 1:
    return "allies";
  case 2:
    return "observers";
  default:
    return "private";
  }
}

// Reads the records after the game header up to the end of the game data;
// false when it breaks off first.
bool ReadRecords(GameStream &s, Reading &r, bool renumbered) {
  TGame &game = r.Game;
  for (;;) {
    std::uint8_t id = 0;
    if (!s.Byte(id))
      return !s.Damaged(); // the data ends between records
    switch (id) {
    case 0x00: // the zero padding after the last record
      return true;
    case 0x17: { // a player leaves
      std::uint32_t reason = 0, result = 0;
      std::uint8_t player = 0;
      if (!s.Dword(reason) || !s.Byte(player) || !s.Dword(result) || !s.Skip(4))
        return false;
      if (reason == ClosedByLocalGame)
        game.Saver = player;
      const std::int32_t k = r.ById[player];
      if (k >= 0 && !r.Tallies[static_cast<std::size_t>(k)].Left) {
        Tally &t = r.Tallies[static_cast<std::size_t>(k)];
        t.Left = true;
        t.LeftAt = game.GameTime;
        t.LeftReason = reason;
        t.LeftResult = result;
        t.LeaveOrder = ++r.Leaves;
      }
      break;
    }
    case 0x1A:
    case 0x1B:
    case 0x1C:
      if (!s.Skip(4))
        return false;
      break;
    case 0x1E:
    case 0x1F: { // a time slot: its length, the time it adds, commands
      std::uint16_t length = 0;
      if (!s.Word(length) || length < 2 || !s.Ensure(length))
        return false;
      Bytes slot(s.Here(), length);
      s.Advance(length);
      // Hostile data may add up past any real game; the length stays put.
      game.GameTime = static_cast<std::int32_t>(std::min<std::int64_t>(
          std::int64_t{game.GameTime} + slot.Word(), 0x7FFFFFFF));
      while (!slot.AtEnd()) {
        const std::uint8_t player = slot.Byte();
        Bytes block = slot.Take(slot.Word());
        if (slot.Ended()) { // a command block longer than its slot
          ++game.UnknownActions;
          break;
        }
        const std::int32_t k = r.ById[player];
        if (k < 0)
          continue; // an observer's or no one's commands
        Tally &t = r.Tallies[static_cast<std::size_t>(k)];
        t.LastActive = game.GameTime;
        if (!ReadActions(block, t, game.GameTime, renumbered))
          ++game.UnknownActions;
      }
      break;
    }
    case 0x20: { // chat
      std::uint8_t player = 0;
      std::uint16_t length = 0;
      if (!s.Byte(player) || !s.Word(length) || !s.Ensure(length))
        return false;
      Bytes message(s.Here(), length);
      s.Advance(length);
      const std::uint8_t flags = message.Byte();
      const std::uint32_t mode = flags == 0x20 ? message.Dword() : 0;
      std::string text = message.Rest();
      if (message.Ended() || game.Chat.size() >= MaxChat)
        break;
      text.resize(std::min(text.size(), MaxChatText));
      game.Chat.push_back({game.GameTime, player, Addressee(mode), text});
      break;
    }
    case 0x22: {
      std::uint8_t length = 0;
      if (!s.Byte(length) || !s.Skip(length))
        return false;
      break;
    }
    case 0x23:
      if (!s.Skip(10))
        return false;
      break;
    case 0x2F:
      if (!s.Skip(8))
        return false;
      break;
    default: // a record this reader does not know: nothing after it is sure
      return false;
    }
  }
}

// ---- Who won ---------------------------------------------------------------

void DecideWinner(Reading &r) {
  TGame &game = r.Game;
  const TReplay &replay = r.Replay;
  // The players' leaves (not observers'), in the order of their records:
  // that order tells who left first even where two share a time.
  std::vector<const Tally *> leaves;
  for (const Tally &t : r.Tallies)
    if (!t.Observer && t.Left)
      leaves.push_back(&t);
  std::sort(leaves.begin(), leaves.end(), [](const Tally *a, const Tally *b) {
    return a->LeaveOrder < b->LeaveOrder;
  });
  // A leave record that says won.
  for (const Tally *t : leaves)
    if (t->LeftResult == LeftWon) {
      game.Winner = t->Team;
      game.WinnerRule = "won";
      return;
    }
  if (r.Draw || replay.TeamCount != 2)
    return;
  const TTeam &team0 = replay.Teams[0], &team1 = replay.Teams[1];
  if (team0.Count == 0 || team1.Count == 0)
    return;
  // Two players, neither a computer: the game ends first for the winner
  // (the game closes their connection, even when the record's result says
  // otherwise); without such a leave, the first to leave lost.
  if (team0.Count == 1 && team1.Count == 1 && replay.Member(team0, 0).Id > 0 &&
      replay.Member(team1, 0).Id > 0) {
    if (leaves.empty())
      return;
    const auto ended =
        std::find_if(leaves.begin(), leaves.end(), [](const Tally *t) {
          return t->LeftReason == ClosedByLocalGame;
        });
    const std::int32_t first = leaves.front()->Team;
    game.Winner = ended != leaves.end() ? (*ended)->Team
                  : replay.Member(team0, 0).Team == first
                      ? replay.Member(team1, 0).Team
                      : replay.Member(team0, 0).Team;
    game.WinnerRule = "1on1";
    return;
  }
  // Team games, and games against computers: the side all gone first
  // loses, when the other is still in after that. A computer never leaves;
  // a player with no leave record is in up to the end of what was read, so
  // a human's leave at the end of a game against computers tells nothing.
  std::array<std::int32_t, 2> gone{}; // when each side was all gone
  std::array<std::int32_t, 2> in{};   // the last time each side was in
  for (int side = 0; side < 2; ++side) {
    const TTeam &team = replay.Teams[static_cast<std::size_t>(side)];
    std::int32_t last = -1, stays = -1;
    for (std::int32_t k = 0; k < team.Count && k < MaxPlayers; ++k) {
      const TPlayer &p = replay.Member(team, k);
      const std::int32_t i =
          p.Id > 0 ? r.ById[static_cast<std::uint8_t>(p.Id)] : -1;
      const Tally *t =
          i >= 0 ? &r.Tallies[static_cast<std::size_t>(i)] : nullptr;
      const std::int32_t until = t && t->Left ? t->LeftAt : game.GameTime;
      stays = std::max(stays, until);
      if (t && t->Left)
        last = std::max(last, t->LeftAt);
      else
        last = game.GameTime + 1; // never all gone
    }
    gone[static_cast<std::size_t>(side)] = last;
    in[static_cast<std::size_t>(side)] = stays;
  }
  for (int side = 0; side < 2; ++side) {
    const int other = 1 - side;
    const std::int32_t at = gone[static_cast<std::size_t>(side)];
    if (at <= game.GameTime && in[static_cast<std::size_t>(other)] > at) {
      game.Winner =
          replay.Member(replay.Teams[static_cast<std::size_t>(other)], 0).Team;
      game.WinnerRule = "side";
      return;
    }
  }
}

// What each player's leave and the winner say of them.
std::string ResultOf(const Tally &t, const TGame &game, bool draw) {
  if (game.Winner >= 0)
    return t.Team == game.Winner ? "won" : "lost";
  if (draw || (t.Left && t.LeftResult == LeftDraw))
    return "draw";
  if (t.Left && t.LeftResult == LeftLost)
    return "lost";
  return t.Left ? "left" : "unknown";
}

// A 64-bit FNV-1a hash, as 16 hex digits.
std::string HashText(const std::string &bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const char ch : bytes) {
    h ^= static_cast<std::uint8_t>(ch);
    h *= 0x100000001b3ull;
  }
  static const char digits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4)
    text[static_cast<std::size_t>(i)] = digits[h & 15];
  return text;
}

// What every copy of one game shares: the seed, the game's name and the
// players' names (observers' too may differ by who stayed to watch, so
// they are left out), in the order of their ids.
std::string MakeGameId(const TReplay &replay, const HeaderFacts &facts) {
  std::vector<const TPlayer *> players;
  for (std::int32_t i = 0; i < replay.PlayerCount && i < MaxPlayers; ++i) {
    const TPlayer &p = replay.Players[static_cast<std::size_t>(i)];
    if (p.Team != ObserverTeam &&
        !(p.Team == OldObserverTeam && replay.SlotCount <= 12))
      players.push_back(&p);
  }
  std::stable_sort(
      players.begin(), players.end(),
      [](const TPlayer *a, const TPlayer *b) { return a->Id < b->Id; });
  std::string basis = std::to_string(facts.Seed) + '\n' + facts.GameName;
  for (const TPlayer *p : players)
    basis += '\n' + p->Name;
  return HashText(basis);
}

bool Read(ByteSource &source, const TReplay &replay, TGame &game) {
  game = TGame();
  std::uint8_t header[HeaderSize + SubHeaderSize];
  if (replay.LoadResult != LoadOk ||
      source.Read(header, sizeof header) < sizeof header ||
      std::memcmp(header, Signature, sizeof Signature) != 0)
    return false;
  const bool wide = U32(header + HeaderSize + 4) >= WideBlocksVersion;
  source.Seek(U32(header + 28));
  Blocks blocks(source, wide, I32(header + 44));
  blocks.MaxPacked = MaxBlockPacked;
  GameStream stream(blocks, U32(header + 40));

  Reading r{replay, game, {}, {}};
  r.ById.fill(-1);
  for (std::int32_t i = 0; i < replay.PlayerCount && i < MaxPlayers; ++i) {
    const TPlayer &p = replay.Players[static_cast<std::size_t>(i)];
    Tally t;
    t.Team = p.Team;
    t.Observer = p.Team == ObserverTeam ||
                 (p.Team == OldObserverTeam && replay.SlotCount <= 12);
    if (!t.Observer) {
      t.Out = static_cast<std::int32_t>(game.Players.size());
      TPlayerGame out;
      out.Index = i;
      out.Id = p.Id;
      game.Players.push_back(out);
    }
    if (p.Id > 0 && r.ById[static_cast<std::uint8_t>(p.Id)] < 0)
      r.ById[static_cast<std::uint8_t>(p.Id)] =
          static_cast<std::int32_t>(r.Tallies.size());
    r.Tallies.push_back(std::move(t));
  }

  HeaderFacts facts;
  const bool headerRead = ReadHeader(stream, facts);
  if (headerRead) {
    game.GameId = MakeGameId(replay, facts);
    game.Complete = ReadRecords(stream, r, facts.Renumbered) && stream.Drain();
  }
  // The length players know is the header's; a cut replay has only the
  // game time read.
  game.Length = game.Complete && replay.ReplayLength > 0 ? replay.ReplayLength
                                                         : game.GameTime;
  for (Tally &t : r.Tallies)
    r.Draw = r.Draw || (t.Left && !t.Observer && t.LeftResult == LeftDraw);
  DecideWinner(r);
  for (const Tally &t : r.Tallies) {
    if (t.Out < 0)
      continue;
    TPlayerGame &out = game.Players[static_cast<std::size_t>(t.Out)];
    out.Apm =
        t.LastActive > 0
            ? static_cast<std::int32_t>(std::floor(
                  static_cast<double>(t.Actions) * 60000.0 / t.LastActive +
                  0.5))
            : 0;
    out.LeftAt = t.Left ? t.LeftAt : game.GameTime;
    out.Result = ResultOf(t, game, r.Draw);
    out.RaceDetected = t.Race;
    for (const HeroTally &h : t.Heroes) {
      THero hero;
      hero.Id = ObjectIdText(h.Id);
      hero.Name = ObjectName(hero.Id);
      hero.Level = HeroLevel(h.Order);
      for (const Learned &l : h.Order) {
        // A retraining shows as the tome, its new skills after it.
        const std::string id = ObjectIdText(l.Ability ? l.Ability : RetrainBuy);
        hero.Skills.push_back({l.Time, id, ObjectName(id)});
      }
      out.Heroes.push_back(std::move(hero));
    }
    for (const Ordered &o : t.Build) {
      const TObjectInfo *info = FindObject(o.Id);
      out.Build.push_back(
          {o.Time, ObjectKindText(info->Kind), info->Id, info->Name});
    }
    out.BuildOmitted = t.BuildOmitted;
    // Up to the last action or the leave, whichever came later.
    const std::int32_t end = std::max(t.Left ? t.LeftAt : 0, t.LastActive);
    if (end > 0 || t.Actions > 0) {
      out.ApmTimeline = t.Minutes;
      out.ApmTimeline.resize(static_cast<std::size_t>(end / 60000) + 1, 0);
    }
  }
  return game.Complete;
}

} // namespace

bool ReadWholeGame(const std::string &fileName, const TReplay &replay,
                   TGame &game) {
  game = TGame();
  const platform::FileHandle file =
      platform::OpenFile(fileName, platform::AccessRead,
                         platform::ShareRead | platform::ShareWrite,
                         platform::Disposition::OpenExisting);
  if (file == platform::InvalidFile)
    return false;
  ByteSource source(file, 64 * 1024);
  const bool complete = Read(source, replay, game);
  platform::CloseFile(file);
  return complete;
}

bool ReadWholeGameFromMemory(const std::uint8_t *data, std::size_t size,
                             const TReplay &replay, TGame &game) {
  ByteSource source(data, data ? size : 0);
  return Read(source, replay, game);
}
