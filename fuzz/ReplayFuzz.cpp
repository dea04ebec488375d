// libFuzzer target: a replay loaded from any bytes must never read or write
// outside a buffer, leak or crash, whatever the bytes say.
#include <cstddef>
#include <cstdint>

#include "replay/uTReplay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  TReplay replay;
  replay.LoadFromMemory(data, size);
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
