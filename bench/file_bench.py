#!/usr/bin/env python3
"""Benchmark of `quorvel-replay file` (not a test: it prints figures).

A replay folder shaped like the game's, with COUNT distinct replays: the
shared real replays copied under autosave names into Autosaved\\Multiplayer
and Autosaved\\Custom, each made distinct by a few bytes after its last
block. Then, on the same disk and in the same run, alternately:
  cp -r of the tree, then sync
  quorvel-replay file --to an empty folder, then sync
  the same with the library page kept current (its default)
each timed until its data is on disk, ROUNDS times; prints the medians and
the ratio of filing alone (the page off) to the copy (goal: at most 1.3),
and what keeping the page costs on top. Then `file --dry-run` over the tree, in
files per second (goal: at least 2,000).

    bench/file_bench.py [--count 2000] [--rounds 3] [--work DIR]
Build first: cmake --build --preset native --target quorvel-replay.
"""
import argparse
import datetime
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
REPLAYS = os.path.normpath(os.path.join(ROOT, "..", "shared", "replays"))
TOOL = os.path.join(ROOT, "build", "native", "bin", "quorvel-replay")


def make_tree(tree, count):
    shared = sorted(os.path.join(REPLAYS, f) for f in os.listdir(REPLAYS)
                    if f.endswith(".w3g"))
    data = [open(f, "rb").read() for f in shared]
    start = datetime.datetime(2020, 1, 1, 18, 0)
    total = 0
    for i in range(count):
        at = start + datetime.timedelta(minutes=37 * i)
        kind = "Custom" if i % 5 == 0 else "Multiplayer"
        folder = os.path.join(tree, "Autosaved", kind)
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, at.strftime("Replay_%Y_%m_%d_%H%M.w3g"))
        with open(path, "wb") as f:
            body = data[i % len(data)] + i.to_bytes(4, "little")
            f.write(body)
            total += len(body)
    return total


def timed(command):
    begin = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["sync"], check=True)
    return time.monotonic() - begin


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "file-bench"))
    parser.add_argument("--tool", default=TOOL)
    args = parser.parse_args()
    if not os.path.isdir(REPLAYS):
        print("no real replays in %s" % REPLAYS)
        return 77
    shutil.rmtree(args.work, ignore_errors=True)
    tree = os.path.join(args.work, "Replays")
    size = make_tree(tree, args.count)
    ini = os.path.join(args.work, "Quorvel.ini")
    with open(ini, "w") as f:
        f.write("ReplaysPath = %s\nLibraryPage = 0\n" % tree)
    page_ini = os.path.join(args.work, "Page.ini")
    with open(page_ini, "w") as f:
        f.write("ReplaysPath = %s\n" % tree)
    subprocess.run(["sync"], check=True)
    print("%d replays, %.0f MB, in %s" % (args.count, size / 1e6, tree))

    copy, filing, paged = [], [], []
    for r in range(args.rounds):
        runs = [("cp", copy, ["cp", "-r", tree]),
                ("file", filing, [args.tool, "file", "--ini", ini, "--to"]),
                ("page", paged, [args.tool, "file", "--ini", page_ini, "--to"])]
        if r % 2:
            runs.reverse()
        for name, times, command in runs:
            out = os.path.join(args.work, "%s-%d" % (name, r))
            if name == "cp":
                times.append(timed(command + [out]))
            else:
                times.append(timed(command + [out, tree]))
            shutil.rmtree(out)
            subprocess.run(["sync"], check=True)
    cp_s, file_s = statistics.median(copy), statistics.median(filing)
    page_s = statistics.median(paged)
    print("cp -r + sync:       %.2f s (runs %s)" % (cp_s, ", ".join("%.2f" % t for t in copy)))
    print("file --to + sync:   %.2f s (runs %s)" % (file_s, ", ".join("%.2f" % t for t in filing)))
    print("ratio:              %.2f (goal <= 1.3)" % (file_s / cp_s))
    print("with the page:      %.2f s (runs %s), ratio %.2f"
          % (page_s, ", ".join("%.2f" % t for t in paged), page_s / cp_s))

    dry = []
    for _ in range(args.rounds):
        begin = time.monotonic()
        subprocess.run([args.tool, "file", "--ini", ini, "--dry-run", tree],
                       check=True, stdout=subprocess.DEVNULL)
        dry.append(time.monotonic() - begin)
    dry_s = statistics.median(dry)
    print("file --dry-run:     %.2f s, %.0f files/s (goal >= 2000)"
          % (dry_s, args.count / dry_s))
    shutil.rmtree(args.work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
