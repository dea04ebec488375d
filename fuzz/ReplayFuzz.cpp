// libFuzzer target: a replay loaded from any bytes must never read or write
// outside a buffer, leak or crash, whatever the bytes say. Beyond that it
// checks what the header-first reading promises:
// - a load with LoadVerify reads the same as one without, and only adds
//   Complete;
// - the file cut anywhere loads either with 2 or 3, or exactly as the whole
//   file did, since only the game header's blocks are read.
// - the whole-game reading of any bytes stays within its bounds, and of the
//   file cut anywhere never says complete when the whole file does not read
//   so, never finds more chat than the whole file, nor a length past it.
// A broken promise stops the run like a crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "replay/uGame.h"
#include "replay/uTReplay.h"

namespace {

bool SameTeam(const TTeam &a, const TTeam &b) {
  if (a.Count != b.Count)
    return false;
  for (std::int32_t k = 0; k < a.Count; ++k)
    if (a.Members[static_cast<std::size_t>(k)] !=
        b.Members[static_cast<std::size_t>(k)])
      return false;
  return true;
}

// Everything a load reads but Complete.
bool SameReading(const TReplay &a, const TReplay &b) {
  if (a.LoadResult != b.LoadResult || a.FileSize != b.FileSize ||
      a.ReplayLength != b.ReplayLength || a.GameType != b.GameType ||
      a.MapName != b.MapName || a.PlayerCount != b.PlayerCount ||
      a.SlotCount != b.SlotCount || a.TeamCount != b.TeamCount ||
      !SameTeam(a.Observers, b.Observers))
    return false;
  for (std::int32_t i = 0; i < a.PlayerCount; ++i) {
    const TPlayer &p = a.Players[static_cast<std::size_t>(i)];
    const TPlayer &q = b.Players[static_cast<std::size_t>(i)];
    if (p.Id != q.Id || p.Name != q.Name || p.Race != q.Race ||
        p.Team != q.Team)
      return false;
  }
  for (std::int32_t t = 0; t < a.TeamCount; ++t)
    if (!SameTeam(a.Teams[static_cast<std::size_t>(t)],
                  b.Teams[static_cast<std::size_t>(t)]))
      return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  TReplay replay;
  replay.LoadFromMemory(data, size);
  if (replay.Complete)
    std::abort(); // only a verifying load may say so

  TReplay verified;
  verified.LoadFromMemory(data, size, LoadVerify);
  if (!SameReading(replay, verified) ||
      (verified.Complete && verified.LoadResult != LoadOk))
    std::abort();

  // A cut at a point the bytes choose, so that the fuzzer can steer it.
  if (replay.LoadResult == LoadOk && size > 0) {
    const std::size_t cut =
        (size_t{data[size - 1]} << 8 | data[size / 2]) % size;
    TReplay part;
    part.LoadFromMemory(data, cut);
    if (part.LoadResult == LoadOk ? !SameReading(replay, part)
                                  : part.LoadResult != LoadNotReplay &&
                                        part.LoadResult != LoadUnsupported)
      std::abort();
  }

  if (replay.LoadResult == LoadOk) {
    TGame game;
    const bool complete = ReadWholeGameFromMemory(data, size, replay, game);
    if (complete != game.Complete || game.Chat.size() > MaxChat ||
        game.Players.size() > static_cast<std::size_t>(replay.PlayerCount) ||
        (game.Winner >= 0) == game.WinnerRule.empty())
      std::abort();
    for (const TPlayerGame &p : game.Players)
      if (p.Apm < 0 || p.LeftAt < 0 || p.LeftAt > game.GameTime ||
          p.Build.size() > MaxBuild || p.BuildOmitted < 0 ||
          p.ApmTimeline.size() >
              static_cast<std::size_t>(game.GameTime / 60000) + 1)
        std::abort();
    const std::size_t cut = size / 2 + data[size / 3] % (size / 2 + 1);
    TGame part;
    ReadWholeGameFromMemory(data, std::min(cut, size), replay, part);
    if (part.Chat.size() > game.Chat.size() || part.GameTime > game.GameTime ||
        (cut < size && part.Complete && !game.Complete))
      std::abort();
  }

  // What a caller reads after a load: every member of every team.
  std::size_t total = replay.MapName.size();
  for (std::int32_t t = 0; t < replay.TeamCount; ++t)
    for (std::int32_t k = 0;
         k < replay.Teams[static_cast<std::size_t>(t)].Count; ++k)
      total += replay.Member(replay.Teams[static_cast<std::size_t>(t)], k)
                   .Name.size();
  TPlayer observer;
  for (std::int32_t k = 1; replay.GetObserver(k, observer); ++k)
    total += observer.Name.size();
  return total == SIZE_MAX ? 1 : 0;
}
