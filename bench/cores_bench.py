#!/usr/bin/python3
"""Benchmark of `quorvel-replay library` on every core (not a test: it prints
figures).

COUNT generated whole games (tests/library/replays.py, each a game of its
own: 1on1, 1,500 to 6,000 orders, 30 to 110 KB) below one folder, in the
page cache. Then, ROUNDS times in turn:
  - the floor: one thread reading every file and inflating every block
    (bench/all_blocks.c, built here with the system's cc and zlib);
  - a cold `library` (no record, no page) with one reader;
  - a cold `library` on every core (the default).
Prints the medians of wall time and the ratio of the cold run on every core
to the floor (goal: at most 0.65 on a 2-core machine).

On a machine shared with other work, --realtime runs each timed command at
a real-time priority (chrt -f 10, as root), so that the cores are its own.

    bench/cores_bench.py [--count 4500] [--rounds 3] [--work DIR] [--realtime]
Build first: cmake --build --preset native --target quorvel-replay.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "library"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
from replays import make_replay  # noqa: E402
from game_bench import build_floor  # noqa: E402
from library_bench import clean  # noqa: E402

TOOL = os.path.join(ROOT, "build", "native", "bin", "quorvel-replay")


def make_games(folder, count):
    rng = random.Random(24)
    for i in range(count):
        players = [(1, b"Me", 0, rng.choice("HONU")), (2, b"P%03d" % rng.randrange(300), 1,
                                                         rng.choice("HONU"))]
        actions = rng.randrange(1500, 6000)
        data = make_replay(players, b"(2)EchoIsles", seed=5000 + i, actions=actions,
                           length_ms=actions * 300, winner_team=rng.randrange(2))
        path = os.path.join(folder, "%02d" % (i % 50), "game %05d.w3g" % i)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


PRIORITY = []


def wall(cmd, env=None):
    cmd = PRIORITY + cmd
    begin = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, check=False)
    return time.perf_counter() - begin


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--count", type=int, default=4500)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--work")
    parser.add_argument("--realtime", action="store_true")
    args = parser.parse_args()
    if args.realtime:
        PRIORITY[:] = ["chrt", "-f", "10"]
    work = args.work or tempfile.mkdtemp(prefix="q-cores-bench-")
    folder = os.path.join(work, "Quorvel")
    try:
        if not os.path.isdir(folder):
            make_games(folder, args.count)
        files = sorted(os.path.join(b, f) for b, _, fs in os.walk(folder) for f in fs
                       if f.endswith(".w3g"))
        total = sum(os.path.getsize(f) for f in files)
        print("%d replays, %.1f MB; %d cores" % (len(files), total / 1e6, os.cpu_count()))
        floor_exe = build_floor(work)
        floor_cmd = [floor_exe] + files
        wall(floor_cmd)  # the files in the page cache
        one = dict(os.environ, QUORVEL_READERS="1")
        floors, singles, alls = [], [], []
        for _ in range(args.rounds):
            floors.append(wall(floor_cmd))
            clean(folder)
            singles.append(wall([TOOL, "library", folder], one))
            clean(folder)
            alls.append(wall([TOOL, "library", folder]))
        f, s, a = (statistics.median(x) for x in (floors, singles, alls))
        print("floor (one thread, inflate all): %.2f s" % f)
        print("cold library, one reader:        %.2f s (%.2f of the floor)" % (s, s / f))
        print("cold library, every core:        %.2f s (%.2f of the floor; goal <= 0.65)"
              % (a, a / f))
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
