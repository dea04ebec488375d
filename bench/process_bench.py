#!/usr/bin/env python3
"""Whole processes: `quorvel-replay info` over all shared replays, beside a
minimal C program (bench/first_block.c, built here with the system's cc and
static zlib, as the tool is linked) that reads each file and inflates only
its first block. Both run in turn, in the same run, for a number of rounds;
prints the median wall-clock and CPU time (user + system) of each and their
ratio tool/floor. The goal is at most 2.

    bench/process_bench.py [--rounds 40] [--tool PATH] [--replays DIR]
Build the tool first (cmake --build --preset native --target quorvel-replay).
"""
import argparse
import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def build_floor(folder):
    exe = os.path.join(folder, "first_block")
    source = os.path.join(ROOT, "bench", "first_block.c")
    for static in (["-static"], []):  # static as the tool is, when it can be
        if subprocess.run(["cc", "-O2"] + static + ["-o", exe, source, "-lz"],
                          stderr=subprocess.DEVNULL).returncode == 0:
            return exe
    sys.exit("cannot build bench/first_block.c")


def timed(command):
    """Wall-clock and CPU seconds of one run of the command."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed" % command[0])
    return wall, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=40)
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "native", "bin", "quorvel-replay"))
    parser.add_argument("--replays", default=os.path.join(ROOT, "..", "shared", "replays"))
    args = parser.parse_args()
    files = sorted(glob.glob(os.path.join(args.replays, "*.w3g")))

    with tempfile.TemporaryDirectory() as folder:
        floor = build_floor(folder)
        # With --at the clock values skip looking whether each file is held
        # elsewhere (a lease taken and given back: its close waits on the
        # kernel), which leaves the reading itself.
        at = ["--at", "2004-03-07 21:05:09"]
        commands = {"floor": [floor] + files,
                    "info": [args.tool, "info"] + files,
                    "info --at": [args.tool, "info"] + at + files,
                    "info --verify": [args.tool, "info", "--verify"] + files}
        times = {name: ([], []) for name in commands}
        for name, command in commands.items():  # warm the page cache
            timed(command)
        for round in range(args.rounds):
            names = list(commands)
            if round % 2:
                names.reverse()
            for name in names:
                wall, cpu = timed(commands[name])
                times[name][0].append(wall)
                times[name][1].append(cpu)

    median = {name: (statistics.median(w), statistics.median(c))
              for name, (w, c) in times.items()}
    fw, fc = median["floor"]
    print("%d replays, %d rounds, medians" % (len(files), args.rounds))
    print("%-14s %9s %9s %11s %10s" % ("", "wall ms", "cpu ms", "wall/floor", "cpu/floor"))
    for name, (w, c) in median.items():
        print("%-14s %9.2f %9.2f %11.2f %10.2f" % (name, w * 1e3, c * 1e3, w / fw, c / fc))
    print("goal: info at most 2 times the floor")


if __name__ == "__main__":
    main()
