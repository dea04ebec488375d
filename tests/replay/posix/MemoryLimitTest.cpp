// Replays whose headers and blocks state sizes far beyond what the header
// reading needs load under a small address-space limit: the memory a load
// takes follows the game header, not what the file states. Each load runs
// in a child process with the limit set.
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ReplayBuilder.h"
#include "filework/uFileWork.h"
#include "filing/FileReplays.h"
#include "options/uOptions.h"
#include "support/TestSupport.h"

namespace {

constexpr rlim_t Limit = 96 << 20;

std::string Game() {
  GameSpec g;
  g.Host.Name = "Alpha";
  g.Players = {{2, "Beta"}};
  g.Slots = {{1, 2, 0, 0, 0x01, 1}, {2, 2, 0, 1, 0x02, 1}};
  return GameData(g);
}

// In the child: sets the limit, loads, prints what was read and exits.
void LoadUnderLimit(const std::string &bytes, unsigned flags) {
  const rlimit limit{Limit, Limit};
  if (setrlimit(RLIMIT_AS, &limit) != 0)
    std::_Exit(2);
  const TReplay r = Load(bytes, flags);
  std::fprintf(stderr, "result %d, %d players, map %s, complete %d\n",
               r.LoadResult, r.PlayerCount, r.MapName.c_str(),
               r.Complete ? 1 : 0);
  std::_Exit(0);
}

std::string Zeros(std::size_t n) { return std::string(n, '\0'); }

TEST(MemoryLimit, StatedSizesBeyondTheLimit) {
  const std::string game = Game();
  constexpr std::uint32_t Big = 8 << 20;

  // The header states 256 MB of game data, and the blocks hold it all.
  std::vector<Block> full{
      {Deflate(game + Zeros(Big - game.size()), true), Big}};
  const Block zeros{Deflate(Zeros(Big), true), Big};
  while (full.size() < 32)
    full.push_back(zeros);
  const std::string filled = Container({}, full);

  // 2 GB stated, in a block that states 4 GB.
  ContainerSpec huge;
  huge.DataSize = 0x7FFFFFFF;
  const std::string hugeBlock = Container(huge, {{Deflate(game), 0xFFFFFFFF}});

  // A block that inflates to 64 MB while stating a few bytes.
  const std::string bomb =
      Container(huge, {{Deflate(game + Zeros(64 << 20), true),
                        static_cast<std::uint32_t>(game.size())}});

  // A metadata record in the header stating 1 GB: more than a game header
  // ever holds, so the header is not read.
  GameSpec g;
  g.Host.Name = "Alpha";
  g.Records = std::string("\x39\x03\x00\x00\x00\x40", 6) + "abc";
  const std::string record = Container(huge, SplitIntoBlocks(GameData(g), 64));

  struct Case {
    const char *What;
    const std::string &Bytes;
    unsigned Flags;
    const char *Reads;
  };
  const Case cases[] = {
      {"256 MB in blocks", filled, 0,
       "result 0, 2 players, map \\(2\\)Plains, complete 0"},
      {"256 MB in blocks, verified", filled, LoadVerify,
       "result 0, 2 players, map \\(2\\)Plains, complete 1"},
      {"4 GB block in 2 GB", hugeBlock, LoadVerify,
       "result 0, 2 players, map \\(2\\)Plains, complete 1"},
      {"64 MB from one block", bomb, LoadVerify,
       "result 0, 2 players, map \\(2\\)Plains, complete 1"},
      {"1 GB metadata record", record, LoadVerify,
       "result 3, 0 players, map , complete 0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EXIT(LoadUnderLimit(c.Bytes, c.Flags), testing::ExitedWithCode(0),
                c.Reads);
  }
}

// A damaged file far larger than the limit: its one block states, and the
// file holds, 512 MB of packed data, of which only the start is a game
// header. (The file is sparse: it costs no disk.) Loading it, and filing it
// as `file` does, reads no more than the start of the block.
TEST(MemoryLimit, ADamagedFileOfAnySize) {
  const std::string path = TestScratchDir() + "\\damaged.w3g";
  constexpr std::uint32_t Packed = 512u << 20;
  const std::string start = Deflate(Game().substr(0, 30));
  std::string bytes = Container({}, {{start, 8192}});
  bytes.replace(68, 4,
                std::string{static_cast<char>(Packed & 0xFF),
                            static_cast<char>(Packed >> 8 & 0xFF),
                            static_cast<char>(Packed >> 16 & 0xFF),
                            static_cast<char>(Packed >> 24)});
  ASSERT_TRUE(WriteBytes(path, bytes));
  std::filesystem::resize_file(SlashPath(path), 68 + 12 + Packed);

  const auto underLimit = [](const std::function<std::string()> &act) {
    const rlimit limit{Limit, Limit};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
      std::_Exit(2);
    std::fprintf(stderr, "%s\n", act().c_str());
    std::_Exit(0);
  };
  EXPECT_EXIT(underLimit([&] {
                TReplay r;
                r.LoadFromFile(path, LoadReadOnly | LoadVerify);
                return "result " + std::to_string(r.LoadResult) +
                       ", complete " + std::to_string(r.Complete);
              }),
              testing::ExitedWithCode(0), "result 3, complete 0");
  EXPECT_EXIT(underLimit([&] {
                Options = new TOptions;
                FileRunSettings settings;
                settings.DryRun = true;
                settings.To = PathFolder(path);
                std::string said;
                FileReplays(
                    {path}, settings,
                    [&](const FileReport &r) {
                      said += "action " +
                              std::to_string(static_cast<int>(r.Action));
                    },
                    [](std::size_t, std::size_t) {});
                return said;
              }),
              testing::ExitedWithCode(0), "action 0");
}

} // namespace
