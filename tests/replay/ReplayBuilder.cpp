/*
 * Builds synthetic replay bytes for the reader's tests. Little-endian and varint helpers feed the
 * record builders (players, metadata, actions, time slots, leave and chat records), which tests
 * join into game data. GameData lays out the game header from a GameSpec. SplitIntoBlocks packs
 * the data into zlib blocks of fixed-size chunks, and Container puts a header in front of them,
 * with block headers whose width depends on SubVersion. ContainerSpec fields left at -1 take the
 * computed sums and counts, so a test can state false sizes on purpose.
 */
#include "ReplayBuilder.h"

#include <zlib.h>

namespace {

// Little-endian, lowest byte first: 300 is written as 2C 01 00 00.
void Put32(std::string &out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out += static_cast<char>(v >> (8 * i) & 0xFF);
}

// Only the two low bytes are written, so bits above 16 are dropped: 0x12345 is written as 45 23.
void Put16(std::string &out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}

// Seven bits per byte, low group first, with the high bit set while more bytes follow: 300 gives
// AC 02. Because of the do-while, zero still gives the one byte 00.
std::string Varint(std::uint64_t v) {
  std::string out;
  do {
    std::uint8_t b = v & 0x7F;
    v >>= 7;
    if (v)
      b |= 0x80;
    out += static_cast<char>(b);
  } while (v);
  return out;
}

} // namespace

// The size byte holds Extra's length cut to one byte, so it matches Extra only while Extra is
// shorter than 256 bytes.
std::string PlayerRecord(std::uint8_t recordId, const PlayerSpec &player) {
  std::string out;
  out += static_cast<char>(recordId);
  out += static_cast<char>(player.Id);
  out += player.Name;
  out += '\0';
  out += static_cast<char>(player.Extra.size());
  out += player.Extra;
  return out;
}

// Example: "AB" gives 'A', mask 01, then 'C' (0x42 is even, so it is stored as 0x43); "AC" gives
// 'A', mask 03, 'C'. No byte after the first can be zero (the mask has bit 0 set, and odd bytes
// and even bytes plus one are nonzero), so the zero that GameData writes after it ends the text.
std::string EncodeMapPath(const std::string &path) {
  if (path.empty())
    return std::string();
  // The first byte as it is, then per group a mask byte (bit 0 always set)
  // and up to 7 bytes: an odd byte stored as it is with its bit set, an even
  // one stored one higher with its bit clear.
  std::string out(1, path[0]);
  // Each group covers up to seven input bytes: a 9-byte path gives the first byte, a group of 7
  // and a group of 1.
  for (std::size_t i = 1; i < path.size(); i += 7) {
    std::uint8_t mask = 1;
    std::string group;
    for (std::size_t k = 0; k < 7 && i + k < path.size(); ++k) {
      const auto b = static_cast<std::uint8_t>(path[i + k]);
      if (b % 2) {
        mask = static_cast<std::uint8_t>(mask | 1u << (k + 1));
        group += static_cast<char>(b);
      } else {
        group += static_cast<char>(b + 1);
      }
    }
    out += static_cast<char>(mask);
    out += group;
  }
  return out;
}

std::string GameData(const GameSpec &shape) {
  std::string out("\x10\x01\x00\x00", 4);
  out += PlayerRecord(0, shape.Host);
  out += shape.GameName + '\0';
  out += shape.Text + '\0';
  out += std::string(15, '\x07');
  // A nonempty Encoded is written as given, so a test can supply an encoding that EncodeMapPath
  // would never produce.
  out += (shape.Encoded.empty() ? EncodeMapPath(shape.MapPath) : shape.Encoded);
  out += '\0';
  // The count includes the host: a host and two Players gives 3.
  Put32(out, static_cast<std::uint32_t>(1 + shape.Players.size()));
  out += static_cast<char>(shape.GameType);
  out += std::string("\x00\x00\x00\xe0\xf8\x12", 6) + '\0';
  // Each player other than the host gets record id 0x16 and four zero bytes after it; the host
  // record has neither.
  for (const PlayerSpec &p : shape.Players)
    out += PlayerRecord(0x16, p) + std::string(4, '\0');
  out += shape.Records;
  out += '\x19';
  // The length counts the count byte, nine bytes per slot and the six closing bytes: two slots
  // give 1 + 18 + 6 = 25.
  Put16(out, static_cast<std::uint32_t>(1 + 9 * shape.Slots.size() + 6));
  out += static_cast<char>(shape.Slots.size());
  for (const SlotSpec &s : shape.Slots) {
    const std::uint8_t bytes[9] = {s.Id,        0x64,    s.Status,
                                   s.Computer,  s.Team,  0,
                                   s.RaceFlags, s.Level, 0x64};
    out.append(reinterpret_cast<const char *>(bytes), 9);
  }
  out += std::string("\x01\x02\x03\x04\x00\x04", 6);
  return out;
}

// Example: a 5-byte body is preceded by id, subtype and 05 00 00 00.
std::string MetadataRecord(std::uint8_t id, std::uint8_t subtype,
                           const std::string &body) {
  std::string out;
  out += static_cast<char>(id);
  out += static_cast<char>(subtype);
  Put32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

// The key is the field number shifted left three, with wire type 0: field 1 with value 150 gives
// 08 96 01.
std::string ProtoVarint(unsigned field, std::uint64_t value) {
  return Varint(field << 3 | 0) + Varint(value);
}

// Wire type 2, then the length as a varint: field 2 holding "ab" gives 12 02 61 62.
std::string ProtoBytes(unsigned field, const std::string &bytes) {
  return Varint(field << 3 | 2) + Varint(bytes.size()) + bytes;
}

// The buffer is deflateBound plus slack, so that a single deflate call can take all of the input.
// Z_SYNC_FLUSH leaves the stream open, ending on a byte boundary, while Z_FINISH ends it. The
// result is cut to total_out.
std::string Deflate(const std::string &data, bool complete) {
  z_stream s{};
  deflateInit(&s, Z_BEST_COMPRESSION);
  std::string out(deflateBound(&s, static_cast<uLong>(data.size())) + 64, '\0');
  s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef *>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, complete ? Z_FINISH : Z_SYNC_FLUSH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// Each piece is its own zlib stream. For 150 bytes in chunks of 64, the blocks state 64, 64 and
// 22; empty data gives no blocks.
std::vector<Block> SplitIntoBlocks(const std::string &data, std::size_t chunk,
                                   bool complete) {
  std::vector<Block> blocks;
  for (std::size_t i = 0; i < data.size(); i += chunk) {
    const std::string piece = data.substr(i, chunk);
    blocks.push_back(
        {Deflate(piece, complete), static_cast<std::uint32_t>(piece.size())});
  }
  return blocks;
}

std::string Container(const ContainerSpec &shape,
                      const std::vector<Block> &blocks) {
  std::uint32_t total = 0;
  for (const Block &b : blocks)
    total += b.Stated;
  // Magic text of 26 characters, plus 0x1A and the literal's closing zero, makes 28 bytes.
  std::string out("Warcraft III recorded game\x1A", 28);
  Put32(out, shape.HeaderSize);
  Put32(out, static_cast<std::uint32_t>(shape.FileSize));
  Put32(out, shape.HeaderVersion);
  Put32(out, shape.DataSize == -1 ? total
                                  : static_cast<std::uint32_t>(shape.DataSize));
  Put32(out, shape.BlockCount == -1
                 ? static_cast<std::uint32_t>(blocks.size())
                 : static_cast<std::uint32_t>(shape.BlockCount));
  out += "PX3W";
  Put32(out, shape.SubVersion);
  Put32(out, 0x80001700);
  Put32(out, static_cast<std::uint32_t>(shape.ReplayLength));
  Put32(out, 0x12345678);
  // The fixed fields end at byte 68. A larger HeaderSize pads with 0xEE; a smaller one cuts
  // nothing, so the blocks still start at 68.
  if (shape.HeaderSize > out.size())
    out.resize(shape.HeaderSize, '\xEE');
  // From 10032 on, a block header is 12 bytes with 32-bit sizes; before that it is 8 bytes with
  // 16-bit sizes, which keep only their low 16 bits.
  const bool wide = shape.SubVersion >= 10032;
  for (const Block &b : blocks) {
    if (wide) {
      Put32(out, static_cast<std::uint32_t>(b.Data.size()));
      Put32(out, b.Stated);
      Put32(out, 0);
    } else {
      Put16(out, static_cast<std::uint32_t>(b.Data.size()));
      Put16(out, b.Stated);
      Put32(out, 0);
    }
    out += b.Data;
  }
  return out;
}

std::string MakeReplay(const std::string &gameData,
                       const ContainerSpec &shape) {
  return Container(shape, SplitIntoBlocks(gameData, 64));
}

TReplay Load(const std::string &bytes, unsigned flags) {
  TReplay replay;
  replay.LoadFromMemory(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                        bytes.size(), flags);
  return replay;
}

// The id is written last character first: "hpea" is written as 'a','e','p','h'. The 0xFF filler is
// 8 bytes plus 8 per target: 0x12 gives 1 + 2 + 4 + 24 = 31 bytes.
std::string OrderAction(const char (&objectId)[5], std::uint8_t action) {
  std::string out(1, static_cast<char>(action));
  out += std::string("\x40\x00", 2);
  for (int i = 3; i >= 0; --i)
    out += objectId[i];
  // The agent, then a point, an object and an item, as the action has them.
  const std::size_t targets = action == 0x10   ? 0
                              : action == 0x11 ? 1
                              : action == 0x12 ? 2
                                               : 3;
  return out + std::string(8 + targets * 8, '\xFF');
}

// Eight bytes of 0x01 per unit: 3 units give 4 + 24 = 28 bytes.
std::string SelectAction(std::uint8_t mode, std::uint16_t units) {
  std::string out("\x16", 1);
  out += static_cast<char>(mode);
  Put16(out, units);
  return out + std::string(std::size_t{units} * 8, '\x01');
}

// 13 bytes: the id and twelve zero bytes.
std::string PingAction() { return "\x68" + std::string(12, '\0'); }

std::string EscapeAction() { return "\x61"; }

// The body is ms, then for each command its player byte, the 16-bit length of its actions and the
// actions; the record is 0x1F plus the body's 16-bit length. With no commands: 1F 02 00 and ms.
std::string TimeSlot(std::uint16_t ms, const std::vector<Command> &commands) {
  std::string body;
  Put16(body, ms);
  for (const Command &c : commands) {
    body += static_cast<char>(c.Player);
    Put16(body, static_cast<std::uint32_t>(c.Actions.size()));
    body += c.Actions;
  }
  std::string out("\x1F", 1);
  Put16(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

std::string LeaveRecord(std::uint32_t reason, std::uint8_t player,
                        std::uint32_t result) {
  std::string out("\x17", 1);
  Put32(out, reason);
  out += static_cast<char>(player);
  Put32(out, result);
  Put32(out, 1);
  return out;
}

// The body starts with its own 0x20, then the mode and the zero-ended text: "gg" gives an 8-byte
// body and a 12-byte record.
std::string ChatRecord(std::uint8_t player, std::uint32_t mode,
                       const std::string &text) {
  std::string body("\x20", 1);
  Put32(body, mode);
  body += text + '\0';
  std::string out("\x20", 1);
  out += static_cast<char>(player);
  Put16(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

// shape is taken by value, so clearing its players and slots leaves the caller's copy alone.
// Example: side0 {1, 0}, side1 {2} gives slots 1 and a computer in team 0 and 2 in team 1, with
// host P1 and Players {P2}.
std::string SidesGame(const std::vector<std::uint8_t> &side0,
                      const std::vector<std::uint8_t> &side1,
                      const std::string &records, GameSpec shape) {
  shape.Players.clear();
  shape.Slots.clear();
  bool host = true;
  for (int team = 0; team < 2; ++team)
    for (const std::uint8_t id : team == 0 ? side0 : side1) {
      SlotSpec s;
      s.Id = id;
      s.Team = static_cast<std::uint8_t>(team);
      s.Computer = id == 0 ? 1 : 0;
      shape.Slots.push_back(s);
      if (id == 0)
        continue;
      const PlayerSpec p{id, "P" + std::to_string(id), std::string(1, '\0')};
      if (host)
        shape.Host = p;
      else
        shape.Players.push_back(p);
      // Cleared only after a real player, since computers skip this line with continue; a leading
      // 0 therefore never becomes the host.
      host = false;
    }
  // Real replays pad only the end of their last block: less than a block.
  return GameData(shape) + records + std::string(8, '\0');
}
