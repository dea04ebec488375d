// The replay container as both readings take it: where the bytes come from,
// the header's numbers, and the compressed blocks read one after another.
// Internal to the replay reader.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "platform/Platform.h"

namespace container {

// ---- Where the bytes come from ---------------------------------------------

// An open replay file or a replay already in memory. The load reads both
// through this one door, so the file and the fuzzer take the same path. A
// file is read as asked, or, given a read-ahead size, ahead in pieces of
// that size: when every block is read, two calls into the system per block
// would cost more than their inflation.
class ByteSource {
public:
  ByteSource(platform::FileHandle file, std::size_t readAhead)
      : File(file), ReadAhead(readAhead),
        Ahead(readAhead > 0 ? new std::uint8_t[readAhead] : nullptr) {}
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
        Pos = Size = 0;
        if (size - done >= ReadAhead) { // a large read goes straight in
          const std::size_t n =
              platform::ReadFile(File, out + done, size - done);
          FilePos += n;
          return done + n;
        }
        Size = platform::ReadFile(File, Ahead.get(), ReadAhead);
        FilePos += Size;
        if (Size == 0)
          break;
      }
      const std::size_t n = std::min(size - done, Size - Pos);
      std::memcpy(out + done, Ahead.get() + Pos, n);
      Pos += n;
      done += n;
    }
    return done;
  }

  // Moves to an absolute offset; past the end, reads then give nothing.
  // Within the bytes read ahead (as the first block mostly is), the file
  // is not asked again.
  void Seek(std::uint32_t offset) {
    if (File != platform::InvalidFile) {
      if (offset <= FilePos && offset >= FilePos - Size) {
        Pos = Size - static_cast<std::size_t>(FilePos - offset);
        return;
      }
      platform::SeekFile(File, offset);
      FilePos = offset;
      Pos = Size = 0;
    } else {
      Pos = std::min<std::size_t>(offset, Size);
    }
  }

private:
  platform::FileHandle File = platform::InvalidFile;
  std::size_t ReadAhead = 0;
  std::unique_ptr<std::uint8_t[]> Ahead; // a file's bytes read ahead
  std::uint64_t FilePos = 0;             // the file's offset, just past them
  // The bytes in memory, or those read ahead, and the position in them.
  const std::uint8_t *Data = nullptr;
  std::size_t Size = 0;
  std::size_t Pos = 0;
};

inline std::uint16_t U16(const std::uint8_t *p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t U32(const std::uint8_t *p) {
  return static_cast<std::uint32_t>(p[0]) |
         static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::int32_t I32(const std::uint8_t *p) {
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

// Runs one block's zlib stream, a fresh one per block, with Z_SYNC_FLUSH.
// Output goes where room(produced) says, produced being the bytes output so
// far (and, at the return, in all); an empty span there means no more room,
// and the rest of the output is dropped. True when the data inflated without
// error (a stream that ends counts as success, its checksum right when
// `checksum`); false for empty or broken data, or no room at all.
template <class Room>
bool InflateStream(std::span<const std::uint8_t> input, Room room,
                   std::size_t &produced, bool checksum = true) {
  produced = 0;
  std::span<std::uint8_t> out = room(produced);
  if (input.empty() || out.empty())
    return false;
  z_stream stream{};
  stream.next_in = const_cast<Bytef *>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  if (inflateInit(&stream) != Z_OK)
    return false;
  if (!checksum)
    inflateValidate(&stream, 0);
  int result = Z_OK;
  for (int calls = 0; !out.empty(); ++calls) {
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(
        std::min<std::size_t>(out.size(), std::numeric_limits<uInt>::max()));
    const uInt offered = stream.avail_out;
    result = inflate(&stream, Z_SYNC_FLUSH);
    produced += offered - stream.avail_out;
    // A call after one that filled the room exactly may find nothing left.
    if (result == Z_BUF_ERROR && calls > 0)
      result = Z_OK;
    // Ended, failed, or every input byte used with room to spare.
    if (result != Z_OK || stream.avail_out != 0)
      break;
    out = room(produced);
  }
  const int end = inflateEnd(&stream);
  // Releases up to 1.30 end every block's stream; later ones flush it.
  return (result == Z_OK || result == Z_STREAM_END) && end == Z_OK;
}

// Every release packs a block's data into a few kilobytes (each inflates to
// 8 KB); this is far beyond that.
constexpr std::uint32_t MaxBlockData = 1 << 20;

// Reads up to size bytes of block data into block; it ends up as long as
// what arrived. Grown a piece at a time, so a length the file cannot hold
// never makes a large buffer.
inline void ReadBlockData(ByteSource &source, std::vector<std::uint8_t> &block,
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

// The blocks of a replay, read one after another.
class Blocks {
public:
  Blocks(ByteSource &source, bool wide, std::int32_t count)
      : Left(std::max(count, 0)), Source(source), Wide(wide) {}

  // Blocks the header counts that have not been read.
  std::int32_t Left;
  // The last block read: its data, as much as arrived, its stated length,
  // and whether all its data arrived.
  std::vector<std::uint8_t> Data;
  std::uint32_t Stated = 0;
  bool Whole = false;
  // A block whose compressed length is larger is not read: Next gives
  // false and no block follows.
  std::uint32_t MaxPacked = std::numeric_limits<std::uint32_t>::max();
  // Whether a block's stream can end in a checksum worth its cost. Releases
  // up to 1.30 end every block's stream; those with wide block headers
  // only flush it, so the checksum zlib keeps of their output is never
  // compared with anything.
  bool Checksum() const { return !Wide; }

  // Reads the next block; false when none is left or the file ends inside
  // its header.
  bool Next() {
    if (Left <= 0)
      return false;
    --Left;
    std::uint8_t head[12];
    const std::size_t headSize = Wide ? 12 : 8;
    if (Source.Read(head, headSize) < headSize) {
      Left = 0;
      return false;
    }
    const std::uint32_t packed = Wide ? U32(head) : U16(head);
    Stated = Wide ? U32(head + 4) : U16(head + 2);
    if (packed > MaxPacked) {
      Left = 0;
      return false;
    }
    // A block longer than any release writes is damaged: only its start is
    // read, as if the file ended there, so that its length never sets how
    // much is read.
    ReadBlockData(Source, Data, std::min(packed, MaxBlockData));
    Whole = Data.size() == packed;
    if (!Whole)
      Left = 0;
    return true;
  }

private:
  ByteSource &Source;
  bool Wide;
};

} // namespace container
