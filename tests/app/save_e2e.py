#!/usr/bin/env python3
"""The whole program, end to end: a stand-in for the game writes real replays
slowly, holding the file open; the program must leave each alone while it is
held and file it once it is closed.

Runs the native program, or (with --wine) Quorvel.exe under Wine with a small
Windows writer that holds the file open without sharing.
"""
import argparse
import datetime
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run")
SKIPPED = 77  # the exit status ctest takes for a skipped test


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def expected_names(replays):
    names = {}
    with open(os.path.join(replays, "expected.jsonl"), encoding="utf-8") as f:
        for line in f:
            entry = json.loads(line)
            p = entry["placeholders"]
            names[entry["file"]] = f'{p["%players"]} {p["%map"]}'
    return names


SERVING = " Информация: Папки повторов: ".encode("cp1251")


class Program:
    """The program under test, copied into a folder of its own."""

    def __init__(self, exe, work, replays_path, wine, name="program",
                 stdout=subprocess.PIPE, preexec_fn=None):
        self.wine = wine
        self.folder = os.path.join(work, name)
        os.makedirs(self.folder)
        self.exe = os.path.join(self.folder, os.path.basename(exe))
        shutil.copy(exe, self.exe)
        setting = windows_path(replays_path) if wine else replays_path
        with open(os.path.join(self.folder, "Quorvel.ini"), "w") as f:
            # The test reads the log's Russian records.
            f.write(f"// written by the test\nReplaysPath = {setting}\nLogLanguage = ru\n")
        cmd = [WINE_RUN, self.exe] if wine else [self.exe]
        self.process = subprocess.Popen(cmd, cwd=self.folder, stdout=stdout,
                                        preexec_fn=preexec_fn)
        # Started: it holds the one claim of a running copy and serves its
        # folders once its log names them; a copy that is not to run ends.
        # Wine on a busy machine may take long to get there.
        wait_for(lambda: SERVING in self.log() or self.process.poll() is not None, 120)

    def stop(self):
        if self.wine:
            subprocess.run(["pkill", "-f", self.exe])
            self.process.wait(timeout=30)
            return 0
        self.process.send_signal(signal.SIGTERM)
        return self.process.wait(timeout=10)

    def log(self):
        path = os.path.join(self.folder, "Quorvel.log")
        return open(path, "rb").read() if os.path.exists(path) else b""


def snapshot(folder):
    found = []
    for base, dirs, files in os.walk(folder):
        for name in files:
            path = os.path.join(base, name)
            try:
                found.append((os.path.relpath(path, folder), os.path.getsize(path)))
            except FileNotFoundError:
                pass  # a temporary file renamed or removed since the listing
    return sorted(found)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def write_slowly(args, source, target, watch):
    """The game writes its replay, calling watch() while the file is open."""
    if args.wine:
        game = subprocess.Popen(
            [WINE_RUN, args.game, windows_path(source), windows_path(target), "150", "8"],
            stdout=subprocess.PIPE)
        while game.poll() is None:
            watch()
            time.sleep(0.02)
        check(game.returncode == 0, f"the writer failed: {game.returncode}")
        return
    data = open(source, "rb").read()
    step = len(data) // 8 + 1
    with open(target, "wb") as f:
        for at in range(0, len(data), step):
            f.write(data[at:at + step])
            f.flush()
            for _ in range(8):
                watch()
                time.sleep(0.02)


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.02)
    return condition()


def run(args):
    if os.path.exists(args.work):
        shutil.rmtree(args.work)
    replays_path = os.path.join(args.work, "replay")
    os.makedirs(replays_path)
    if not args.wine:
        # The copies started from two folders share one claim only through a
        # runtime folder; one of the test's own, whether the session has one
        # or not.
        runtime = os.path.join(args.work, "runtime")
        os.makedirs(runtime, mode=0o700)
        os.environ["XDG_RUNTIME_DIR"] = runtime
    names = expected_names(args.replays)
    today = datetime.date.today()
    day = f"{today.day}.{today.month}.{today.year}"
    found = os.path.join(replays_path, "LastReplay.w3g")
    moved = os.path.join(replays_path, "Last Replay.w3g")

    program = Program(args.program, args.work, replays_path, args.wine)
    try:
        second_copy(args, replays_path)
        plan = ["126__999.w3g", "200__2.0.2-Melee.w3g", "126__999.w3g", "126__999.w3g"]
        counters = {}
        for i, replay in enumerate(plan):
            # Each game distinct (bytes after the last block, which the
            # reader ignores): the same game twice is filed once.
            data = open(os.path.join(args.replays, replay), "rb").read() + b"game %d" % i
            source = os.path.join(args.work, "game-%d.w3g" % i)
            with open(source, "wb") as f:
                f.write(data)
            n = counters.get(replay, 0)
            counters[replay] = n + 1
            name = names[replay] + (f"_{n}" if n else "") + ".w3g"
            target = os.path.join(replays_path, "Quorvel", day, name)
            # The page, the record, the data of the games' views and their
            # temporary files may still be being written for the game before.
            def replays_now():
                return [e for e in snapshot(replays_path) if e[0] != "LastReplay.w3g"
                        and not re.fullmatch(r"Quorvel/(library-games/)?[^/]*", e[0])]
            before = replays_now()

            def untouched():
                now = replays_now()
                check(now == before,
                      f"{replay}: touched while the game held it: {now}, before: {before}")

            write_slowly(args, source, found, untouched)
            check(wait_for(lambda: not os.path.exists(found) and os.path.exists(target)
                           and os.path.getsize(target) == len(data), 60),
                  f"{replay}: not filed as {target}; folder: {snapshot(replays_path)}")
            check(open(target, "rb").read() == data, f"{replay}: the copy differs")
            check(open(moved, "rb").read() == data, f"{replay}: 'Last Replay.w3g' differs")
            os.remove(source)
            print(f"filed {replay} as {os.path.relpath(target, replays_path)}")
        if not args.wine:
            first = open(os.path.join(args.replays, plan[0]), "rb").read()
            signals(program, replays_path, first)
            busy_readers(program, replays_path, first, args.work)
        # A missing registry entry of the game may be noted; nothing else.
        error = " Ошибка: ".encode("cp1251")
        check(error not in program.log(), f"error records: {program.log()!r}")
    finally:
        code = program.stop()
    check(code == 0, f"the program ended with {code}")
    if not args.wine:
        about = program.process.stdout.read().decode()
        check("Quorvel" in about and "Quorvel.ini" in about,
              f"no About text on SIGUSR2: {about!r}")
        data = open(os.path.join(args.replays, "126__999.w3g"), "rb").read()
        for how in ("a closed pipe", "closed"):
            without_output(args, replays_path, data, how)


def second_copy(args, replays_path):
    """A second copy started while one runs ends at once, with 0 and one
    record in its log, and leaves the first one filing."""
    second = Program(args.program, args.work, replays_path, args.wine,
                     "program-second")
    try:
        code = second.process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        second.stop()
        raise Failure("a second copy kept running beside the first")
    check(code == 0, f"a second copy ended with {code}")
    record = " Предупреждение: Quorvel уже запущен, эта копия завершена"
    check(record.encode("cp1251") in second.log(),
          f"no record of the second copy: {second.log()!r}")
    print("a second copy ended at once")


def without_output(args, replays_path, data, how):
    """Linux: the About text asked for with standard output gone ends
    nothing; the program goes on filing."""
    if how == "a closed pipe":
        read_end, write_end = os.pipe()
        program = Program(args.program, args.work, replays_path, False,
                          "program-pipe", stdout=write_end)
        os.close(write_end)
        os.close(read_end)
    else:
        program = Program(args.program, args.work, replays_path, False,
                          "program-closed", preexec_fn=lambda: os.close(1))
    try:
        for _ in range(2):
            program.process.send_signal(signal.SIGUSR2)
            time.sleep(0.2)
        found = os.path.join(replays_path, "LastReplay.w3g")
        with open(found, "wb") as f:
            f.write(data)
        check(wait_for(lambda: not os.path.exists(found), 5)
              and program.process.poll() is None,
              f"with standard output {how}: the program ended with "
              f"{program.process.poll()} after SIGUSR2")
    finally:
        code = program.stop()
    check(code == 0, f"with standard output {how}: the program ended with {code}")
    print(f"SIGUSR2 with standard output {how}: the program went on")


def signals(program, replays_path, data):
    """Linux: the menu's commands arrive as signals."""
    found = os.path.join(replays_path, "LastReplay.w3g")
    pid = program.process.pid
    os.kill(pid, signal.SIGUSR1)  # AutoSave off
    time.sleep(0.3)
    with open(found, "wb") as f:
        f.write(data)
    time.sleep(0.5)
    check(os.path.exists(found), "filed while AutoSave was off")
    os.kill(pid, signal.SIGUSR1)  # and on again
    check(wait_for(lambda: not os.path.exists(found), 5), "not filed once AutoSave was on")

    # An edited settings file counts from the reload on.
    with open(os.path.join(program.folder, "Quorvel.ini"), "a") as f:
        f.write("NewReplayName = reloaded\\%map%e\n")
    os.kill(pid, signal.SIGHUP)
    time.sleep(0.3)
    with open(found, "wb") as f:
        f.write(data)
    check(wait_for(lambda: os.path.exists(
        os.path.join(replays_path, "reloaded", "w3arena__maelstrom__v2.w3g")), 5),
        "the reloaded template was not used")
    os.kill(pid, signal.SIGUSR2)  # the About text, read once the program ends
    time.sleep(0.3)


# Opens the file over and over, as an indexer, a backup or the game itself
# would, and prints how many opens it made and the longest one took.
READER = r"""
import os, sys, time
found, stop, flags = sys.argv[1], sys.argv[2], int(sys.argv[3])
opens, longest = 0, 0.0
while not os.path.exists(stop):
    for _ in range(200):
        start = time.monotonic()
        try:
            os.close(os.open(found, flags))
            opens += 1
        except OSError:
            pass
        longest = max(longest, time.monotonic() - start)
print(opens, longest)
"""


def busy_readers(program, replays_path, data, work):
    """Linux: other processes opening the file while the program looks at it
    neither end the program nor wait on it; every replay is filed."""
    found = os.path.join(replays_path, "LastReplay.w3g")
    folder = os.path.join(replays_path, "reloaded")
    stop = os.path.join(work, "stop-readers")
    readers = [subprocess.Popen([sys.executable, "-c", READER, found, stop, str(flags)],
                                stdout=subprocess.PIPE, text=True)
               for flags in (os.O_RDONLY, os.O_RDWR)]
    count = 60
    try:
        before = len(os.listdir(folder))
        for i in range(count):
            with open(found, "wb") as f:
                f.write(data + b"beside readers %d" % i)
            check(wait_for(lambda: not os.path.exists(found)
                           and len(os.listdir(folder)) == before + i + 1, 10)
                  and program.process.poll() is None,
                  f"replay {i + 1} of {count} beside readers not filed; the program "
                  f"{'runs' if program.process.poll() is None else 'ended with ' + str(program.process.poll())}")
    finally:
        open(stop, "w").close()
        results = [r.communicate(timeout=10)[0].split() for r in readers]
    opens = sum(int(r[0]) for r in results)
    longest = max(float(r[1]) for r in results)
    print(f"filed {count} replays beside readers that opened the file {opens} times, "
          f"the longest open {longest * 1000:.1f} ms")
    # Held up by a lease the program kept, an open would wait for the
    # system's lease-break time (45 s by default).
    check(longest < 1, f"an open of the file waited {longest:.2f} s")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--game", help="the Windows writer (with --wine)")
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--replays", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)
    args.program = os.path.abspath(args.program)
    if not os.path.isdir(args.replays):
        print(f"skipped: no real replays in {os.path.abspath(args.replays)}")
        return SKIPPED
    try:
        run(args)
    except Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
