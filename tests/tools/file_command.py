#!/usr/bin/env python3
"""`quorvel-replay file` from its command line, on a replay folder shaped like
the game's made of replays this test writes: the lines and the JSON objects,
the summary and the exit status, a dry run that changes nothing, a second run
that files nothing, --to, --move, and a folder given without a command (as
Explorer passes a folder dropped on the program). Under Wine with
--runner/--wine-paths.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "naming"))
from name_command import container, game_data  # noqa: E402

failures = []


def check(what, actual, expected):
    if actual != expected:
        failures.append("%s:\n    got      %r\n    expected %r"
                        % (what, actual, expected))


STONE_FORD = b"Maps\\FrozenThrone\\(2)Stone Ford.w3x"


def replay(first, second, extra=b""):
    return container(game_data([(first, 1, 0), (second, 3, 1)],
                               STONE_FORD)) + extra


def name(first, second):
    return "%s [Hum]-vs-%s [Ud] (2)Stone Ford.w3g" % (first, second)


class Tool:
    def __init__(self, args):
        self.runner = args.runner
        self.wine = args.wine_paths
        self.tool = args.tool

    def path(self, native):
        native = os.path.abspath(native)
        return "Z:" + native.replace("/", "\\") if self.wine else native

    def run(self, arguments):
        result = subprocess.run(self.runner + [self.tool] + arguments,
                                stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=600)
        out = result.stdout.decode("utf-8").replace("\r\n", "\n")
        return result.returncode, out.splitlines(), result.stderr


def write(path, data, when=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    if when:
        os.utime(path, (when, when))


def snapshot(root):
    """Every file below the folder with its bytes."""
    out = {}
    for folder, _, files in os.walk(root):
        for f in files:
            p = os.path.join(folder, f)
            with open(p, "rb") as h:
                out[os.path.relpath(p, root)] = h.read()
    return out


def make_tree(root):
    """A replay folder like the game's; the expected target of each replay,
    relative to it."""
    a, b, c = replay(b"Alpha", b"Beta"), replay(b"Gamma", b"Delta"), \
        replay(b"Eps", b"Zeta")
    mp = os.path.join(root, "Autosaved", "Multiplayer")
    write(os.path.join(mp, "Replay_2020_06_18_2318.w3g"), a)
    write(os.path.join(mp, "Replay_2020_06_19_0001.w3g"), b)
    write(os.path.join(root, "Autosaved", "Custom",
                       "Replay_2021_01_02_0304.w3g"), c)
    write(os.path.join(root, "Old", "Multiplayer",
                       "Replay_2020_06_18_2318.w3g"), a)  # a copy
    hand = time.mktime((2019, 3, 4, 12, 0, 0, 0, 0, -1))
    write(os.path.join(root, "Mine.W3G"), replay(b"Hand", b"Named"), hand)
    write(os.path.join(root, "Autosaved", "Custom", "readme.w3g"), b"text\n")
    write(os.path.join(root, "LastReplay.w3g"), a)
    return {
        "Autosaved/Multiplayer/Replay_2020_06_18_2318.w3g":
            "Quorvel/18.6.2020/" + name("Alpha", "Beta"),
        "Autosaved/Multiplayer/Replay_2020_06_19_0001.w3g":
            "Quorvel/19.6.2020/" + name("Gamma", "Delta"),
        "Autosaved/Custom/Replay_2021_01_02_0304.w3g":
            "Quorvel/2.1.2021/" + name("Eps", "Zeta"),
        "Mine.W3G": "Quorvel/4.3.2019/" + name("Hand", "Named"),
    }


def cyrillic(t, scratch):
    """Cyrillic settings, a Cyrillic path on the command line and Cyrillic
    players' names reach the file system as they are: the same name on both
    builds (on Windows, through the tool's UTF-8 code page)."""
    root = os.path.join(scratch, "Кириллица")
    write(os.path.join(root, "Игры", "Партия.w3g"),
          replay("Иван".encode(), "Борис".encode()))
    ini = os.path.join(root, "Настройки.ini")
    write(ini, ("ReplaysPath = %s\r\nNewReplayName = Повторы\\%%players %%map%%e\r\n"
                % t.path(root)).encode("utf-8"))
    status, lines, _ = t.run(["file", "--ini", t.path(ini),
                              t.path(os.path.join(root, "Игры"))])
    check("Cyrillic: exit status", status, 0)
    check("Cyrillic: the summary", lines[-1] if lines else "",
          "filed 1, already filed 0, skipped 0, not replays 0, failed 0")
    check("Cyrillic: the copy", sorted(
        p.replace(os.sep, "/") for p in snapshot(root)
        if p.startswith("Повторы") and p.endswith(".w3g")),
        ["Повторы/" + name("Иван", "Борис")])


def temporary_files(root):
    # Names only: reading a big temporary file would give the copy time to end.
    return [f for _, _, files in os.walk(root) for f in files
            if f.startswith("~Quorvel-file-")]


def interrupted(t, scratch):
    """A run stopped while it copies a big replay: Ctrl-C and a request to
    end remove its temporary file at once; a kill leaves it, and the next
    run removes it. Native only (the signals)."""
    import signal
    big = os.path.join(scratch, "Big", "big.w3g")
    os.makedirs(os.path.dirname(big))
    chunk = os.urandom(1 << 20)
    with open(big, "wb") as f:
        f.write(replay(b"Big", b"Game"))
        for _ in range(600):
            f.write(chunk)
    out = os.path.join(scratch, "BigOut")
    ini = os.path.join(scratch, "Quorvel.ini")
    command = t.runner + [t.tool, "file", "--ini", t.path(ini),
                          "--to", t.path(out), t.path(big)]
    for sig, left in ((signal.SIGINT, False), (signal.SIGTERM, False),
                      (signal.SIGKILL, True)):
        shutil.rmtree(out, ignore_errors=True)
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while not temporary_files(out) and process.poll() is None \
                and time.monotonic() < deadline:
            time.sleep(0.001)
        if process.poll() is not None:
            print("%s: the copy ended before it could be stopped" % sig.name)
            continue
        process.send_signal(sig)
        process.wait(timeout=60)
        check("%s: the temporary file is left" % sig.name,
              bool(temporary_files(out)), left)
    # The killed run's file is removed by the next run, which files the game.
    status, lines, _ = t.run(["file", "--ini", t.path(ini), "--to",
                              t.path(out), t.path(big)])
    check("after a kill: exit status", status, 0)
    check("after a kill: no temporary file", temporary_files(out), [])
    check("after a kill: the summary", lines[-1] if lines else "",
          "filed 1, already filed 0, skipped 0, not replays 0, failed 0")
    shutil.rmtree(out, ignore_errors=True)
    os.remove(big)


def two_at_once(t, scratch):
    """Two runs on one tree at once take turns on the output folder: each
    game is filed once, and every copy keeps its replay's time."""
    root = os.path.join(scratch, "Twice")
    games = 30
    for i in range(games):
        when = time.mktime((2020, 7, 1 + i % 20, 10, i, 17, 0, 0, -1))
        write(os.path.join(root, "Mine", "game %02d.w3g" % i),
              replay(b"Alpha", b"Beta", b"game %d" % i), when)
    ini = os.path.join(scratch, "Twice.ini")
    write(ini, b"ReplaysPath = " + t.path(root).encode() + b"\r\n")
    command = t.runner + [t.tool, "file", "--ini", t.path(ini), t.path(root)]
    runs = [subprocess.Popen(command, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            for _ in range(2)]
    for run in runs:
        run.communicate(timeout=600)
        check("two at once: exit status", run.returncode, 0)
    sources = {}
    for i in range(games):
        path = os.path.join(root, "Mine", "game %02d.w3g" % i)
        sources[open(path, "rb").read()] = os.stat(path).st_mtime_ns
    copies = {}
    for folder, _, files in os.walk(os.path.join(root, "Quorvel")):
        for f in files:
            if f.endswith(".w3g"):
                path = os.path.join(folder, f)
                data = open(path, "rb").read()
                copies.setdefault(data, []).append(os.stat(path).st_mtime_ns)
    check("two at once: one copy of each game",
          sorted(len(v) for v in copies.values()), [1] * games)
    check("two at once: only the games", set(copies) == set(sources), True)
    check("two at once: the copies keep their times",
          [data for data, times in copies.items()
           if times != [sources.get(data)]], [])
    leftovers = [f for _, _, files in os.walk(root) for f in files
                 if f.startswith("~Quorvel")]
    check("two at once: no temporary file left", leftovers, [])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--runner", nargs="*", default=[])
    parser.add_argument("--wine-paths", action="store_true")
    parser.add_argument("--scratch", required=True)
    args = parser.parse_args()
    t = Tool(args)
    shutil.rmtree(args.scratch, ignore_errors=True)
    os.makedirs(args.scratch)

    def shown(native):
        """A path as the command prints it."""
        return t.path(native)

    def below(relative):
        """A copy's path as a line shows it: below the folder it is filed in."""
        return relative.replace("/", "\\") if t.wine else relative

    root = os.path.join(args.scratch, "Replays")
    expected = make_tree(root)
    ini = os.path.join(args.scratch, "Quorvel.ini")
    # The library page has tests of its own; here only the copies count.
    write(ini, b"ReplaysPath = " + t.path(root).encode() + b"\r\nLibraryPage = 0\r\n")
    base = ["file", "--ini", t.path(ini)]

    # A command line that makes no sense.
    for wrong in ([], ["--bogus", t.path(root)], ["--to"],
                  ["--ini", t.path(os.path.join(args.scratch, "none.ini")),
                   t.path(root)]):
        status, _, _ = t.run(["file"] + wrong)
        check("exit status of file %r" % wrong, status, 2)

    # A dry run says what would be done and changes nothing.
    before = snapshot(args.scratch)
    status, lines, err = t.run(base + ["--dry-run", "--json", t.path(root)])
    check("dry run: exit status", status, 0)
    check("dry run: nothing on standard error", err, b"")
    check("dry run: nothing changed", snapshot(args.scratch), before)
    objects = [json.loads(line) for line in lines]
    check("dry run: the summary", objects[-1],
          {"summary": {"filed": 4, "alreadyFiled": 1, "skipped": 1,
                       "notReplays": 1, "failed": 0}})
    by_source = {o["source"]: o for o in objects[:-1]}
    for source, target in expected.items():
        check("dry run: " + source, by_source.get(shown(
            os.path.join(root, source))), {
            "action": "would file", "source": shown(os.path.join(root, source)),
            "target": shown(os.path.join(root, target)), "reason": ""})
    check("dry run: the copy", by_source.get(shown(os.path.join(
        root, "Old/Multiplayer/Replay_2020_06_18_2318.w3g")), {}).get("action"),
        "already filed")
    check("dry run: the text file", by_source.get(shown(os.path.join(
        root, "Autosaved/Custom/readme.w3g")), {}).get("action"),
        "not a replay")
    check("dry run: the game's file", by_source.get(shown(os.path.join(
        root, "LastReplay.w3g")), {}).get("action"), "skipped")

    # Filed for real: a line per file with the source as given and the copy
    # below the served folder, the summary, the same bytes.
    status, lines, _ = t.run(base + [t.path(root)])
    check("filing: exit status", status, 0)
    check("filing: the summary", lines[-1],
          "filed 4, already filed 1, skipped 1, not replays 1, failed 0")
    for source, target in expected.items():
        line = "filed: %s -> %s" % (shown(os.path.join(root, source)),
                                    below(target))
        check("filing: the line of " + source, line in lines, True)
        check("filing: the bytes of " + target,
              open(os.path.join(root, target), "rb").read(),
              open(os.path.join(root, source), "rb").read())
    filed = snapshot(args.scratch)
    check("filing: sources and copies only (and the record and lock)",
          len(filed), len(before) + len(expected) + 2)

    # A second run files nothing.
    status, lines, _ = t.run(base + [t.path(root)])
    check("second run: exit status", status, 0)
    check("second run: the summary", lines[-1],
          "filed 0, already filed 5, skipped 1, not replays 1, failed 0")
    check("second run: nothing changed", snapshot(args.scratch), filed)

    # --to: below another folder; a copy that cannot be made exits 1.
    other = os.path.join(args.scratch, "Other")
    status, lines, _ = t.run(base + ["--to", t.path(other),
                                     t.path(os.path.join(root, "Autosaved"))])
    check("--to: exit status", status, 0)
    check("--to: a copy", os.path.exists(os.path.join(
        other, "Quorvel", "2.1.2021", name("Eps", "Zeta"))), True)
    check("--to: the line shows the copy below the folder", "filed: %s -> %s" % (
        shown(os.path.join(root, "Autosaved/Custom/Replay_2021_01_02_0304.w3g")),
        below("Quorvel/2.1.2021/" + name("Eps", "Zeta"))) in lines, True)
    blocked = os.path.join(args.scratch, "blocked")
    write(blocked, b"a file, not a folder")
    status, lines, _ = t.run(base + ["--to", t.path(blocked),
                                     t.path(os.path.join(root, "Mine.W3G"))])
    check("no copy: exit status", status, 1)
    check("no copy: the summary", lines[-1],
          "filed 0, already filed 0, skipped 0, not replays 0, failed 1")
    status, lines, _ = t.run(base + [t.path(os.path.join(root, "missing"))])
    check("a missing path: exit status", status, 1)

    # A folder given without a command, moving: every source with a copy
    # is gone, the rest stays.
    dropped = os.path.join(args.scratch, "Dropped")
    expected = make_tree(dropped)
    write(ini, b"ReplaysPath = " + t.path(dropped).encode() + b"\r\nLibraryPage = 0\r\n")
    # The settings beside the command, as a dropped folder has no others.
    beside = os.path.join(args.scratch, "bin")
    os.makedirs(beside)
    shutil.copy(args.tool, beside)
    shutil.copy(ini, os.path.join(beside, "Quorvel.ini"))
    t.tool = os.path.join(beside, os.path.basename(args.tool))
    status, lines, _ = t.run([t.path(dropped)])
    check("dropped: exit status", status, 0)
    check("dropped: the summary", lines[-1],
          "filed 4, already filed 1, skipped 1, not replays 1, failed 0")
    status, lines, _ = t.run(base + ["--move", t.path(dropped)])
    check("moved: exit status", status, 0)
    left = sorted(p.replace(os.sep, "/") for p in snapshot(dropped)
                  if not p.startswith("Quorvel" + os.sep))
    check("moved: what is left", left,
          ["Autosaved/Custom/readme.w3g", "LastReplay.w3g"])
    check("moved: the copies", sorted(
        p.replace(os.sep, "/") for p in snapshot(dropped)
        if p.startswith("Quorvel" + os.sep)),
        sorted(list(expected.values()) + ["Quorvel/Quorvel.filed",
                                          "Quorvel/Quorvel.lock"]))

    two_at_once(t, args.scratch)

    cyrillic(t, args.scratch)
    if not t.wine:
        interrupted(t, args.scratch)

    for failure in failures:
        print(failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
