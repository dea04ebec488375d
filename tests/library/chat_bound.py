#!/usr/bin/env python3
"""A folder of small replays spammed full of chat: `quorvel-replay library`
keeps the record of what is filed and the page's data small (each under
2 MB for 55 games), a game's chat is stored once and bounded, and
`info --full` still prints every message. Under Wine with
--runner/--wine-paths.
"""
import argparse
import json
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
from replays import make_replay  # noqa: E402
from file_command import Tool  # noqa: E402

GAMES = 55
# As many messages as the reader keeps of one game, each as long as it
# keeps, of text that needs escaping (blanks, commas, '%', '<').
MESSAGES = 4096
TEXT = (b"spam, 100% <3 " * 20)[:255]
LIMIT = 2 * 1024 * 1024

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--runner", nargs="*", default=[])
    parser.add_argument("--wine-paths", action="store_true")
    parser.add_argument("--scratch", required=True)
    args = parser.parse_args()
    tool = Tool(args)
    shutil.rmtree(args.scratch, ignore_errors=True)
    folder = os.path.join(args.scratch, "spam")
    os.makedirs(folder)
    total = 0
    for n in range(GAMES):
        chat = [(1000 + 10 * k, 1 + k % 2, 0, TEXT) for k in range(MESSAGES)]
        data = make_replay([(1, b"Alice", 0, "H"), (2, b"Bob", 1, "O")],
                           chat=chat, seed=n + 1, actions=20,
                           length_ms=MESSAGES * 10 + 2000)
        total += len(data)
        with open(os.path.join(folder, "spam%02d.w3g" % n), "wb") as f:
            f.write(data)
    print("%d replays, %d bytes" % (GAMES, total))

    for run in ("first", "second"):
        status, _, errors = tool.run(["library", tool.path(folder)])
        check(status == 0,
              "library, %s run: exit %d, %r" % (run, status, errors))
        record = os.path.getsize(os.path.join(folder, "Quorvel.filed"))
        views = os.path.join(folder, "library-games")
        data = os.path.getsize(os.path.join(folder, "library-data.js")) + sum(
            os.path.getsize(os.path.join(views, n)) for n in os.listdir(views))
        print("%s run: record %d bytes, page data %d bytes" % (run, record, data))
        check(record < LIMIT, "the record holds %d bytes" % record)
        check(data < LIMIT, "the page data holds %d bytes" % data)

    with open(os.path.join(folder, "library-data.js"), encoding="utf-8") as f:
        text = f.read()
    games = json.loads(text[text.index("{"):text.rindex("}") + 1])["g"]
    check(len(games) == GAMES, "%d games on the page" % len(games))
    # The chat is in the game's view: quorvelGame(key, view, [chat], left);
    shard = os.path.join(folder, "library-games", "%02x.js" % games[0][9])
    with open(shard, encoding="utf-8") as f:
        line = next(l for l in f if l.startswith("quorvelGame(" + json.dumps(games[0][8])))
    _, _, chat, left = json.loads("[" + line[len("quorvelGame("):-3] + "]")
    kept = len(chat) // 4
    check(0 < kept <= 200 and kept + left == MESSAGES,
          "one game's chat: %d kept, %d counted" % (kept, left))
    check(chat[3] == TEXT.decode(), "a message kept as it was said")

    # The record is read again, not rebuilt: a third run reads nothing.
    with open(os.path.join(folder, "Quorvel.filed"), "rb") as f:
        before = f.read()
    tool.run(["library", tool.path(folder)])
    with open(os.path.join(folder, "Quorvel.filed"), "rb") as f:
        check(f.read() == before, "the record stands as it was")

    # A game's data damaged in the record (a count that cannot be): that
    # game is read again, the others are taken as they stand.
    lines = before.split(b"\n")
    lines[1] = lines[1][:lines[1].rindex(b" ") + 1] + b"-7"
    with open(os.path.join(folder, "Quorvel.filed"), "wb") as f:
        f.write(b"\n".join(lines))
    tool.run(["library", tool.path(folder)])
    with open(os.path.join(folder, "Quorvel.filed"), "rb") as f:
        check(f.read() == before, "the damaged game's data is made anew")

    _, lines, _ = tool.run(["info", "--full", tool.path(os.path.join(folder, "spam00.w3g"))])
    info = json.loads(lines[0])
    check(len(info["chat"]) == MESSAGES,
          "info --full prints %d messages" % len(info["chat"]))

    if failures:
        print("%d failed" % len(failures))
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
