// The replay reader: a replay file's container, its compressed blocks, the
// game header records, and the players grouped into teams and observers.
//
// Nothing here throws or logs. A load reports its outcome in LoadResult and
// never reads or writes outside a buffer, whatever the file says.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Room for every player a game can hold since release 1.29; a further player
// is read and not kept.
constexpr int MaxPlayers = 24;

// Team number that always marks an observer, and the one that marks an
// observer in slot tables of at most 12 slots (releases before 1.29).
constexpr int ObserverTeam = 24;
constexpr int OldObserverTeam = 12;

// Race codes.
enum : std::uint8_t {
  RaceRandom = 0,
  RaceHuman = 1,
  RaceOrc = 2,
  RaceUndead = 3,
  RaceNightElf = 4
};

// LoadResult codes.
enum : std::int32_t {
  LoadOk = 0,          // the game header read, up to the end of its slot table
  LoadCannotOpen = 1,  // the file could not be opened
  LoadNotReplay = 2,   // the signature is missing
  LoadUnsupported = 3, // header version, a cut header, or a block failed
};

// Flags of a load.
enum : unsigned {
  // Opens the file for reading only, so that read-only files load too.
  LoadReadOnly = 1,
  // Also reads and inflates every block after the game header, and sets
  // TReplay::Complete.
  LoadVerify = 2,
};

// The most game data the header reading holds. Real game headers, 24 players
// with their metadata included, take tens of kilobytes; one that would need
// more than this is not read (LoadResult 3), whatever sizes the file states.
constexpr std::size_t MaxGameHeader = 1 << 20;

struct TPlayer {
  std::int32_t Id = 0;   // player id byte; 0 for computer players
  std::string Name;      // bytes as read (after the name clean-up rules)
  std::uint8_t Race = 0; // race code
  std::int32_t Team = 0; // team number of the player's slot; 0 when none
};

using TPlayers = std::array<TPlayer, MaxPlayers>;

// One team, or the observers. Members are indices into TReplay::Players
// (0-based), in the order of Players; Members[0 .. Count-1] are in use.
struct TTeam {
  std::int32_t Count = 0;
  std::array<std::int32_t, MaxPlayers> Members{};
};

class TReplay {
public:
  std::array<TTeam, MaxPlayers> Teams{}; // Teams[0 .. TeamCount-1]
  std::int32_t FileSize = 0;
  std::int32_t ReplayLength = 0;
  std::int32_t LoadResult = 0;
  TPlayers Players{}; // Players[0 .. PlayerCount-1]
  std::int32_t TeamCount = 0;
  std::int32_t PlayerCount = 0;
  std::string MapName;
  std::uint8_t GameType = 0; // 0 ladder, 1 custom, 2 single, 3 team
  TTeam Observers{};
  // Slots in the game's slot table (0 when the table was not reached). Up to
  // 12 slots, team 12 marks an observer; with more it is an ordinary team.
  std::int32_t SlotCount = 0;
  // Set by a load with LoadVerify: true when every block the header counts
  // is in the file whole and inflates without error. Always false otherwise.
  bool Complete = false;

  // Reads the replay at the path (program path form), opened for reading and
  // writing while sharing both (for reading only with LoadReadOnly); the
  // outcome is LoadResult (1 when the file cannot be opened so: missing,
  // read-only or held without sharing). Call once per object.
  //
  // Everything a replay is named by lies in the game header at the start of
  // the game data, so blocks are read and inflated in order only until its
  // slot table has been read; the rest of the file is not read (unless
  // LoadVerify asks for it). A replay whose later blocks are cut or broken
  // therefore loads with 0; a block that fails, or a file that ends, before
  // the slot table gives 3. The memory taken grows with the game data the
  // header needs, never with a size the file states.
  void LoadFromFile(const std::string &FileName, unsigned Flags = 0);
  // The same from bytes already in memory; LoadResult is never 1 and
  // LoadReadOnly plays no part.
  void LoadFromMemory(const std::uint8_t *Data, std::size_t Size,
                      unsigned Flags = 0);

  // Groups Players into Teams (by first appearance of a team number) and
  // Observers (team 24, and team 12 when SlotCount is at most 12), each in
  // the order of Players. Run by a successful load; callable on its own.
  void GroupTeams();

  // Copies observer K (1-based, 1 .. Observers.Count) into Player; false,
  // with Player untouched, for K outside that range.
  bool GetObserver(std::int32_t K, TPlayer &Player) const;

  // The player behind member k (0-based) of a team.
  const TPlayer &Member(const TTeam &team, std::int32_t k) const {
    return Players[static_cast<std::size_t>(team.Members[k])];
  }
};

// Inflates one block (a whole zlib stream's start) into Output at Offset,
// offering all the room from Offset to the end of Output. True when the data
// inflated without error (a completed stream counts as success); false for
// an Offset outside Output, empty or broken data, or no room at all.
bool InflateBlock(std::span<const std::uint8_t> Input, std::int32_t Offset,
                  std::span<std::uint8_t> Output);

// Race code from a slot's race flags: random over undead over night elf over
// orc over human; no flag gives random.
std::uint8_t RaceFromFlags(std::uint8_t Flags);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool IsValidUtf8(const std::string &Text);
