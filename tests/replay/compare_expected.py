#!/usr/bin/env python3
"""Runs `quorvel-replay info` over every shared real replay and compares each
line with the one expected for it, as JSON values, key by key. The key
`placeholders` is compared once the command prints it.

Then runs `info --verify`, which must give the same lines with a last key
`complete`, true for every shared replay, and false for the largest one cut
at half, which still reads as the whole file. Also checks that a file that cannot
be read still gets its line and makes the command exit with 1.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

SKIPPED = 77  # the exit status ctest takes for a skipped test

def program_path(path, wine):
    """The path as the program under test takes it (Wine: drive Z:)."""
    path = os.path.abspath(path)
    return "Z:" + path.replace("/", "\\") if wine else path


def run(args, command):
    result = subprocess.run(args.runner + [args.tool] + command,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=600)
    text = result.stdout.decode("utf-8")  # must be valid UTF-8
    return result.returncode, [l for l in text.splitlines() if l.strip()]


def compare(expected, actual):
    """Differences between two objects of one replay, as lines of text."""
    problems = []
    keys = [k for k in expected if k != "placeholders" or "placeholders" in actual]
    if list(actual) != keys:
        problems.append("keys %s, expected %s" % (list(actual), keys))
    for key in keys:
        if key in actual and actual[key] != expected[key]:
            problems.append("%s: %s\n    expected %s" % (
                key, json.dumps(actual[key], ensure_ascii=False),
                json.dumps(expected[key], ensure_ascii=False)))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--runner", action="append", default=[],
                        help="a program that runs the tool (e.g. Wine)")
    parser.add_argument("--wine-paths", action="store_true")
    parser.add_argument("--replays", required=True)
    args = parser.parse_args()
    if not os.path.isdir(args.replays):
        print("skipped: no real replays in %s" % os.path.abspath(args.replays))
        return SKIPPED

    with open(os.path.join(args.replays, "expected.jsonl"), encoding="utf-8") as f:
        expected = [json.loads(line) for line in f if line.strip()]
    files = [program_path(os.path.join(args.replays, e["file"]), args.wine_paths)
             for e in expected]

    failures = 0
    code, lines = run(args, ["info"] + files)
    want_code = 0 if all(e["loadResult"] == 0 for e in expected) else 1
    if code != want_code:
        print("exit status %d, expected %d" % (code, want_code))
        failures += 1
    if len(lines) != len(expected):
        print("%d lines for %d files" % (len(lines), len(expected)))
        failures += 1
    for e, line in zip(expected, lines):
        problems = compare(e, json.loads(line))
        if problems:
            failures += 1
            print("%s:\n  %s" % (e["file"], "\n  ".join(problems)))
        else:
            print("%s: as expected" % e["file"])

    code, lines = run(args, ["info", "--verify"] + files)
    if code != want_code or len(lines) != len(expected):
        print("--verify: exit status %d, %d lines" % (code, len(lines)))
        failures += 1
    for e, line in zip(expected, lines):
        problems = compare(dict(e, complete=True), json.loads(line))
        if problems:
            failures += 1
            print("%s --verify:\n  %s" % (e["file"], "\n  ".join(problems)))

    largest = max(expected, key=lambda e: os.path.getsize(
        os.path.join(args.replays, e["file"])))
    with open(os.path.join(args.replays, largest["file"]), "rb") as f:
        whole = f.read()
    with tempfile.TemporaryDirectory() as folder:
        cut = os.path.join(folder, largest["file"])
        with open(cut, "wb") as f:
            f.write(whole[:len(whole) // 2])
        code, lines = run(args, ["info", "--verify", program_path(cut, args.wine_paths)])
    problems = compare(dict(largest, complete=False), json.loads(lines[0])) if lines else ["no line"]
    if code != 0 or problems:
        failures += 1
        print("%s cut at half --verify: exit status %d\n  %s" % (
            largest["file"], code, "\n  ".join(problems)))

    missing = program_path(os.path.join(args.replays, "no-such-replay.w3g"),
                           args.wine_paths)
    code, lines = run(args, ["info", missing, files[0]])
    if code != 1 or len(lines) != 2:
        print("a missing file: exit status %d, %d lines" % (code, len(lines)))
        failures += 1
    else:
        first = json.loads(lines[0])
        if first.get("file") != "no-such-replay.w3g" or first.get("loadResult") != 1:
            print("a missing file: %s" % lines[0])
            failures += 1

    print("%d of %d replays differ" % (failures, len(expected)) if failures
          else "all %d replays as expected" % len(expected))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
