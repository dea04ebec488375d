// Loading each shared real replay, against the floor of inflating its blocks
// with plain zlib from memory into a buffer made beforehand. Prints the ratio
// load/floor per replay; the goal is at most 1.10 for replays of 100 KB or
// more.
//
//   Memory/<replay>  TReplay::LoadFromMemory on the file's bytes
//   File/<replay>    TReplay::LoadFromFile on a copy in a temporary folder
// Each iteration of either also runs the floor, so that both meet the same
// conditions on a machine that may be busy.
#include <benchmark/benchmark.h>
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
  std::size_t Offset, Size;
  std::uint32_t Stated;
};

struct Replay {
  std::string Name;
  std::string Copy; // the temporary copy LoadFromFile reads
  std::vector<std::uint8_t> Bytes;
  std::size_t DataSize = 0;
  std::vector<Span> Blocks;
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
  r.DataSize = U32(b, 40);
  const bool wide = U32(b, 52) >= 10032;
  std::size_t at = U32(b, 28);
  for (std::uint32_t i = 0; i < U32(b, 44) && at + 12 <= b.size(); ++i) {
    const std::size_t n = wide ? U32(b, at) : U16(b, at);
    const std::uint32_t stated = wide ? U32(b, at + 4) : U16(b, at + 2);
    at += wide ? 12 : 8;
    r.Blocks.push_back({at, std::min(n, b.size() - at), stated});
    at += n;
  }
}

// The floor: zlib alone, one stream per block as the reader makes them,
// into a buffer made beforehand.
void InflateAll(const Replay &r, std::vector<std::uint8_t> &out) {
  std::size_t offset = 0;
  for (const Span &s : r.Blocks) {
    z_stream z{};
    z.next_in = const_cast<Bytef *>(r.Bytes.data() + s.Offset);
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

// CPU time of this thread: the machine may be busy with other work.
double Now() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Each iteration runs the floor and then the load, so both meet the same
// conditions; the counters give their times and the ratio load/floor.
void Measure(benchmark::State &state, const Replay *r, bool fromFile) {
  std::vector<std::uint8_t> out(r->DataSize);
  double floor = 0, load = 0;
  for (auto _ : state) {
    const double t0 = Now();
    InflateAll(*r, out);
    const double t1 = Now();
    TReplay replay;
    if (fromFile)
      replay.LoadFromFile(r->Copy);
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
  std::printf("%-44s %9s %9s %9s %8s %8s\n", "replay", "bytes", "floor ms",
              "load ms", "memory", "file");
  for (const Replay &r : replays) {
    const std::string memory = "Memory/" + r.Name;
    if (collector.Ratios[memory].empty())
      continue;
    std::printf("%-44s %9zu %9.3f %9.3f %8.3f %8.3f%s\n", r.Name.c_str(),
                r.Bytes.size(), collector.FloorMs[memory],
                collector.LoadMs[memory], collector.Median(memory),
                collector.Median("File/" + r.Name),
                r.Bytes.size() >= 100 * 1024 ? "" : "  (under 100 KB)");
  }
  return 0;
}
