// Synthetic replays for the reader's tests: game data made to order, packed
// into blocks with zlib and wrapped in the container.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "replay/uTReplay.h"

// ---- Game data ----------------------------------------------------------

struct PlayerSpec {
  std::uint8_t Id = 1;
  std::string Name;
  std::string Extra = std::string(1, '\0'); // the data after the size byte
};

struct SlotSpec {
  std::uint8_t Id = 0;
  std::uint8_t Status = 2; // 2: used
  std::uint8_t Computer = 0;
  std::uint8_t Team = 0;
  std::uint8_t RaceFlags = 0x20;
  std::uint8_t Level = 1;
};

struct GameSpec {
  PlayerSpec Host{1, "Host", std::string(1, '\0')};
  std::string GameName = "A game";
  std::string Text; // the text after the game name, empty in most games
  // The map path as stored before encoding; Encoded, when set, is written
  // as it stands instead.
  std::string MapPath = "Maps\\Test\\(2)Plains.w3x";
  std::string Encoded;
  std::uint8_t GameType = 1;
  std::vector<PlayerSpec> Players;
  std::string Records; // raw 0x38/0x39 records after the player records
  std::vector<SlotSpec> Slots;
};

// A player record with the given record id.
std::string PlayerRecord(std::uint8_t recordId, const PlayerSpec &player);
// The encoded text that decodes to the path (which must hold no zero byte).
std::string EncodeMapPath(const std::string &path);
std::string GameData(const GameSpec &shape);

// A 0x38/0x39 record around a body.
std::string MetadataRecord(std::uint8_t id, std::uint8_t subtype,
                           const std::string &body);
// Protobuf pieces: a varint field and a length-delimited field.
std::string ProtoVarint(unsigned field, std::uint64_t value);
std::string ProtoBytes(unsigned field, const std::string &bytes);

// ---- Container ------------------------------------------------------------

// The start of a zlib stream holding the data (flushed, not ended), or a
// whole stream when complete.
std::string Deflate(const std::string &data, bool complete = false);

struct Block {
  std::string Data;     // as stored: compressed
  std::uint32_t Stated; // the decompressed length in its header
};

// Blocks of at most chunk bytes of the data each, stating their real length.
std::vector<Block> SplitIntoBlocks(const std::string &data, std::size_t chunk,
                                   bool complete = false);

struct ContainerSpec {
  std::uint32_t HeaderVersion = 1;
  std::uint32_t SubVersion = 10032; // 12-byte block headers from 10032 on
  std::uint32_t HeaderSize = 68;
  std::int32_t FileSize = 4321;
  std::int32_t ReplayLength = 98765;
  std::int32_t DataSize = -1;   // -1: the sum of the stated lengths
  std::int32_t BlockCount = -1; // -1: the number of blocks
};

std::string Container(const ContainerSpec &shape,
                      const std::vector<Block> &blocks);
// A whole replay of the game data, in blocks of 64 bytes.
std::string MakeReplay(const std::string &gameData,
                       const ContainerSpec &shape = {});

// ---- Loading ----------------------------------------------------------------

TReplay Load(const std::string &bytes, unsigned flags = 0);

// ---- The game's records, after the game header
// -------------------------------

// Actions, as a command block holds them. An object id is written as the
// game stores it, last character first.
// An order, e.g. "hpea": 0x10 without a target, 0x11 at a point, 0x12 on an
// object, 0x13 with an item too.
std::string OrderAction(const char (&objectId)[5], std::uint8_t action = 0x10);
std::string SelectAction(std::uint8_t mode, std::uint16_t units); // 0x16
std::string PingAction();                                         // 0x68
std::string EscapeAction();                                       // 0x61

struct Command {
  std::uint8_t Player;
  std::string Actions;
};

// A time slot (0x1F) adding ms of game time, with its command blocks.
std::string TimeSlot(std::uint16_t ms, const std::vector<Command> &commands);
// A leave record (0x17).
std::string LeaveRecord(std::uint32_t reason, std::uint8_t player,
                        std::uint32_t result);
// A chat record (0x20) sent to all (0), allies (1), observers (2) or a
// player (3 and up).
std::string ChatRecord(std::uint8_t player, std::uint32_t mode,
                       const std::string &text);

// A game of two sides of the given player ids (teams 0 and 1, ids as given,
// the first the host; id 0 a computer), its header followed by the records
// and the zero padding; GameSpec's other fields as set.
std::string SidesGame(const std::vector<std::uint8_t> &side0,
                      const std::vector<std::uint8_t> &side1,
                      const std::string &records, GameSpec shape = {});
