#!/usr/bin/env python3
"""`quorvel-replay refile` from its command line, on replay folders filed by an
older template in day folders (d.m.yyyy), with and without a record, refiled
to "%date\\%time %players %basemap%e": every replay byte for byte and with
its own time under its new name, the record and the page current, no empty
folder left, the game's and Quorvel's own files untouched, a second run that
moves nothing. Natively also: runs killed at random moments lose nothing and
hold no game twice, and the next run finishes the job; links are not
followed. `file` on an output folder points to refile. Under Wine with
--runner/--wine-paths.
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from file_command import Tool, replay, snapshot, write  # noqa: E402

failures = []


def check(what, actual, expected):
    if actual != expected:
        failures.append("%s:\n    got      %r\n    expected %r"
                        % (what, actual, expected))


NEW = b"%date\\%time %players %basemap%e"
PLAYERS = [b"Alpha", b"Gamma", b"Eps", b"Theta", b"Kappa", b"Sigma"]
OWN = ["LastReplay.w3g", "TempReplay.w3g", "Last Replay.w3g",
       "Last Replay_1.w3g", "Autosaved/Multiplayer/Replay_2020_06_18_2318.w3g"]


def old_tree(root, games, day_folder=""):
    """Games filed in d.m.yyyy folders (below day_folder), with the game's
    and Quorvel's own files beside them; their names under the template NEW,
    by bytes. Two of the games share players and minute: one name for two."""
    expected = {}
    for i in range(games):
        first = PLAYERS[i % len(PLAYERS)]
        when = time.mktime((2020, 1 + i % 12, 1 + i % 27, i % 24, i % 60,
                            7, 0, 0, -1))
        if i == 1:  # the twin of game 0
            first = PLAYERS[0]
            when = time.mktime((2020, 1, 1, 0, 0, 41, 0, 0, -1))
        data = replay(first, b"Beta", b"game %d" % i)
        t = time.localtime(when)
        old = "%d.%d.%d/%s vs Beta %03d.w3g" % (t.tm_mday, t.tm_mon,
                                               t.tm_year, first.decode(), i)
        write(os.path.join(root, day_folder, old), data, when)
        expected[data] = "%04d-%02d-%02d/%02d%02d %s [Hum]-vs-Beta [Ud] " \
            "Stone Ford.w3g" % (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour,
                                t.tm_min, first.decode())
    # The twins: the second to be moved (by the old names' order) takes the
    # name with _1.
    twins = [d for d in expected if expected[d] ==
             "2020-01-01/0000 Alpha [Hum]-vs-Beta [Ud] Stone Ford.w3g"]
    expected[twins[1]] = expected[twins[1]].replace(".w3g", "_1.w3g")
    for own in OWN:
        write(os.path.join(root, own), replay(b"Own", b"File", own.encode()),
              time.mktime((2021, 5, 5, 5, 5, 5, 0, 0, -1)))
    return expected


def own_files(root):
    return {p: v for p, v in stamped(root).items()
            if p.replace(os.sep, "/") in OWN}


def stamped(root):
    """Every file below the folder: its bytes and modification time."""
    return {p: (data, os.stat(os.path.join(root, p)).st_mtime_ns)
            for p, data in snapshot(root).items()}


def replays(root):
    """The replays below the folder that are not the game's or Quorvel's own
    files: path (with '/') -> bytes."""
    return {p.replace(os.sep, "/"): data for p, data in snapshot(root).items()
            if p.lower().endswith(".w3g") and p.replace(os.sep, "/") not in OWN}


def empty_folders(root):
    return [d for d, subs, files in os.walk(root) if not subs and not files]


def record(folder):
    """The record's lines as relative path -> (the rest of the line)."""
    path = os.path.join(folder, "Quorvel.filed")
    if not os.path.exists(path):
        return {}
    lines = open(path, "rb").read().decode("utf-8").split("\n")
    out = {}
    for line in lines[1:]:
        if line:
            fields = line.split("\t")
            out[fields[0]] = fields[1:]
    return out


def check_refiled(what, t, root, expected, times, extra=None):
    """The state after refiling: each game under its name, whole, with its
    time; no other replay, no empty folder; the record current."""
    found = replays(root)
    where = {data: p for p, data in found.items()}
    check(what + ": each game under its new name",
          sorted((label(d), where.get(d), p) for d, p in expected.items()
                 if where.get(d) != p), [])
    check(what + ": nothing twice", len(found), len(expected))
    check(what + ": the times kept",
          [p for p, data in found.items()
           if os.stat(os.path.join(root, p)).st_mtime_ns != times[data]], [])
    check(what + ": no empty folder left", empty_folders(root), [])
    recorded = record(root)
    check(what + ": every game recorded",
          sorted(p for p in found if p not in recorded), [])
    check(what + ": no name recorded that is gone",
          sorted(p for p in recorded if not os.path.exists(
              os.path.join(root, p))), [])
    if extra is not None:
        check(what + ": the library's data moved with each game",
              {found[p]: recorded[p][3] for p in found if p in recorded},
              extra)


def label(data):
    """What tells one test game from another: the bytes added at its end."""
    return data[data.rfind(b"\xff") + 1:].decode()


def summary(lines):
    return lines[-1] if lines else ""


def main_path(t, scratch):
    for with_record in (False, True):
        what = "with a record" if with_record else "without a record"
        root = os.path.join(scratch, "Record" if with_record else "Plain")
        ini = os.path.join(scratch, "refile.ini")
        extra = None
        if with_record:
            # Filed by the default template below Quorvel, its library page
            # written: a record with each game's data.
            expected = old_tree(root, 12, "Quorvel")
            old_ini = os.path.join(scratch, "old.ini")
            write(old_ini, b"ReplaysPath = " + t.path(root).encode() + b"\r\n")
            status, _, _ = t.run(["library", "--ini", t.path(old_ini)])
            check(what + ": the old page", status, 0)
            old = record(os.path.join(root, "Quorvel"))
            extra = {open(os.path.join(root, "Quorvel", p), "rb").read():
                     fields[3] for p, fields in old.items()
                     if not p.startswith("Last") and "/" in p}
            check(what + ": the old record has the library's data",
                  all(extra.values()) and len(extra) == 12, True)
        else:
            expected = old_tree(root, 12)
        write(ini, b"ReplaysPath = " + t.path(root).encode() +
              b"\r\nNewReplayName = " + NEW + b"\r\n")
        times = {data: os.stat(os.path.join(root, p)).st_mtime_ns
                 for p, data in replays(root).items()}
        own = own_files(root)

        before = stamped(root)
        status, lines, err = t.run(["refile", "--dry-run", "--ini", t.path(ini)])
        check(what + ": dry run: exit status", status, 0)
        check(what + ": dry run: nothing changed", stamped(root), before)
        check(what + ": dry run: the summary", summary(lines),
              "would move 12, already in place 0, skipped 4, failed 0")

        status, lines, err = t.run(["refile", "--ini", t.path(ini)])
        check(what + ": exit status", status, 0)
        check(what + ": nothing on standard error", err, b"")
        check(what + ": the summary", summary(lines),
              "moved 12, already in place 0, skipped 4, failed 0")
        check(what + ": the game's and Quorvel's own files untouched",
              own_files(root), own)
        if with_record:
            # The old output folder keeps its page; its record lost the games.
            check(what + ": the old record emptied",
                  [p for p in record(os.path.join(root, "Quorvel"))
                   if not p.startswith("Last")], [])
            empty = [d for d in empty_folders(root)]
            check(what + ": no empty folder left", empty, [])
        check_refiled(what, t, root, expected, times, extra)
        page = open(os.path.join(root, "library-data.js"), "rb").read()
        check(what + ": the page lists each game under its new name",
              [p for p in expected.values()
               if urllib.parse.quote(p).encode() not in page], [])

        after = stamped(root)
        status, lines, _ = t.run(["refile", "--ini", t.path(ini)])
        check(what + ": second run: exit status", status, 0)
        check(what + ": second run: the summary", summary(lines),
              "moved 0, already in place 12, skipped 4, failed 0")
        check(what + ": second run: no replay changed",
              {p: v for p, v in stamped(root).items() if p.endswith(".w3g")},
              {p: v for p, v in after.items() if p.endswith(".w3g")})

    # `file` on an output folder files nothing there and says so.
    old_ini = os.path.join(scratch, "old.ini")
    out = os.path.join(scratch, "Record", "Quorvel")
    status, lines, _ = t.run(["file", "--ini", t.path(old_ini), t.path(out)])
    check("file on an output folder: exit status", status, 0)
    check("file on an output folder: points to refile",
          len(lines) == 1 and "quorvel-replay refile " + t.path(out)
          in lines[0], True)


def moved_games(root):
    """How many games lie below the new day folders (2020-...)."""
    count = 0
    with os.scandir(root) as entries:
        for entry in entries:
            if entry.name.startswith("2020-") and entry.is_dir():
                try:
                    count += sum(1 for n in os.listdir(entry.path)
                                 if n.endswith(".w3g"))
                except FileNotFoundError:
                    pass
    return count


def wait_for_moves(root, process, target):
    while process.poll() is None and moved_games(root) < target:
        time.sleep(0.0005)


def killed(t, scratch):
    """Runs killed at random moments, twice over on a fresh copy of an old
    tree: after each kill every game is there once, whole; the next run
    finishes the job."""
    pristine = os.path.join(scratch, "Pristine")
    expected = old_tree(pristine, 300)
    times = {data: os.stat(os.path.join(pristine, p)).st_mtime_ns
             for p, data in replays(pristine).items()}
    root = os.path.join(scratch, "Killed")
    ini = os.path.join(scratch, "killed.ini")
    # The moves alone: the page has tests of its own.
    write(ini, b"ReplaysPath = " + t.path(root).encode() +
          b"\r\nNewReplayName = " + NEW + b"\r\nLibraryPage = 0\r\n")
    command = t.runner + [t.tool, "refile", "--ini", t.path(ini)]
    # How long a whole run takes, so a late kill can land while the record
    # is written.
    shutil.copytree(pristine, root)
    start = time.monotonic()
    t.run(["refile", "--ini", t.path(ini)])
    span = time.monotonic() - start
    rng = random.Random(11)
    cut = 0
    for round in range(12):
        shutil.rmtree(root)
        shutil.copytree(pristine, root)
        for kill in range(2):
            already = moved_games(root)
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            if round % 4 == 3:
                # Now and then late, while the record is written.
                time.sleep(rng.uniform(0, span))
            else:
                # Mid-way, whatever the machine's load: once the tree
                # shows a chosen number of moved games.
                wait_for_moves(root, process,
                               already + rng.randint(1, 150))
            process.send_signal(signal.SIGKILL)
            process.wait(timeout=60)
            found = replays(root)
            moved = sum(1 for p in found if p.startswith("2020-"))
            cut += 0 < moved < len(expected)
            check("round %d, kill %d: every game once, whole" % (round, kill),
                  sorted(map(label, found.values())),
                  sorted(map(label, expected)))
        status, lines, _ = t.run(["refile", "--ini", t.path(ini)])
        check("round %d: the last run's exit status" % round, status, 0)
        check_refiled("round %d" % round, t, root, expected, times)
    check("killed: runs were cut off halfway", cut > 0, True)
    status, lines, _ = t.run(["refile", "--ini", t.path(ini)])
    check("after the kills: a second run moves nothing", summary(lines),
          "moved 0, already in place 300, skipped 4, failed 0")


def links(t, scratch):
    """A link to a folder below the output folder, and an output folder
    that is a link: not followed, told."""
    root = os.path.join(scratch, "Links")
    expected = old_tree(root, 2)
    elsewhere = os.path.join(scratch, "Elsewhere")
    write(os.path.join(elsewhere, "1.1.2020", "Other vs Beta.w3g"),
          replay(b"Other", b"Beta"))
    os.symlink(elsewhere, os.path.join(root, "linked"))
    ini = os.path.join(scratch, "links.ini")
    write(ini, b"ReplaysPath = " + t.path(root).encode() +
          b"\r\nNewReplayName = " + NEW + b"\r\n")
    before = stamped(elsewhere)
    status, lines, _ = t.run(["refile", "--ini", t.path(ini)])
    check("a link below: exit status", status, 0)
    check("a link below: told",
          "skipped: linked (a link to a folder, not followed)" in lines, True)
    check("a link below: its folder untouched", stamped(elsewhere), before)
    check("a link below: the rest moved", summary(lines),
          "moved 2, already in place 0, skipped 5, failed 0")
    link = os.path.join(scratch, "LinkToLinks")
    os.symlink(root, link)
    status, lines, _ = t.run(["refile", "--ini", t.path(ini), t.path(link)])
    check("a linked output folder: told", lines[:1],
          ["skipped: %s (a link, not followed)" % t.path(link)])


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

    main_path(t, args.scratch)
    if not t.wine:
        killed(t, args.scratch)
        links(t, args.scratch)

    for failure in failures:
        print(failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
