#!/usr/bin/env python3
"""Runs `quorvel-replay info --full` over the shared real replays and checks
what the whole game tells against values made once and cross-checked by hand
with w3gjs 4.1.0, a peer replay parser: the winner, the saver, the number of
chat messages, and for each player that is not an observer the APM, the race
played (null when nothing was made) and the heroes with their levels. Every
whole replay's length is the one its header states.

w3gjs agrees on every APM, race, hero, level and chat count here, and on
every winner it names in a game of two humans, both copies of the
buildingwin game included (anXieTy's, team 1: the game ended first for him,
though his leave record in Helpstone's copy says 0x08). Deliberate
differences, in the winner only:
- 129__standard_129_obs and the Tidehunters game agree; 130__standard_1304
  .2on2 and 132__reforged2010: w3gjs names a winner in 1on1 games only;
  here one side was all gone while the other was still in.
- 132__replay_fullobs, 132__replay_referee, 200__2.0.2-LAN-bots: w3gjs
  takes the saver's team, since the saver's own game closed; but the saver
  only left, at the very end, against computers that never leave: nothing
  tells who won, so null.
w3gjs 4.1.0 does not name the saver; the saver here is the last player (or
observer) whose leave record says their own game closed (none such in 129,
130 and the Tidehunters game; in 126 all four say so at the same moment,
and the last is taken).

Then, against values of w3gjs 4.1.0 kept in game_w3gjs.json beside this
script (made once with it by hand, never at test time), for every player
that is not an observer or a computer: the build orders (ids and times in
order; w3gjs keeps units, items, buildings and upgrades apart, so entries of
one time slot are compared in that order of kinds), the APM and the actions
that count for it (the sum of apmTimeline), and each hero's skills in the
order learned. One deliberate difference: w3gjs's tables lack the Ritual
Dagger (ritd) that the Tomb of Relics sells today; ours has it, so EdoBoi's
build in the Tidehunters game holds one item more (left out when compared).
apmTimeline itself is not compared: w3gjs closes a minute at the first time
slot past 60 s, so its minutes drift; ours are exact minutes of game time.

Also checks that a replay cut in half still prints its line, complete false,
its length the game time read.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77

# file, winner, saver, chat messages, [(player id, apm, race, heroes)]
EXPECTED = [
    ("126__999.w3g", None, 3, 44,
     [(2, 265, 3, [("Udea", 1)]),
      (3, 51, 3, [("Ntin", 1)]),
      (4, 123, 1, [("Hamg", 1)]),
      (5, 264, 1, [("Hamg", 1)])]),
    ("129__standard_129_obs.w3g", 0, None, 30,
     [(4, 210, 2, [("Obla", 3), ("Oshd", 3)]),
      (6, 350, 2, [("Obla", 4), ("Oshd", 3)])]),
    ("130__standard_1304.2on2.w3g", 0, None, 12,
     [(3, 315, 3, [("Udea", 6), ("Ulic", 4), ("Ucrl", 2)]),
      (4, 306, 2, [("Ofar", 4), ("Otch", 4)]),
      (5, 198, 1, [("Hpal", 4), ("Hblm", 3)]),
      (9, 218, 4, [("Ekee", 3)])]),
    ("131__roc-losttemple-mapname.w3g", 1, 1, 33,
     [(3, 147, 4, [("Edem", 5), ("Ekee", 4), ("Emoo", 2)]),
      (1, 235, 4, [("Edem", 7), ("Ekee", 3), ("Emoo", 4)])]),
    ("132__buildingwin_anxietyperspective.w3g", 1, 2, 0,
     [(1, 40, None, []),
      (2, 148, 1, [])]),
    ("132__buildingwin_helpstoneperspective.w3g", 1, 1, 0,
     [(1, 25, None, []),
      (2, 147, 1, [])]),
    ("132__reforged1.w3g", 1, 2, 2,
     [(3, 82, 1, [("Hpal", 2)]),
      (2, 217, 1, [("Hmkg", 3)])]),
    ("132__reforged2010.w3g", 0, 3, 304,
     [(3, 91, 1, [("Hamg", 5), ("Hmkg", 4), ("Hpal", 4)]),
      (4, 73, 2, [("Obla", 8), ("Oshd", 4)]),
      (5, 77, 1, [("Hamg", 7), ("Hpal", 4), ("Ntin", 3)]),
      (2, 51, 1, [("Hamg", 4), ("Hpal", 2)]),
      (6, 59, 2, [("Ofar", 6), ("Oshd", 1)]),
      (7, 25, 1, [("Hblm", 5), ("Hamg", 5)])]),
    ("132__reforged_hunter2_privatestring.w3g", 0, 1, 4,
     [(1, 158, 4, [("Ekee", 5), ("Nalc", 4)]),
      (2, 149, 3, [("Udea", 4), ("Ulic", 3), ("Nbrn", 1)])]),
    ("132__replay_fullobs.w3g", None, 1, 0,
     [(1, 156, None, []),
      (0, 0, None, [])]),
    ("132__replay_referee.w3g", None, 1, 0,
     [(1, 174, None, []),
      (0, 0, None, [])]),
    ("200__148249993_Edo_Leon_Tidehunters_12.w3g", 1, None, 0,
     [(1, 161, 3, [("Ulic", 2)]),
      (2, 417, 1, [("Hamg", 4)])]),
    ("200__2.0.2-LAN-bots.w3g", None, 1, 0,
     [(1, 46, None, []),
      (0, 0, None, []),
      (0, 0, None, [])]),
    ("200__2.0.2-Melee.w3g", 0, 1, 2,
     [(1, 6, None, []),
      (2, 14, None, [])]),
]


# Ids our table knows and w3gjs 4.1.0's does not.
ONLY_OURS = {"ritd"}
KIND_ORDER = {"unit": 0, "item": 1, "building": 2, "upgrade": 3}


def game_problems(name, line, expected):
    """What differs from w3gjs's values for each player of one replay."""
    problems = []
    for p in line["players"]:
        want = expected.get(str(p["id"]))
        if "apm" not in p or want is None:
            continue
        build = sorted(((b["time"], KIND_ORDER[b["kind"]], b["id"])
                        for b in p["build"] if b["id"] not in ONLY_OURS),
                       key=lambda b: b[:2])
        got = {"actions": sum(p["apmTimeline"]), "apm": p["apm"],
               "build": " ".join("%d:%s" % (t, i) for t, _, i in build),
               "skills": [[h["id"], " ".join(k["id"] for k in h["skills"]
                                             if k["id"] != "tret")]
                          for h in p["heroes"]]}
        for key in sorted(want):
            if got[key] != want[key]:
                problems.append("%s player %d %s:\n  got  %s\n  want %s"
                                % (name, p["id"], key, got[key], want[key]))
    return problems


def program_path(path, wine):
    """The path as the program under test takes it (Wine: drive Z:)."""
    path = os.path.abspath(path)
    return "Z:" + path.replace("/", "\\") if wine else path


def run(args, path):
    path = program_path(path, args.wine_paths)
    result = subprocess.run(args.runner + [args.tool, "info", "--full", path],
                            stdout=subprocess.PIPE, timeout=600)
    return result.returncode, json.loads(result.stdout.decode("utf-8"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--runner", action="append", default=[])
    parser.add_argument("--wine-paths", action="store_true")
    parser.add_argument("--replays", required=True)
    args = parser.parse_args()
    if not os.path.isdir(args.replays):
        print("skipped: no real replays in %s" % os.path.abspath(args.replays))
        return SKIPPED
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                           "game_w3gjs.json")) as f:
        w3gjs = json.load(f)
    problems = []
    for name, winner, saver, chat, players in EXPECTED:
        status, line = run(args, os.path.join(args.replays, name))
        problems += game_problems(name, line, w3gjs[name])
        keys = list(line)
        if status != 0 or keys[-1] != "complete" or line["complete"] is not True:
            problems.append("%s: status %d, complete %s" % (name, status, line.get("complete")))
        got = (line["winner"], line["saver"], len(line["chat"]),
               [(p["id"], p["apm"], p["raceDetected"],
                 [(h["id"], h["level"]) for h in p["heroes"]])
                for p in line["players"] if "apm" in p])
        want = (winner, saver, chat, [(i, a, r, h) for i, a, r, h in players])
        if got != want:
            problems.append("%s:\n  got  %s\n  want %s" % (name, got, want))
        if line["length"] != line["replayLength"]:
            problems.append("%s: length %s, the header's %s"
                            % (name, line["length"], line["replayLength"]))
    # The largest replay cut in half: what was read, and complete false.
    largest = max((e[0] for e in EXPECTED),
                  key=lambda n: os.path.getsize(os.path.join(args.replays, n)))
    with tempfile.TemporaryDirectory() as tmp:
        cut = os.path.join(tmp, "cut.w3g")
        with open(os.path.join(args.replays, largest), "rb") as f:
            data = f.read()
        with open(cut, "wb") as f:
            f.write(data[:len(data) // 2])
        status, line = run(args, cut)
        if (line.get("complete") is not False or "apm" not in line["players"][0]
                or not 0 < line["length"] < line["replayLength"]):
            problems.append("cut replay: %s" % line)
    for p in problems:
        print(p)
    print("%d replays, %d problems" % (len(EXPECTED), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
