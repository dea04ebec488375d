// The container: signature, header versions, blocks and their failures.
#include <gtest/gtest.h>

#include "ReplayBuilder.h"
#include "support/TestSupport.h"

namespace {

// A game whose players show that the game data was read in full.
std::string Game() {
  GameSpec g;
  g.Host.Name = "Alpha";
  g.Players = {{2, "Beta"}};
  g.Slots = {{1, 2, 0, 0, 0x01, 1}, {2, 2, 0, 1, 0x02, 1}};
  return GameData(g);
}

void ExpectGameRead(const TReplay &r) {
  EXPECT_EQ(r.LoadResult, LoadOk);
  ASSERT_EQ(r.PlayerCount, 2);
  EXPECT_EQ(r.Players[0].Name, "Alpha");
  EXPECT_EQ(r.Players[1].Name, "Beta");
  EXPECT_EQ(r.Players[1].Race, RaceOrc);
  EXPECT_EQ(r.MapName, "(2)Plains");
  EXPECT_EQ(r.TeamCount, 2);
}

// After a failed load nothing of the game data is there.
void ExpectNothingParsed(const TReplay &r) {
  EXPECT_EQ(r.PlayerCount, 0);
  EXPECT_EQ(r.TeamCount, 0);
  EXPECT_EQ(r.Observers.Count, 0);
  EXPECT_EQ(r.MapName, "");
  EXPECT_EQ(r.GameType, 0);
}

TEST(Container, ReadsAReplayAndCopiesTheHeaderValues) {
  const TReplay r = Load(MakeReplay(Game()));
  ExpectGameRead(r);
  EXPECT_EQ(r.FileSize, 4321);
  EXPECT_EQ(r.ReplayLength, 98765);
}

// Block headers are 8 bytes with 16-bit lengths below version 10032 and 12
// bytes with 32-bit lengths from it on; whole zlib streams per block (as
// written up to release 1.30) read as well as flushed ones.
TEST(Container, BlockHeaderWidthFollowsTheVersion) {
  for (const std::uint32_t version : {26u, 10031u, 10032u, 10100u})
    for (const bool complete : {false, true}) {
      ContainerSpec shape;
      shape.SubVersion = version;
      SCOPED_TRACE(std::to_string(version) +
                   (complete ? " whole" : " flushed"));
      ExpectGameRead(
          Load(Container(shape, SplitIntoBlocks(Game(), 50, complete))));
    }
}

// A block's checksum (the last four bytes of a whole stream) counts where
// releases end each stream with one; with wide block headers they never
// do, so it is not kept there.
TEST(Container, ChecksumsCountWhereReleasesWriteThem) {
  const std::string game = Game() + std::string(300, '\x55');
  const struct {
    std::uint32_t Version;
    bool Complete;
  } cases[] = {{10031, false}, {10032, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Version);
    ContainerSpec shape;
    shape.SubVersion = c.Version;
    std::vector<Block> blocks = SplitIntoBlocks(game, 64, true);
    blocks.back().Data.back() ^= 1;
    const TReplay v = Load(Container(shape, blocks), LoadVerify);
    ExpectGameRead(v);
    EXPECT_EQ(v.Complete, c.Complete);
  }
}

TEST(Container, AnyDifferenceInTheSignatureIsNotAReplay) {
  const std::string good = MakeReplay(Game());
  for (std::size_t i = 0; i < 28; ++i) {
    std::string bad = good;
    bad[i] = static_cast<char>(bad[i] ^ 0x20);
    const TReplay r = Load(bad);
    EXPECT_EQ(r.LoadResult, LoadNotReplay) << "byte " << i;
    EXPECT_EQ(r.FileSize, 0);
  }
}

// Fewer than 28 bytes: no signature. Cut in the header: 3 with nothing set;
// cut in the sub-header: 3 with only the file size set.
TEST(Container, CutFiles) {
  const std::string good = MakeReplay(Game());
  struct Case {
    std::size_t Length;
    std::int32_t Result, FileSize;
  };
  for (const Case c :
       {Case{0, 2, 0}, Case{1, 2, 0}, Case{27, 2, 0}, Case{28, 3, 0},
        Case{47, 3, 0}, Case{48, 3, 4321}, Case{67, 3, 4321}}) {
    const TReplay r = Load(good.substr(0, c.Length));
    EXPECT_EQ(r.LoadResult, c.Result) << c.Length << " bytes";
    EXPECT_EQ(r.FileSize, c.FileSize) << c.Length << " bytes";
    EXPECT_EQ(r.ReplayLength, 0) << c.Length << " bytes";
    ExpectNothingParsed(r);
  }
}

TEST(Container, HeaderVersionOtherThanOneIsUnsupported) {
  for (const std::uint32_t version : {0u, 2u}) {
    ContainerSpec shape;
    shape.HeaderVersion = version;
    const TReplay r = Load(MakeReplay(Game(), shape));
    EXPECT_EQ(r.LoadResult, LoadUnsupported);
    EXPECT_EQ(r.FileSize, 4321);
    EXPECT_EQ(r.ReplayLength, 0);
    ExpectNothingParsed(r);
  }
}

// A block that fails, or the file ending, before the game header's slot
// table ends the load with 3 and parses nothing. After the slot table they
// play no part, and only a verifying load sees them: it reads the same and
// finds the replay incomplete.
TEST(Container, BlockFailures) {
  // The game's actions follow the header in real replays.
  const std::string game = Game() + std::string(300, '\x55');
  const std::vector<Block> blocks = SplitIntoBlocks(game, 64);
  const std::size_t headerBlocks = (Game().size() + 63) / 64;
  ASSERT_GE(headerBlocks, 2u);
  ASSERT_LE(headerBlocks + 3, blocks.size());
  const std::string whole = Container({}, blocks);
  // Where block k starts in the file.
  auto at = [&](std::size_t k) {
    std::size_t pos = 68;
    for (std::size_t i = 0; i < k; ++i)
      pos += 12 + blocks[i].Data.size();
    return pos;
  };
  auto with = [&](auto change) {
    std::vector<Block> b = blocks;
    ContainerSpec shape;
    change(b, shape);
    return Container(shape, b);
  };
  const std::size_t later = headerBlocks + 1;
  enum Outcome { Failed, ReadIncomplete, ReadComplete };
  struct Case {
    const char *What;
    std::string Bytes;
    Outcome Result;
  };
  const Case cases[] = {
      {"whole", whole, ReadComplete},
      {"empty data in a header block",
       with([](auto &b, auto &) { b[1].Data.clear(); }), Failed},
      {"header block data that is not zlib",
       with([](auto &b, auto &) { b[0].Data = "not a zlib stream"; }), Failed},
      {"file ends inside a header block's header", whole.substr(0, at(1) + 5),
       Failed},
      {"file ends after a header block's header", whole.substr(0, at(1) + 12),
       Failed},
      {"file ends inside a header block's data", whole.substr(0, at(1) + 14),
       Failed},
      {"negative decompressed size",
       with([](auto &, auto &s) { s.DataSize = -1000; }), Failed},
      {"a later block broken",
       with([&](auto &b, auto &) { b[later].Data[0] = '\x13'; }),
       ReadIncomplete},
      {"a later block empty",
       with([&](auto &b, auto &) { b[later].Data.clear(); }), ReadIncomplete},
      {"file ends inside a later block", whole.substr(0, at(later) + 14),
       ReadIncomplete},
      {"file ends between later blocks", whole.substr(0, at(later)),
       ReadIncomplete},
      {"more blocks than the file holds",
       with([&](auto &, auto &s) { s.BlockCount = int(blocks.size()) + 1; }),
       ReadIncomplete},
      {"stated lengths reach the end before the last block",
       with([&](auto &, auto &s) {
         s.DataSize = static_cast<std::int32_t>(game.size()) -
                      static_cast<std::int32_t>(blocks.back().Stated);
       }),
       ReadIncomplete},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    const TReplay r = Load(c.Bytes);
    const TReplay v = Load(c.Bytes, LoadVerify);
    EXPECT_FALSE(r.Complete);
    EXPECT_EQ(v.Complete, c.Result == ReadComplete);
    for (const TReplay *t : {&r, &v}) {
      EXPECT_EQ(t->FileSize, 4321);
      EXPECT_EQ(t->ReplayLength, 98765);
      if (c.Result == Failed) {
        EXPECT_EQ(t->LoadResult, LoadUnsupported);
        ExpectNothingParsed(*t);
      } else {
        ExpectGameRead(*t);
      }
    }
  }
}

// A header that states no game data at all: nothing to read, and no block
// fits in it.
TEST(Container, DecompressedSizeZero) {
  ContainerSpec shape;
  shape.DataSize = 0;
  const TReplay r = Load(MakeReplay(Game(), shape), LoadVerify);
  EXPECT_EQ(r.LoadResult, LoadOk);
  ExpectNothingParsed(r);
  EXPECT_FALSE(r.Complete);
}

// A game header of many blocks: a metadata record before the slot table that
// spans them, in blocks of 8 KB as the game writes. Read whole when the
// blocks are there, up to the most a game header may take.
TEST(Container, LargeHeaderOverManyBlocks) {
  struct Case {
    std::size_t HeaderSize; // the game data up to the slot table's end
    std::int32_t Result;
  };
  for (const Case c : {Case{100'000, LoadOk}, Case{MaxGameHeader, LoadOk},
                       Case{MaxGameHeader + 1, LoadUnsupported}}) {
    SCOPED_TRACE(c.HeaderSize);
    GameSpec g;
    g.Host.Name = "Alp";
    g.Players = {{2, "Bet"}};
    g.Slots = {{1, 2, 0, 0, 0x01, 1}, {2, 2, 0, 1, 0x02, 1}};
    g.Records =
        MetadataRecord(0x38, 3, ProtoVarint(1, 1) + ProtoBytes(2, "Alpha")) +
        MetadataRecord(0x38, 3, ProtoVarint(1, 2) + ProtoBytes(2, "Beta"));
    // The game data ends 6 bytes after the slot table; a record of 6 bytes
    // and its body fills the header to its size.
    const std::size_t body = c.HeaderSize - (GameData(g).size() - 6) - 6;
    g.Records = MetadataRecord(0x39, 4, std::string(body, 'p')) + g.Records;
    ASSERT_EQ(GameData(g).size() - 6, c.HeaderSize);
    const std::string data = GameData(g) + std::string(50'000, '\x55');
    const TReplay r =
        Load(Container({}, SplitIntoBlocks(data, 8192)), LoadVerify);
    EXPECT_EQ(r.LoadResult, c.Result);
    if (c.Result == LoadOk) {
      ExpectGameRead(r);
      EXPECT_TRUE(r.Complete);
    } else {
      ExpectNothingParsed(r);
    }
  }
}

// A block that inflates to less than it states leaves zeros in the gap and
// the next block starts at the stated offset: here the gap is the zero that
// ends the host's name. One that inflates to more has its surplus
// overwritten by the next block.
TEST(Container, ShortAndLongBlocks) {
  const std::string game = Game();
  const std::size_t end = game.find("Alpha") + 5; // the name's zero byte
  const std::string head = game.substr(0, end);
  const std::string tail = game.substr(end + 1);
  const TReplay shortBlock = Load(Container(
      {}, {{Deflate(head), static_cast<std::uint32_t>(end + 1)},
           {Deflate(tail), static_cast<std::uint32_t>(tail.size())}}));
  ExpectGameRead(shortBlock);

  const std::string rest = game.substr(end);
  const TReplay longBlock = Load(Container(
      {}, {{Deflate(head + "XYZ"), static_cast<std::uint32_t>(end)},
           {Deflate(rest), static_cast<std::uint32_t>(rest.size())}}));
  ExpectGameRead(longBlock);
}

// A block cut short by the end of the file is inflated from what is there.
TEST(Container, CutLastBlockInflatesWhatArrived) {
  const std::string game = Game() + std::string(4000, '\x55');
  std::vector<Block> blocks = SplitIntoBlocks(game, 2048);
  const std::string bytes = Container({}, blocks);
  ExpectGameRead(Load(bytes.substr(0, bytes.size() - 3)));
}

// The first block starts at the header size; the sub-header stays at 48.
TEST(Container, HeaderSizeOtherThan68) {
  ContainerSpec shape;
  shape.HeaderSize = 80;
  const TReplay r = Load(MakeReplay(Game(), shape));
  ExpectGameRead(r);
  EXPECT_EQ(r.ReplayLength, 98765);
}

// A header may claim up to 2 GB of game data for a few blocks: the load
// holds only what the game header needs (the memory this takes is shown
// under a limit in MemoryLimitTest).
TEST(Container, HugeClaimedSize) {
  ContainerSpec shape;
  shape.DataSize = 0x7FFFFFFF;
  const TReplay r = Load(MakeReplay(Game(), shape), LoadVerify);
  ExpectGameRead(r);
  EXPECT_TRUE(r.Complete);
}

// No blocks: the game data is all zeros, read as far as it goes.
TEST(Container, NoBlocks) {
  for (const std::int32_t count : {0, -5}) {
    ContainerSpec shape;
    shape.BlockCount = count;
    shape.DataSize = 0;
    const TReplay r = Load(MakeReplay(Game(), shape), LoadVerify);
    EXPECT_EQ(r.LoadResult, LoadOk);
    EXPECT_EQ(r.PlayerCount, 0);
    EXPECT_TRUE(r.Complete);
  }
}

// From a file, the first block is found whether it lies within the bytes
// read with the header or far beyond them.
TEST(Container, LoadFromFile) {
  const std::string dir = ScratchDir("replay-load");
  const std::string path = dir + "\\LastReplay.w3g";
  for (const std::uint32_t headerSize : {68u, 80u, 100000u}) {
    SCOPED_TRACE(headerSize);
    ContainerSpec shape;
    shape.HeaderSize = headerSize;
    ASSERT_TRUE(WriteBytes(path, MakeReplay(Game(), shape)));
    TReplay r;
    r.LoadFromFile(path);
    ExpectGameRead(r);
  }

  TReplay missing;
  missing.LoadFromFile(dir + "\\missing.w3g");
  EXPECT_EQ(missing.LoadResult, LoadCannotOpen);
  ExpectNothingParsed(missing);
}

TEST(InflateBlock, OffersAllTheRoomFromTheOffset) {
  const std::string text = "0123456789abcdef";
  const std::string z = Deflate(text);
  const std::vector<std::uint8_t> in(z.begin(), z.end());
  std::vector<std::uint8_t> out(20, 0);
  ASSERT_TRUE(InflateBlock(in, 2, out));
  EXPECT_EQ(std::string(out.begin() + 2, out.begin() + 18), text);

  // Less room than the block would fill: the room is filled and it succeeds.
  std::vector<std::uint8_t> small(10, 0);
  ASSERT_TRUE(InflateBlock(in, 4, small));
  EXPECT_EQ(std::string(small.begin() + 4, small.end()), "012345");
}

TEST(InflateBlock, Failures) {
  const std::string z = Deflate("0123456789");
  const std::vector<std::uint8_t> in(z.begin(), z.end());
  std::vector<std::uint8_t> out(16, 0);
  EXPECT_FALSE(InflateBlock({}, 0, out));
  EXPECT_FALSE(InflateBlock(in, -1, out));
  EXPECT_FALSE(InflateBlock(in, 16, out));
  EXPECT_FALSE(InflateBlock(in, 1000, out));
  const std::vector<std::uint8_t> junk = {1, 2, 3, 4, 5};
  EXPECT_FALSE(InflateBlock(junk, 0, out));
}

} // namespace
