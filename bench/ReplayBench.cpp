// Loading each shared real replay, against the floor of inflating with plain
// zlib only the blocks its game header needs, into a buffer made beforehand.
// Prints the ratio load/floor per replay; the goal is at most 1.2.
//
//   Memory/<replay>  TReplay::LoadFromMemory on the file's bytes, against
//                    inflating the header's blocks from those bytes
//   File/<replay>    TReplay::LoadFromFile (for reading only) on a copy in a
//                    temporary folder, against opening it, reading its
//                    header and the header's blocks with plain read() calls,
//                    and inflating them
// Each iteration of either also runs the floor, so that both meet the same
// conditions on a machine that may be busy.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "replay/uTReplay.h"

namespace {

namespace fs = std::filesystem;

struct Span {
  std::size_t Offset, Size; // of the block's data in the file
  std::uint32_t Stated;
};

struct Replay {
  std::string Name;
  std::string Copy; // the temporary copy LoadFromFile reads
  std::vector<std::uint8_t> Bytes;
  bool Wide = false;
  std::vector<Span> Blocks;
  std::size_t HeaderBlocks = 0; // how many blocks the game header spans
  std::size_t HeaderBytes = 0;  // the shortest start of the file that loads
};

std::uint32_t U32(const std::vector<std::uint8_t> &b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                    b[at + 3] << 24);
}

std::uint32_t U16(const std::vector<std::uint8_t> &b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8);
}

// Where the blocks are, found the way the reader finds them (the replays
// are well formed, so no checks beyond staying inside the file).
void FindBlocks(Replay &r) {
  const std::vector<std::uint8_t> &b = r.Bytes;
  const bool wide = r.Wide = U32(b, 52) >= 10032;
  std::size_t at = U32(b, 28);
  for (std::uint32_t i = 0; i < U32(b, 44) && at + 12 <= b.size(); ++i) {
    const std::size_t n = wide ? U32(b, at) : U16(b, at);
    const std::uint32_t stated = wide ? U32(b, at + 4) : U16(b, at + 2);
    at += wide ? 12 : 8;
    r.Blocks.push_back({at, std::min(n, b.size() - at), stated});
    at += n;
  }
}

// The blocks the game header spans: those that start before the shortest
// start of the file that the reader loads.
void FindHeaderBlocks(Replay &r) {
  std::size_t low = 0, high = r.Bytes.size();
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    TReplay replay;
    replay.LoadFromMemory(r.Bytes.data(), mid);
    if (replay.LoadResult == LoadOk)
      high = mid;
    else
      low = mid + 1;
  }
  r.HeaderBytes = low;
  for (const Span &s : r.Blocks)
    r.HeaderBlocks += s.Offset < low ? 1 : 0;
}

// The floor: zlib alone, one stream per block as the reader makes them,
// into a buffer made beforehand, for the blocks of the game header. The
// data comes from the bytes in memory, or from the reads of ReadBlocks.
void InflateHeader(const Replay &r, const std::uint8_t *data,
                   std::vector<std::uint8_t> &out) {
  std::size_t offset = 0;
  for (std::size_t i = 0; i < r.HeaderBlocks; ++i) {
    const Span &s = r.Blocks[i];
    z_stream z{};
    z.next_in = const_cast<Bytef *>(data + s.Offset);
    z.avail_in = static_cast<uInt>(s.Size);
    z.next_out = out.data() + offset;
    z.avail_out = static_cast<uInt>(out.size() - offset);
    inflateInit(&z);
    inflate(&z, Z_SYNC_FLUSH);
    inflateEnd(&z);
    offset += s.Stated;
  }
  benchmark::DoNotOptimize(out.data());
  benchmark::ClobberMemory();
}

// The floor's reads: the file's header, then each block's header and data,
// one read() each, into in (as long as the file), where they lie in it.
void ReadBlocks(const Replay &r, std::vector<std::uint8_t> &in) {
  const int fd = open(r.Copy.c_str(), O_RDONLY | O_CLOEXEC);
  bool read_all = read(fd, in.data(), 68) == 68;
  lseek(fd, static_cast<off_t>(U32(r.Bytes, 28)), SEEK_SET);
  const std::size_t head = r.Wide ? 12 : 8;
  for (std::size_t i = 0; i < r.HeaderBlocks; ++i) {
    const Span &s = r.Blocks[i];
    read_all =
        read_all &&
        read(fd, in.data() + s.Offset - head, head) ==
            static_cast<ssize_t>(head) &&
        read(fd, in.data() + s.Offset, s.Size) == static_cast<ssize_t>(s.Size);
  }
  close(fd);
  benchmark::DoNotOptimize(read_all);
}

// CPU time of this thread: the machine may be busy with other work.
double Now() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Each iteration runs the floor and then the load, so both meet the same
// conditions; the counters give their times and the ratio load/floor.
void Measure(benchmark::State &state, const Replay *r, bool fromFile) {
  std::size_t stated = 0;
  for (std::size_t i = 0; i < r->HeaderBlocks; ++i)
    stated += r->Blocks[i].Stated;
  std::vector<std::uint8_t> out(stated);
  std::vector<std::uint8_t> in(r->Bytes.size());
  double floor = 0, load = 0;
  for (auto _ : state) {
    const double t0 = Now();
    if (fromFile)
      ReadBlocks(*r, in);
    InflateHeader(*r, fromFile ? in.data() : r->Bytes.data(), out);
    const double t1 = Now();
    TReplay replay;
    if (fromFile)
      replay.LoadFromFile(r->Copy, LoadReadOnly);
    else
      replay.LoadFromMemory(r->Bytes.data(), r->Bytes.size());
    const double t2 = Now();
    if (replay.LoadResult != LoadOk)
      state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(replay.PlayerCount);
    floor += t1 - t0;
    load += t2 - t1;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = floor / n * 1e3;
  state.counters["load_ms"] = load / n * 1e3;
  state.counters["ratio"] = floor > 0 ? load / floor : 0;
}

// The ratios of every repetition of every benchmark.
class Collector : public benchmark::ConsoleReporter {
public:
  std::map<std::string, std::vector<double>> Ratios;
  std::map<std::string, double> FloorMs, LoadMs;

  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred)
        continue;
      const std::string name = run.run_name.function_name;
      Ratios[name].push_back(run.counters.at("ratio").value);
      FloorMs[name] = run.counters.at("floor_ms").value;
      LoadMs[name] = run.counters.at("load_ms").value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median ratio of a benchmark, or 0 when it did not run.
  double Median(const std::string &name) {
    std::vector<double> &v = Ratios[name];
    if (v.empty())
      return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
};

} // namespace

int main(int argc, char **argv) {
  std::vector<fs::path> paths;
  for (const auto &e : fs::directory_iterator(QUORVEL_REPLAYS_DIR))
    if (e.path().extension() == ".w3g")
      paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());

  const fs::path temp = fs::temp_directory_path() / "quorvel-replay-bench";
  fs::create_directories(temp);
  std::vector<Replay> replays(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Replay &r = replays[i];
    r.Name = paths[i].filename().string();
    std::ifstream in(paths[i], std::ios::binary);
    r.Bytes.assign(std::istreambuf_iterator<char>(in), {});
    const fs::path copy = temp / r.Name;
    fs::copy_file(paths[i], copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
    r.Copy = copy.string();
    FindBlocks(r);
    FindHeaderBlocks(r);
  }
  for (const Replay &r : replays)
    for (const bool fromFile : {false, true})
      benchmark::RegisterBenchmark(
          ((fromFile ? "File/" : "Memory/") + r.Name).c_str(),
          [fromFile](benchmark::State &state, const Replay *replay) {
            Measure(state, replay, fromFile);
          },
          &r)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.2)
          ->Repetitions(5);

  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  fs::remove_all(temp);

  std::printf("\nMedian of 5 repetitions, CPU time; ratio = load / floor\n");
  std::printf("%-44s %9s %7s %6s %9s %9s %8s %8s\n", "replay", "bytes",
              "header", "blocks", "floor ms", "load ms", "memory", "file");
  for (const Replay &r : replays) {
    const std::string memory = "Memory/" + r.Name;
    if (collector.Ratios[memory].empty())
      continue;
    std::printf("%-44s %9zu %7zu %6zu %9.4f %9.4f %8.3f %8.3f\n",
                r.Name.c_str(), r.Bytes.size(), r.HeaderBytes, r.HeaderBlocks,
                collector.FloorMs[memory], collector.LoadMs[memory],
                collector.Median(memory), collector.Median("File/" + r.Name));
  }
  return 0;
}
