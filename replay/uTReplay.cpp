#include "replay/uTReplay.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/Platform.h"
#include "replay/uContainer.h"

namespace {

using namespace container;

// The game data as the blocks inflated so far lay it out: each block's
// output written at the sum of the lengths the blocks before it state, over
// what is there (so a block that inflates to more than it states has its
// surplus overwritten by the next), zeros where no block wrote. Holds no
// more than the header reading asks for, and never more than MaxGameHeader.
class GameData {
public:
  GameData(Blocks &blocks, std::size_t end)
      : Source(blocks), End(end), Limit(std::min(end, MaxGameHeader)),
        Final(blocks.Left > 0 ? 0 : end) {}

  const std::uint8_t *Data() const { return Bytes.data(); }
  // The game data's length as the header states it.
  std::size_t Size() const { return End; }
  // Bytes held that no later block can change.
  std::size_t Held() const { return std::min(Bytes.size(), Final); }
  // False once a block failed or the file ended before the blocks did.
  bool Sound() const { return !Failed; }
  // Where the next block goes, as the lengths the blocks state add up.
  std::uint64_t NextOffset() const { return Next; }

  // Reads and inflates blocks until at least want bytes (at most Size() and
  // MaxGameHeader) are held, or until a block fails or the file ends.
  void Hold(std::size_t want) {
    want = std::min(want, Limit);
    while (Held() < want) {
      if (Bytes.size() < Final) { // a gap a block left, or past the last one
        Bytes.resize(std::min(Final, want));
        continue;
      }
      // Here Final < want <= Limit: the next block writes there.
      if (Failed || !Source.Next()) {
        Failed = true;
        return;
      }
      if (Bytes.size() < Next)
        Bytes.resize(static_cast<std::size_t>(Next));
      std::size_t produced = 0;
      if (!InflateHere(produced)) {
        Failed = true;
        return;
      }
      const std::uint64_t start = Next;
      Next += Source.Stated;
      if (!Source.Whole) {
        // The file ends inside this block: only the output of the data that
        // arrived is known, and no block follows.
        Final = static_cast<std::size_t>(std::min<std::uint64_t>(
            start + std::min<std::uint64_t>(produced, Source.Stated), End));
        Failed = true;
      } else {
        Final =
            Source.Left > 0
                ? static_cast<std::size_t>(std::min<std::uint64_t>(Next, End))
                : End;
      }
    }
  }

private:
  // Inflates the block just read at Next, growing Bytes as output arrives,
  // up to Limit.
  bool InflateHere(std::size_t &produced) {
    const auto offset = static_cast<std::size_t>(Next);
    const auto room = [&](std::size_t done) {
      const std::size_t at = offset + done;
      if (at >= Limit)
        return std::span<std::uint8_t>();
      if (at == Bytes.size()) // room in steps that grow with the output
        Bytes.resize(std::min(Limit, at + std::max(Step, done)));
      return std::span<std::uint8_t>(Bytes.data() + at, Bytes.size() - at);
    };
    return InflateStream(Source.Data, room, produced, Source.Checksum());
  }

  static constexpr std::size_t Step = 16 * 1024;

  Blocks &Source;
  std::vector<std::uint8_t> Bytes;
  const std::size_t End;
  const std::size_t Limit;
  std::size_t Final;      // bytes before it are final once held
  std::uint64_t Next = 0; // where the next block goes
  bool Failed = false;
};

// Inflates the blocks not yet read, dropping their output; true when every
// one is in the file whole, starts inside the game data and inflates without
// error.
bool VerifyRest(Blocks &blocks, std::uint64_t offset, std::size_t end) {
  std::vector<std::uint8_t> scratch(64 * 1024);
  while (blocks.Left > 0) {
    if (offset >= end || !blocks.Next() || !blocks.Whole)
      return false;
    // As much room as the game data has left, as when inflated for keeps.
    const auto room = static_cast<std::size_t>(end - offset);
    const auto into = [&](std::size_t done) {
      return std::span<std::uint8_t>(scratch.data(),
                                     std::min(scratch.size(), room - done));
    };
    std::size_t produced = 0;
    if (!InflateStream(blocks.Data, into, produced, blocks.Checksum()))
      return false;
    offset += blocks.Stated;
  }
  return true;
}

// ---- The game header records -----------------------------------------------

// A forward reader over the game data held so far, Data[0 .. Size-1], of
// game data End bytes long. A read that would pass End reads nothing, yields
// zeros and marks the reader ended; the pass then stops and keeps what it
// read before. A read that would pass Size but not End ends the reader too,
// noting how much game data would do: the pass is run again once that much
// is held.
class Cursor {
public:
  Cursor(const std::uint8_t *data, std::size_t size, std::size_t end,
         std::size_t pos)
      : Data(data), Size(size), End(end), Pos(std::min(pos, end)) {}

  bool Ended() const { return Stop; }
  // The bytes of game data the pass needs held, or 0 when what is held did.
  std::size_t Needs() const { return Need; }
  // True once ended or with nothing left to read.
  bool AtEnd() const { return Stop || Pos >= End; }

  // The byte at the position, without moving; 0 at the end.
  std::uint8_t Peek() {
    if (Stop || Pos >= End)
      return 0;
    return Has(1) ? Data[Pos] : 0;
  }

  std::uint8_t Byte() {
    if (!Has(1))
      return 0;
    return Data[Pos++];
  }

  std::int32_t ReadInt32() {
    if (!Has(4))
      return 0;
    const std::int32_t v = I32(Data + Pos);
    Pos += 4;
    return v;
  }

  void Skip(std::size_t n) {
    if (Has(n))
      Pos += n;
  }

  // n bytes from the position, or null (and ended) when fewer remain.
  const std::uint8_t *Take(std::size_t n) {
    if (!Has(n))
      return nullptr;
    const std::uint8_t *p = Data + Pos;
    Pos += n;
    return p;
  }

  // The bytes up to the next zero byte, which is passed; a text without one
  // ends at the end of the data. At the very end there is no text to read.
  std::string ReadCString() {
    if (!Has(1))
      return std::string();
    const std::uint8_t *start = Data + Pos;
    const void *zero = std::memchr(start, 0, Size - Pos);
    if (!zero && Size < End) { // the zero may be in game data not yet held
      Stop = true;
      Need = Size + 1;
      return std::string();
    }
    const std::size_t n =
        zero ? static_cast<const std::uint8_t *>(zero) - start : Size - Pos;
    Pos = std::min(Size, Pos + n + 1);
    return std::string(reinterpret_cast<const char *>(start), n);
  }

private:
  bool Has(std::size_t n) {
    if (Stop)
      return false;
    if (n > End - Pos) {
      Stop = true;
      return false;
    }
    if (Pos + n > Size) {
      Stop = true;
      Need = Pos + n;
      return false;
    }
    return true;
  }

  const std::uint8_t *Data;
  std::size_t Size;
  std::size_t End;
  std::size_t Pos;
  bool Stop = false;
  std::size_t Need = 0;
};

// The next free entry of Players, or null when all are taken: a player
// beyond them is read and not kept.
TPlayer *AddPlayer(TReplay &replay) {
  if (replay.PlayerCount >= MaxPlayers)
    return nullptr;
  TPlayer &p = replay.Players[static_cast<std::size_t>(replay.PlayerCount++)];
  p = TPlayer{};
  return &p;
}

// Record id, player id, name, then a size byte s and s bytes of data.
void ReadPlayerRecord(TReplay &replay, Cursor &c) {
  c.Skip(1);
  const std::uint8_t id = c.Byte();
  if (c.Ended())
    return;
  std::string name = c.ReadCString();
  if (TPlayer *p = AddPlayer(replay)) {
    p->Id = id;
    p->Name = std::move(name);
  }
  const std::uint8_t extra = c.Byte();
  c.Skip(extra);
}

// The encoded text holds the map's path: after its first byte, groups of a
// mask byte and up to 7 data bytes; a data byte whose mask bit is clear was
// stored one higher. The path ends at the first decoded zero.
void ReadMapName(TReplay &replay, Cursor &c) {
  const std::string encoded = c.ReadCString();
  std::string path;
  std::uint8_t mask = 0;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(encoded[i]);
    std::uint8_t d = b;
    if (i > 0) {
      const std::size_t k = (i - 1) % 8;
      if (k == 0) {
        mask = b;
        continue;
      }
      if (!(mask & (1u << k)))
        d = static_cast<std::uint8_t>(b - 1);
    }
    if (d == 0)
      break;
    path += static_cast<char>(d);
  }
  // The extension goes first, so a '.' in a folder name with none after it
  // cuts there; then the folders, written with either slash.
  if (const std::size_t dot = path.rfind('.'); dot != std::string::npos)
    path.erase(dot);
  if (const std::size_t slash = path.find_last_of("\\/");
      slash != std::string::npos)
    path.erase(0, slash + 1);
  replay.MapName = std::move(path);
}

// Slot record: player id, -, status, computer flag, team, -, race flags,
// computer level, -.
void ReadSlotRecord(TReplay &replay, Cursor &c) {
  static const char *const ComputerNames[] = {
      "Easy computer", "Normal computer", "Insane computer"};
  const std::uint8_t *s = c.Take(9);
  if (!s || s[2] != 2)
    return;
  if (s[3] == 1) {
    if (TPlayer *p = AddPlayer(replay)) {
      if (s[7] < 3)
        p->Name = ComputerNames[s[7]];
      p->Race = RaceFromFlags(s[6]);
      p->Team = s[4];
    }
    return;
  }
  for (std::int32_t i = 0; i < replay.PlayerCount; ++i) {
    TPlayer &p = replay.Players[static_cast<std::size_t>(i)];
    if (p.Id == s[0]) {
      p.Race = RaceFromFlags(s[6]);
      p.Team = s[4];
    }
  }
}

// ---- Player names from the newer metadata records -------------------------

// A protobuf reader over one message. Any malformed part ends it.
class Proto {
public:
  Proto(const std::uint8_t *data, std::size_t size) : Data(data), Size(size) {}

  // The next field's number and wire type; false at the end or when broken.
  bool Next(std::uint64_t &field, unsigned &wire) {
    std::uint64_t key = 0;
    if (Pos >= Size || !Varint(key))
      return false;
    field = key >> 3;
    wire = static_cast<unsigned>(key & 7);
    return true;
  }

  bool Varint(std::uint64_t &value) {
    value = 0;
    for (unsigned shift = 0; shift < 64 && Pos < Size; shift += 7) {
      const std::uint8_t b = Data[Pos++];
      value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80))
        return true;
    }
    return false;
  }

  // A length-delimited value.
  bool Bytes(const std::uint8_t *&data, std::size_t &size) {
    std::uint64_t n = 0;
    if (!Varint(n) || n > Size - Pos)
      return false;
    data = Data + Pos;
    size = static_cast<std::size_t>(n);
    Pos += size;
    return true;
  }

  // Passes over a field of a number this reader does not want.
  bool SkipValue(unsigned wire) {
    std::uint64_t v = 0;
    const std::uint8_t *d = nullptr;
    std::size_t n = 0;
    switch (wire) {
    case 0:
      return Varint(v);
    case 1:
      return Advance(8);
    case 2:
      return Bytes(d, n);
    case 5:
      return Advance(4);
    default: // groups and unknown types: nothing sound to skip
      return false;
    }
  }

private:
  bool Advance(std::size_t n) {
    if (n > Size - Pos)
      return false;
    Pos += n;
    return true;
  }

  const std::uint8_t *Data;
  std::size_t Size;
  std::size_t Pos = 0;
};

void RenamePlayer(TReplay &replay, std::uint64_t id, const std::string &name) {
  for (std::int32_t i = 0; i < replay.PlayerCount; ++i) {
    TPlayer &p = replay.Players[static_cast<std::size_t>(i)];
    if (static_cast<std::uint64_t>(p.Id) == id)
      p.Name = name;
  }
}

// One message naming players: field 1 is the player id with field 2 the
// name, or field 1 holds such messages. The player record's name is often
// cut short; this one is whole.
void ReadPlayerNames(TReplay &replay, const std::uint8_t *data,
                     std::size_t size, bool nested) {
  Proto proto(data, size);
  bool hasId = false, hasName = false;
  std::uint64_t id = 0;
  std::string name;
  std::uint64_t field = 0;
  unsigned wire = 0;
  while (proto.Next(field, wire)) {
    const std::uint8_t *d = nullptr;
    std::size_t n = 0;
    if (field == 1 && wire == 0) {
      if (!proto.Varint(id))
        break;
      hasId = true;
    } else if (field == 1 && wire == 2 && !nested) {
      if (!proto.Bytes(d, n))
        break;
      ReadPlayerNames(replay, d, n, true);
    } else if (field == 2 && wire == 2) {
      if (!proto.Bytes(d, n))
        break;
      name.assign(reinterpret_cast<const char *>(d), n);
      hasName = true;
    } else if (!proto.SkipValue(wire)) {
      break;
    }
  }
  if (hasId && hasName)
    RenamePlayer(replay, id, name);
}

// Newer releases follow the player records with records 0x38 or 0x39: a
// subtype byte, a 32-bit length and that many bytes. Subtype 3 names the
// players.
void ReadMetadataRecords(TReplay &replay, Cursor &c) {
  while (!c.AtEnd() && (c.Peek() == 0x38 || c.Peek() == 0x39)) {
    c.Skip(1);
    const std::uint8_t subtype = c.Byte();
    const auto length = static_cast<std::uint32_t>(c.ReadInt32());
    const std::uint8_t *body = c.Take(length);
    if (!body)
      return;
    if (subtype == 3)
      ReadPlayerNames(replay, body, length, false);
  }
}

// Names lose the account number ('#' and digits, maybe cut short) and a
// multi-byte character cut in two at their end. A name that is not UTF-8
// (an older release's code page) keeps its last byte.
void CleanName(std::string &name) {
  if (const std::size_t hash = name.rfind('#');
      hash != std::string::npos &&
      std::all_of(name.begin() + static_cast<std::ptrdiff_t>(hash) + 1,
                  name.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    name.erase(hash);
  std::size_t i = name.size();
  std::size_t tail = 0;
  while (i > 0 && tail < 3 &&
         (static_cast<std::uint8_t>(name[i - 1]) & 0xC0) == 0x80) {
    --i;
    ++tail;
  }
  if (i == 0)
    return;
  const auto lead = static_cast<std::uint8_t>(name[i - 1]);
  const std::size_t need = lead >= 0xF0 && lead <= 0xF4   ? 4
                           : lead >= 0xE0 && lead <= 0xEF ? 3
                           : lead >= 0xC2 && lead <= 0xDF ? 2
                                                          : 0;
  if (need > tail + 1 && IsValidUtf8(name.substr(0, i - 1)))
    name.erase(i - 1);
}

// The game type byte's code, or -1 for a byte that names none.
int GameTypeCode(std::uint8_t b) {
  switch (b) {
  case 1:
    return 0;
  case 9:
    return 1;
  case 13:
    return 2;
  case 32:
    return 3;
  default:
    return -1;
  }
}

// The single forward pass over the game data, of which size bytes are held
// and end exist. Returns 0 when the pass ended with what is held, else how
// many bytes it needs held to go on; it then starts again from the start,
// on a fresh TReplay.
std::size_t ReadGameData(TReplay &replay, const std::uint8_t *data,
                         std::size_t size, std::size_t end) {
  Cursor c(data, size, end, 4);
  ReadPlayerRecord(replay, c); // the host
  c.ReadCString();             // the game's name
  c.ReadCString();             // a text, empty in most games
  c.Skip(15);
  ReadMapName(replay, c);
  c.ReadInt32();
  const int type = GameTypeCode(c.Peek());
  c.Skip(8);
  if (c.Ended())
    return c.Needs();
  if (type >= 0)
    replay.GameType = static_cast<std::uint8_t>(type);
  while (!c.AtEnd() && c.Peek() == 0x16) {
    ReadPlayerRecord(replay, c);
    c.Skip(4);
  }
  ReadMetadataRecords(replay, c);
  c.Skip(3);
  const std::uint8_t slots = c.Byte();
  if (c.Ended())
    return c.Needs();
  replay.SlotCount = slots;
  for (int i = 0; i < slots && !c.Ended(); ++i)
    ReadSlotRecord(replay, c);
  return c.Needs();
}

} // namespace

// ---- Loading ---------------------------------------------------------------

namespace {

void Load(TReplay &replay, ByteSource &source, bool verify) {
  // The header and the sub-header after it, in one read.
  std::uint8_t header[HeaderSize + SubHeaderSize];
  const std::size_t got = source.Read(header, sizeof header);
  if (got < sizeof Signature ||
      std::memcmp(header, Signature, sizeof Signature) != 0) {
    replay.LoadResult = LoadNotReplay;
    return;
  }
  if (got < HeaderSize) {
    replay.LoadResult = LoadUnsupported;
    return;
  }
  replay.FileSize = I32(header + 32);
  if (U32(header + 36) != 1) {
    replay.LoadResult = LoadUnsupported;
    return;
  }
  const std::uint8_t *sub = header + HeaderSize;
  if (got < sizeof header) {
    replay.LoadResult = LoadUnsupported;
    return;
  }
  replay.ReplayLength = I32(sub + 12);
  const bool wide = U32(sub + 4) >= WideBlocksVersion;

  source.Seek(U32(header + 28));
  const std::int32_t dataSize = I32(header + 40);
  if (dataSize < 0) {
    replay.LoadResult = LoadUnsupported;
    return;
  }
  Blocks blocks(source, wide, I32(header + 44));
  GameData game(blocks, static_cast<std::size_t>(dataSize));
  // The pass starts over on a fresh object each time it needs more game
  // data; asking for at least an eighth more than is held keeps the passes
  // few when a header is large, while a header of a few blocks gets exactly
  // the blocks it needs.
  TReplay read;
  for (;;) {
    read = TReplay();
    const std::size_t held = game.Held();
    const std::size_t need = ReadGameData(read, game.Data(), held, game.Size());
    if (need == 0)
      break;
    const std::size_t more = std::max(need, held + held / 8);
    game.Hold(more);
    if (game.Held() < need) {
      replay.LoadResult = LoadUnsupported;
      return;
    }
  }
  replay.Players = std::move(read.Players);
  replay.PlayerCount = read.PlayerCount;
  replay.MapName = std::move(read.MapName);
  replay.GameType = read.GameType;
  replay.SlotCount = read.SlotCount;
  for (std::int32_t i = 0; i < replay.PlayerCount; ++i)
    CleanName(replay.Players[static_cast<std::size_t>(i)].Name);
  replay.LoadResult = LoadOk;
  replay.GroupTeams();
  if (verify)
    replay.Complete =
        game.Sound() && VerifyRest(blocks, game.NextOffset(), game.Size());
}

} // namespace

void TReplay::LoadFromFile(const std::string &FileName, unsigned Flags) {
  const unsigned access = Flags & LoadReadOnly
                              ? platform::AccessRead
                              : platform::AccessRead | platform::AccessWrite;
  const platform::FileHandle file = platform::OpenFile(
      FileName, access, platform::ShareRead | platform::ShareWrite,
      platform::Disposition::OpenExisting);
  if (file == platform::InvalidFile) {
    LoadResult = LoadCannotOpen;
    return;
  }
  // Only the game header's few blocks are read unless verifying.
  ByteSource source(file, Flags & LoadVerify ? 64 * 1024 : 0);
  Load(*this, source, (Flags & LoadVerify) != 0);
  platform::CloseFile(file);
}

void TReplay::LoadFromMemory(const std::uint8_t *Data, std::size_t Size,
                             unsigned Flags) {
  ByteSource source(Data, Data ? Size : 0);
  Load(*this, source, (Flags & LoadVerify) != 0);
}

void TReplay::GroupTeams() {
  TeamCount = 0;
  Observers.Count = 0;
  Teams.fill(TTeam{});
  std::array<std::int32_t, MaxPlayers> numbers{};
  const bool oldObservers = SlotCount <= 12;
  for (std::int32_t p = 0; p < PlayerCount && p < MaxPlayers; ++p) {
    const std::int32_t team = Players[static_cast<std::size_t>(p)].Team;
    TTeam *into = nullptr;
    if (team == ObserverTeam || (team == OldObserverTeam && oldObservers)) {
      into = &Observers;
    } else {
      std::int32_t t = 0;
      while (t < TeamCount && numbers[static_cast<std::size_t>(t)] != team)
        ++t;
      if (t == TeamCount)
        numbers[static_cast<std::size_t>(TeamCount++)] = team;
      into = &Teams[static_cast<std::size_t>(t)];
    }
    into->Members[static_cast<std::size_t>(into->Count++)] = p;
  }
}

bool TReplay::GetObserver(std::int32_t K, TPlayer &Player) const {
  if (K < 1 || K > Observers.Count)
    return false;
  Player = Member(Observers, K - 1);
  return true;
}

bool InflateBlock(std::span<const std::uint8_t> Input, std::int32_t Offset,
                  std::span<std::uint8_t> Output) {
  if (Offset < 0 || static_cast<std::size_t>(Offset) >= Output.size())
    return false;
  const std::span<std::uint8_t> room = Output.subspan(Offset);
  std::size_t produced = 0;
  return InflateStream(
      Input,
      [&](std::size_t done) {
        return room.subspan(std::min(done, room.size()));
      },
      produced);
}

std::uint8_t RaceFromFlags(std::uint8_t Flags) {
  std::uint8_t race = RaceRandom;
  if (Flags & 0x01)
    race = RaceHuman;
  if (Flags & 0x02)
    race = RaceOrc;
  if (Flags & 0x04)
    race = RaceNightElf;
  if (Flags & 0x08)
    race = RaceUndead;
  if (Flags & 0x20)
    race = RaceRandom;
  return race;
}

bool IsValidUtf8(const std::string &Text) {
  std::size_t i = 0;
  const std::size_t n = Text.size();
  while (i < n) {
    const auto b = static_cast<std::uint8_t>(Text[i]);
    std::size_t len = 0;
    std::uint8_t lo = 0x80, hi = 0xBF; // range of the second byte
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0)
        lo = 0xA0;
      else if (b == 0xED)
        hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0)
        lo = 0x90;
      else if (b == 0xF4)
        hi = 0x8F;
    } else {
      return false;
    }
    if (n - i < len)
      return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<std::uint8_t>(Text[i + k]);
      if (k == 1 ? (c < lo || c > hi) : (c & 0xC0) != 0x80)
        return false;
    }
    i += len;
  }
  return true;
}
