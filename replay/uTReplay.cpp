#include "replay/uTReplay.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/Platform.h"

namespace {

// ---- Where the bytes come from ---------------------------------------------

// An open replay file or a replay already in memory. The load reads both
// through this one door, so the file and the fuzzer take the same path. A
// file is read ahead in pieces: blocks are small, and two calls into the
// system per block would cost more than their inflation.
class ByteSource {
public:
  explicit ByteSource(platform::FileHandle file)
      : File(file), Ahead(ReadAhead) {}
  ByteSource(const std::uint8_t *data, std::size_t size)
      : Data(data), Size(size) {}

  // Reads up to size bytes; returns how many arrived (fewer only at the end).
  std::size_t Read(void *buffer, std::size_t size) {
    if (File == platform::InvalidFile) {
      const std::size_t n = std::min(size, Size - Pos);
      if (n > 0)
        std::memcpy(buffer, Data + Pos, n);
      Pos += n;
      return n;
    }
    auto *out = static_cast<std::uint8_t *>(buffer);
    std::size_t done = 0;
    while (done < size) {
      if (Pos == Size) {
        if (size - done >= Ahead.size()) // a large read goes straight in
          return done + platform::ReadFile(File, out + done, size - done);
        Size = platform::ReadFile(File, Ahead.data(), Ahead.size());
        Pos = 0;
        if (Size == 0)
          break;
      }
      const std::size_t n = std::min(size - done, Size - Pos);
      std::memcpy(out + done, Ahead.data() + Pos, n);
      Pos += n;
      done += n;
    }
    return done;
  }

  // Moves to an absolute offset; past the end, reads then give nothing.
  void Seek(std::uint32_t offset) {
    if (File != platform::InvalidFile) {
      platform::SeekFile(File, offset);
      Pos = Size = 0;
    } else {
      Pos = std::min<std::size_t>(offset, Size);
    }
  }

private:
  static constexpr std::size_t ReadAhead = 64 * 1024;

  platform::FileHandle File = platform::InvalidFile;
  std::vector<std::uint8_t> Ahead; // a file's bytes read ahead
  // The bytes in memory, or those read ahead, and the position in them.
  const std::uint8_t *Data = nullptr;
  std::size_t Size = 0;
  std::size_t Pos = 0;
};

std::uint16_t U16(const std::uint8_t *p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t U32(const std::uint8_t *p) {
  return static_cast<std::uint32_t>(p[0]) |
         static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

std::int32_t I32(const std::uint8_t *p) {
  return static_cast<std::int32_t>(U32(p));
}

// ---- The container ---------------------------------------------------------

// "Warcraft III recorded game", 0x1A, 0x00.
constexpr char Signature[28] = "Warcraft III recorded game\x1A";
constexpr std::size_t HeaderSize = 48;
constexpr std::size_t SubHeaderSize = 20;
// From this sub-header version on, block headers are 12 bytes with 32-bit
// lengths; before it, 8 bytes with 16-bit lengths.
constexpr std::uint32_t WideBlocksVersion = 10032;

// The game data buffer, zero-filled. A large zeroed allocation comes fresh
// from the system and is not touched where no block writes, so a header that
// claims far more than the blocks hold costs address space, not memory.
// Null when it cannot be had (a 32-bit process may lack the room).
struct FreeBytes {
  void operator()(std::uint8_t *p) const { std::free(p); }
};
using GameBuffer = std::unique_ptr<std::uint8_t[], FreeBytes>;

GameBuffer NewGameBuffer(std::size_t size) {
  return GameBuffer(
      static_cast<std::uint8_t *>(std::calloc(size > 0 ? size : 1, 1)));
}

// Reads up to size bytes of block data into block; it ends up as long as
// what arrived. Grown a piece at a time, so a length the file cannot hold
// never makes a large buffer.
void ReadBlockData(ByteSource &source, std::vector<std::uint8_t> &block,
                   std::uint32_t size) {
  constexpr std::size_t Piece = 1 << 20;
  block.clear();
  while (block.size() < size) {
    const std::size_t have = block.size();
    const std::size_t want = std::min<std::size_t>(size - have, Piece);
    block.resize(have + want);
    const std::size_t got = source.Read(block.data() + have, want);
    block.resize(have + got);
    if (got < want)
      break;
  }
}

// ---- The game header records -----------------------------------------------

// A forward reader over the game data. A read that would pass the end reads
// nothing, yields zeros and marks the reader ended; the pass then stops and
// keeps what it read before.
class Cursor {
public:
  Cursor(const std::uint8_t *data, std::size_t size, std::size_t pos)
      : Data(data), Size(size), Pos(std::min(pos, size)) {}

  bool Ended() const { return Stop; }
  // True once ended or with nothing left to read.
  bool AtEnd() const { return Stop || Pos >= Size; }

  // The byte at the position, without moving; 0 at the end.
  std::uint8_t Peek() const { return AtEnd() ? 0 : Data[Pos]; }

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
    const std::size_t n =
        zero ? static_cast<const std::uint8_t *>(zero) - start : Size - Pos;
    Pos = std::min(Size, Pos + n + 1);
    return std::string(reinterpret_cast<const char *>(start), n);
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
  std::size_t Pos;
  bool Stop = false;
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

// The single forward pass over the game data.
void ReadGameData(TReplay &replay, const std::uint8_t *data, std::size_t size) {
  Cursor c(data, size, 4);
  ReadPlayerRecord(replay, c); // the host
  c.ReadCString();             // the game's name
  c.ReadCString();             // a text, empty in most games
  c.Skip(15);
  ReadMapName(replay, c);
  c.ReadInt32();
  const int type = GameTypeCode(c.Peek());
  c.Skip(8);
  if (c.Ended())
    return;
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
    return;
  replay.SlotCount = slots;
  for (int i = 0; i < slots && !c.Ended(); ++i)
    ReadSlotRecord(replay, c);
}

} // namespace

// ---- Loading ---------------------------------------------------------------

namespace {

void Load(TReplay &replay, ByteSource &source) {
  std::uint8_t header[HeaderSize];
  const std::size_t got = source.Read(header, HeaderSize);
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
  std::uint8_t sub[SubHeaderSize];
  if (source.Read(sub, SubHeaderSize) < SubHeaderSize) {
    replay.LoadResult = LoadUnsupported;
    return;
  }
  replay.ReplayLength = I32(sub + 12);
  const bool wide = U32(sub + 4) >= WideBlocksVersion;

  source.Seek(U32(header + 28));
  const std::int32_t dataSize = I32(header + 40);
  const std::int32_t blockCount = I32(header + 44);
  if (dataSize < 0) {
    replay.LoadResult = LoadUnsupported;
    return;
  }
  const auto size = static_cast<std::size_t>(dataSize);
  const GameBuffer data = NewGameBuffer(size);
  if (!data) {
    replay.LoadResult = LoadUnsupported;
    return;
  }
  const std::span<std::uint8_t> game(data.get(), size);
  std::vector<std::uint8_t> block;
  std::int64_t offset = 0;
  for (std::int32_t i = 0; i < blockCount; ++i) {
    std::uint8_t head[12];
    const std::size_t headSize = wide ? 12 : 8;
    if (offset >= dataSize || source.Read(head, headSize) < headSize) {
      replay.LoadResult = LoadUnsupported;
      return;
    }
    const std::uint32_t packed = wide ? U32(head) : U16(head);
    const std::uint32_t unpacked = wide ? U32(head + 4) : U16(head + 2);
    ReadBlockData(source, block, packed);
    if (!InflateBlock(block, static_cast<std::int32_t>(offset), game)) {
      replay.LoadResult = LoadUnsupported;
      return;
    }
    // The stated length decides where the next block goes, not what
    // inflate produced.
    offset += unpacked;
  }
  ReadGameData(replay, data.get(), size);
  for (std::int32_t i = 0; i < replay.PlayerCount; ++i)
    CleanName(replay.Players[static_cast<std::size_t>(i)].Name);
  replay.LoadResult = LoadOk;
  replay.GroupTeams();
}

} // namespace

void TReplay::LoadFromFile(const std::string &FileName) {
  const platform::FileHandle file =
      platform::OpenFile(FileName, platform::AccessRead | platform::AccessWrite,
                         platform::ShareRead | platform::ShareWrite,
                         platform::Disposition::OpenExisting);
  if (file == platform::InvalidFile) {
    LoadResult = LoadCannotOpen;
    return;
  }
  ByteSource source(file);
  Load(*this, source);
  platform::CloseFile(file);
}

void TReplay::LoadFromMemory(const std::uint8_t *Data, std::size_t Size) {
  ByteSource source(Data, Data ? Size : 0);
  Load(*this, source);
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
  if (Offset < 0 || static_cast<std::size_t>(Offset) >= Output.size() ||
      Input.empty())
    return false;
  z_stream stream{};
  stream.next_in = const_cast<Bytef *>(Input.data());
  stream.avail_in = static_cast<uInt>(Input.size());
  stream.next_out = Output.data() + Offset;
  stream.avail_out = static_cast<uInt>(Output.size() - Offset);
  if (inflateInit(&stream) != Z_OK)
    return false;
  const int result = inflate(&stream, Z_SYNC_FLUSH);
  const int end = inflateEnd(&stream);
  // Releases up to 1.30 end every block's stream; later ones flush it.
  return (result == Z_OK || result == Z_STREAM_END) && end == Z_OK;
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
