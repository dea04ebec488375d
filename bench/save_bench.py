#!/usr/bin/env python3
"""Benchmarks of the running program (not tests: they print figures).

latency: the time from the writer closing LastReplay.w3g to the filed copy
    being complete, over N replays; prints the median and the spread.
idle: the CPU time the program spends per minute with no replay present,
    and its peak resident memory, beside a bare loop that only sleeps 50 ms,
    both measured in the same run. With --folders N (N > 1) nothing is set
    and the program serves N folders: the game's default one and N - 1 it
    finds below a Documents folder of a Wine prefix made for the run.

    bench/save_bench.py latency [--wine] [--count 50]
flat: the idle cost with 2,000 account folders beside that with 4, and with
    100 folders named as drive paths ('C:\\...' in a Wine prefix) beside 9;
    the goal is at most 1.5 times each.

    bench/save_bench.py idle [--seconds 60] [--folders 4]
    bench/save_bench.py flat [--seconds 60]
Build first with scripts/build.
"""
import argparse
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
REPLAY = "/work/shared/replays/126__999.w3g"
NAME = ("Numedynumnum [Ud]+khuyen [Ran]-vs-FarFromAnyRoad [Ud]+BAR-2-1-RMA [Hum] "
        "w3arena__maelstrom__v2")


PROGRAM = None  # --program: another build of the program to measure


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def game_folders(work, count):
    """A Wine prefix whose user's Documents holds count replay folders of the
    game's newer releases; returns the prefix and the folders."""
    prefix = os.path.join(work, "prefix")
    docs = os.path.join(prefix, "drive_c", "users", "me", "Documents", "Warcraft III")
    folders = [os.path.join(docs, "Replay")] + [
        os.path.join(docs, "BattleNet", str(n), "Replays") for n in range(count - 1)]
    for f in folders:
        os.makedirs(f)
    return prefix, folders


def start_program(work, wine, folders=1, drives=0):
    folder = os.path.join(work, "program")
    os.makedirs(folder)
    env = dict(os.environ)
    if drives > 0:  # folders named as drive paths, below a prefix's C:
        prefix = os.path.join(work, "prefix")
        os.makedirs(os.path.join(prefix, "dosdevices"))
        os.symlink("../drive_c", os.path.join(prefix, "dosdevices", "c:"))
        names = ["Replays %d" % n for n in range(drives)]
        for name in names:
            os.makedirs(os.path.join(prefix, "drive_c", "Games", name))
        env["WINEPREFIX"] = prefix
        replays = os.path.join(prefix, "drive_c", "Games", names[0])
        setting = "ReplaysPath = %s\n" % "; ".join("C:\\GAMES\\" + n for n in names)
    elif folders > 1:  # the default folder and the ones found
        env["WINEPREFIX"], found = game_folders(work, folders - 1)
        replays = found[0]
        setting = ""
    else:
        replays = os.path.join(work, "replay")
        os.makedirs(replays)
        setting = "ReplaysPath = %s\n" % (windows_path(replays) if wine else replays)
    exe = PROGRAM or os.path.join(ROOT, "build", "win32" if wine else "native", "bin",
                                  "Quorvel.exe" if wine else "quorvel")
    copy = os.path.join(folder, os.path.basename(exe))
    shutil.copy(exe, copy)
    with open(os.path.join(folder, "Quorvel.ini"), "w") as f:
        f.write(setting + "NewReplayName = filed\\%players %map%e\n")
    cmd = [os.path.join(ROOT, "scripts", "wine-run"), copy] if wine else [copy]
    process = subprocess.Popen(cmd, cwd=folder, env=env)
    time.sleep(4 if wine else 0.5)
    return process, copy, replays


def stop_program(process, copy, wine):
    if wine:
        subprocess.run(["pkill", "-f", copy])
    else:
        process.send_signal(signal.SIGTERM)
    process.wait(timeout=30)


def latency(args):
    data = open(REPLAY, "rb").read()
    work = tempfile.mkdtemp(prefix="quorvel-bench-")
    if args.wine:
        os.environ.setdefault("WINEPREFIX", os.path.join(ROOT, "build", "win32", "wineprefix"))
        game = [os.path.join(ROOT, "scripts", "wine-run"),
                os.path.join(ROOT, "build", "win32", "bin", "game.exe")]
    process, copy, replays = start_program(work, args.wine)
    found = os.path.join(replays, "LastReplay.w3g")
    times = []
    try:
        for i in range(args.count):
            target = os.path.join(replays, "filed",
                                  NAME + (f"_{i}" if i else "") + ".w3g")
            if args.wine:
                writer = subprocess.Popen(game + [windows_path(REPLAY), windows_path(found), "0", "1"],
                                          stdout=subprocess.PIPE, text=True)
                writer.stdout.readline()  # "closed"
                closed = time.monotonic()
                writer.wait()
            else:
                with open(found, "wb") as f:
                    f.write(data)
                closed = time.monotonic()
            while not (os.path.exists(target) and os.path.getsize(target) == len(data)):
                time.sleep(0.0005)
            times.append((time.monotonic() - closed) * 1000)
            # A random pause, so the writes do not lock onto the poll's phase.
            time.sleep(random.uniform(0.02, 0.12))
    finally:
        stop_program(process, copy, args.wine)
        shutil.rmtree(work, ignore_errors=True)
    times.sort()
    print(f"latency ({'Wine' if args.wine else 'native'}), {len(times)} replays: "
          f"median {statistics.median(times):.1f} ms, min {times[0]:.1f} ms, "
          f"max {times[-1]:.1f} ms")


def cpu_ns(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0])


def peak_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


LOOPS = {
    # Only sleeps 50 ms: the floor of any program that polls.
    "bare loop": "for(;;)nanosleep(&t,0);",
    # Sleeps and looks for the file once, as the program must each time.
    "bare loop with one stat": "struct stat st;for(;;){nanosleep(&t,0);stat(PATH,&st);}",
}


def idle(args):
    spent, peak = idle_cost(args.seconds, args.folders)
    print(f"idle over {args.seconds} s, {args.folders} served folder(s), CPU per minute:")
    for name, ms in spent.items():
        print(f"  {name}: {ms:.1f} ms ({ms / spent['bare loop']:.2f} x the bare loop, "
              f"{ms / 600:.3f}% of a core)")
    print(f"program's peak resident memory: {peak / 1024:.2f} MB")


def flat(args):
    """The idle cost with many folders beside that with a few: 2,000 account
    folders against 4, and 100 folders named as drive paths against 9. The
    goal is at most 1.5 times."""
    pairs = [("account folders", {"folders": 5}, {"folders": 2001}, "4", "2,000"),
             ("drive-letter folders", {"drives": 9}, {"drives": 100}, "9", "100")]
    for what, few, many, nfew, nmany in pairs:
        a = idle_cost(args.seconds, **few)[0]["program"]
        b = idle_cost(args.seconds, **many)[0]["program"]
        print(f"{what}: {nfew}: {a:.1f} ms CPU per minute, {nmany}: {b:.1f} ms, "
              f"ratio {b / a:.2f} (goal at most 1.5)")


def idle_cost(seconds, folders=1, drives=0):
    """The CPU milliseconds per minute of the idle program and of the bare
    loops, and the program's peak resident memory in kB."""
    work = tempfile.mkdtemp(prefix="quorvel-bench-")
    process, copy, replays = start_program(work, False, folders, drives)
    loops = {}
    for name, body in LOOPS.items():
        source = os.path.join(work, "loop.c")
        binary = os.path.join(work, name.replace(" ", "_"))
        with open(source, "w") as f:
            f.write('#include <time.h>\n#include <sys/stat.h>\n#define PATH "%s"\n'
                    "int main(void){struct timespec t={0,50000000};%s}\n"
                    % (os.path.join(replays, "LastReplay.w3g"), body))
        subprocess.run(["gcc", "-O2", "-static", "-o", binary, source], check=True)
        loops[name] = subprocess.Popen([binary])
    pids = {"program": process.pid, **{n: p.pid for n, p in loops.items()}}
    try:
        time.sleep(1)
        start = {n: cpu_ns(pid) for n, pid in pids.items()}
        time.sleep(seconds)
        spent = {n: (cpu_ns(pid) - start[n]) / 1e6 * 60 / seconds
                 for n, pid in pids.items()}
        peak = peak_kb(process.pid)
    finally:
        for loop in loops.values():
            loop.kill()
            loop.wait()
        stop_program(process, copy, False)
        shutil.rmtree(work, ignore_errors=True)
    return spent, peak


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="what", required=True)
    p = sub.add_parser("latency")
    p.add_argument("--wine", action="store_true")
    p.add_argument("--count", type=int, default=50)
    p = sub.add_parser("idle")
    p.add_argument("--seconds", type=int, default=60)
    p.add_argument("--folders", type=int, default=1)
    p = sub.add_parser("flat")
    p.add_argument("--seconds", type=int, default=60)
    p.add_argument("--program", help="the native program to measure")
    args = parser.parse_args()
    global PROGRAM
    PROGRAM = getattr(args, "program", None)
    {"latency": latency, "idle": idle, "flat": flat}[args.what](args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
