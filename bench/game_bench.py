#!/usr/bin/env python3
"""The whole-game reading as whole processes, over all shared replays:
`quorvel-replay info --full` beside a minimal C program (bench/all_blocks.c,
built here with the system's cc and static zlib) that reads each file and
inflates every block, in turn in the same run, for a number of rounds: the
median CPU time of each and their ratio (goal: at most 1.5). Then, given
--w3gjs DIR (a folder where `npm install w3gjs@3.1.0` was run, outside the
project), w3gjs parsing the same files in one node process: its ratio to the
tool. Last, the peak memory of `info --full` on a crafted replay whose
header states 1 GB of game data in blocks that each state 1 MB (goal: at
most 16 MB), and its CPU time on a 2 MB replay whose header states 2 GB of
game data in blocks that inflate to zeros (goal: under 0.5 s).

    bench/game_bench.py [--rounds 20] [--tool PATH] [--replays DIR] [--w3gjs DIR]
"""
import argparse
import glob
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def build_floor(folder):
    exe = os.path.join(folder, "all_blocks")
    source = os.path.join(ROOT, "bench", "all_blocks.c")
    for static in (["-static"], []):
        if subprocess.run(["cc", "-O2"] + static + ["-o", exe, source, "-lz"],
                          stderr=subprocess.DEVNULL).returncode == 0:
            return exe
    sys.exit("cannot build bench/all_blocks.c")


def timed(command):
    """CPU seconds (user + system) and peak memory (KB) of one run."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        sys.exit("failed: %s" % command[0])
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def peak_kb(command):
    """Peak resident memory of the command, as GNU time measures it (the
    rusage of a child forked from Python would count Python's own pages)."""
    out = subprocess.run(["/usr/bin/time", "-f", "%M"] + command,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return int(out.stderr.decode().strip().splitlines()[-1])


def crafted(path, replays):
    """A real replay's game header (of a release with 32-bit block lengths),
    then blocks of 1 MB of time slots each, the header stating 1 GB of game
    data in 1024 blocks; only 40 are in the file."""
    for name in replays:
        with open(name, "rb") as f:
            real = f.read()
        if struct.unpack_from("<I", real, 52)[0] >= 10032:
            break
    head = bytearray(real[:68])
    slot = b"\x1f\x06\x00\x64\x00\x02\x01\x00\x61"  # one escape per slot
    body = (slot * ((1 << 20) // len(slot) + 1))[:1 << 20]
    packed = zlib.compress(body)
    struct.pack_into("<I", head, 40, 1 << 30)
    struct.pack_into("<I", head, 44, 1024)
    # Keep the real first block (the game header), then the crafted ones.
    wide = struct.unpack_from("<I", head, 52)[0] >= 10032
    start = struct.unpack_from("<I", head, 28)[0]
    size = 12 if wide else 8
    n = struct.unpack_from("<I" if wide else "<H", real, start)[0]
    first = real[start:start + size + n]
    with open(path, "wb") as f:
        f.write(bytes(head) + real[68:start] + first)
        for _ in range(40):
            f.write(struct.pack("<III", len(packed), 1 << 20, 0) if wide else
                    struct.pack("<HHI", len(packed), 0xFFFF, 0))
            f.write(packed)


def zero_padded(path, replays):
    """A real replay's game header, then 2 MB of blocks that each inflate to
    1 MB of zeros, the header stating 2 GB of game data in 2048 blocks."""
    for name in replays:
        with open(name, "rb") as f:
            real = f.read()
        if struct.unpack_from("<I", real, 52)[0] >= 10032:
            break
    head = bytearray(real[:68])
    packed = zlib.compress(bytes(1 << 20), 9)
    struct.pack_into("<I", head, 40, 2047 << 20)
    struct.pack_into("<I", head, 44, 2048)
    start = struct.unpack_from("<I", head, 28)[0]
    n = struct.unpack_from("<I", real, start)[0]
    first = real[start:start + 12 + n]
    with open(path, "wb") as f:
        f.write(bytes(head) + real[68:start] + first)
        for _ in range(2047):
            f.write(struct.pack("<III", len(packed), 1 << 20, 0))
            f.write(packed)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "native", "bin", "quorvel-replay"))
    parser.add_argument("--replays", default=os.path.join(ROOT, "..", "shared", "replays"))
    parser.add_argument("--w3gjs")
    args = parser.parse_args()
    files = sorted(glob.glob(os.path.join(args.replays, "*.w3g")))
    if not files:
        sys.exit("no replays in %s" % args.replays)
    with tempfile.TemporaryDirectory() as tmp:
        floor = build_floor(tmp)
        tool, base = [], []
        for _ in range(args.rounds):
            tool.append(timed([args.tool, "info", "--full"] + files)[0])
            base.append(timed([floor] + files)[0])
        t, b = statistics.median(tool), statistics.median(base)
        print("info --full: %.1f ms CPU; inflate every block: %.1f ms; ratio %.2f (goal <= 1.5)"
              % (t * 1000, b * 1000, t / b))
        if args.w3gjs:
            script = os.path.join(tmp, "all.js")
            with open(script, "w") as f:
                f.write("const W=require(%r).default;(async()=>{for(const f of process.argv.slice(2)){await new W().parse(f);}})();"
                        % os.path.join(os.path.abspath(args.w3gjs), "node_modules", "w3gjs"))
            node = statistics.median(timed(["node", script] + files)[0] for _ in range(5))
            print("w3gjs in one node process: %.1f ms CPU; ratio to info --full %.1f" % (node * 1000, node / t))
        big = os.path.join(tmp, "states-1GB.w3g")
        crafted(big, files)
        rss = peak_kb([args.tool, "info", "--full", big])
        print("peak memory of info --full on a file stating 1 GB: %.1f MB (goal <= 16)" % (rss / 1024))
        zeros = os.path.join(tmp, "zeros-2GB.w3g")
        zero_padded(zeros, files)
        cpu = statistics.median(timed([args.tool, "info", "--full", zeros])[0] for _ in range(5))
        print("info --full on %.1f MB stating 2 GB of zeros: %.3f s CPU (goal < 0.5)"
              % (os.path.getsize(zeros) / 1e6, cpu))


if __name__ == "__main__":
    main()
