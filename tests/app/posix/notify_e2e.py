#!/usr/bin/env python3
"""The word after each game filed, natively: the program sends it to the
desktop's notification service on a private session bus (dbus-daemon), where
a stand-in service records it. One notification per game filed, naming the
opponent and the record; with SpoilerFree = 1 no result, length or record;
with Notify = 0 none; without a bus, a log record. A second start sends
"Quorvel is already running"."""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# Replays saved by anXieTy, each a win: (file, opponent).
GAMES = [("132__reforged1.w3g", "soveliss"),
         ("132__buildingwin_anxietyperspective.w3g", "Helpstone")]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return condition()


class Bus:
    """A private session bus and the stand-in service on it."""

    def __init__(self, work):
        self.out = os.path.join(work, "notifications.jsonl")
        self.daemon = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, text=True)
        self.address = self.daemon.stdout.readline().strip()
        check(self.address, "dbus-daemon gave no address")
        self.server = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(HERE, "notify_server.py"),
             "--address", self.address, "--out", self.out],
            stdout=subprocess.PIPE, text=True)
        check(self.server.stdout.readline().strip() == "ready",
              "the test notification service did not start")

    def received(self):
        if not os.path.exists(self.out):
            return []
        with open(self.out, encoding="utf-8") as f:
            return [json.loads(line) for line in f]

    def stop(self):
        for process in (self.server, self.daemon):
            process.terminate()
            process.wait(timeout=10)


class Program:
    def __init__(self, exe, root, settings, env):
        self.folder = os.path.join(root, "program")
        self.replays = os.path.join(root, "replays")
        os.makedirs(self.folder)
        os.makedirs(self.replays)
        shutil.copy(exe, os.path.join(self.folder, "quorvel"))
        with open(os.path.join(self.folder, "Quorvel.ini"), "w") as f:
            f.write(f"ReplaysPath = {self.replays}\n{settings}")
        self.env = env
        self.process = self.start()

    def start(self):
        return subprocess.Popen([os.path.join(self.folder, "quorvel")], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def file(self, replay):
        found = os.path.join(self.replays, "LastReplay.w3g")
        shutil.copy(replay, found + ".tmp")
        os.rename(found + ".tmp", found)
        check(wait_for(lambda: not os.path.exists(found), 30),
              f"{os.path.basename(replay)} was not taken")

    def log(self):
        path = os.path.join(self.folder, "Quorvel.log")
        return open(path, "rb").read().decode("latin-1") if os.path.exists(path) else ""

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=30)


def session(args, name, settings, bus, check_words):
    root = os.path.join(args.work, name)
    env = dict(os.environ, LANG="en_US.UTF-8", LC_ALL="", LC_MESSAGES="")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env["XDG_RUNTIME_DIR"] = os.path.join(root, "runtime")
    os.makedirs(env["XDG_RUNTIME_DIR"])
    if bus:
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
    before = len(bus.received()) if bus else 0
    program = Program(args.program, root, settings, env)
    try:
        for replay, _ in GAMES:
            program.file(os.path.join(args.replays, replay))
            time.sleep(0.5)
        time.sleep(1)
        words = bus.received()[before:] if bus else []
        check_words(words, program)
        if bus:
            # A second start: the running copy goes on, the second tells.
            second = program.start()
            check(second.wait(timeout=30) == 0, "the second start did not end with 0")
            check(wait_for(lambda: any(w["body"] == "Quorvel is already running"
                                       for w in bus.received()[before:]), 10),
                  f"{name}: no word of the second start")
            check(program.process.poll() is None, "the running copy ended")
    finally:
        program.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--replays", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    if not all(os.path.exists(os.path.join(args.replays, g)) for g, _ in GAMES):
        print(f"skipped: no shared replays in {args.replays}")
        return 77
    if os.path.exists(args.work):
        shutil.rmtree(args.work)
    os.makedirs(args.work)
    bus = Bus(args.work)
    try:
        def told(words, program):
            check(len(words) == len(GAMES), f"{len(words)} words for {len(GAMES)} games: {words}")
            for word, (_, opponent) in zip(words, GAMES):
                check(word["app"] == "Quorvel", f"sent by {word['app']}")
                body = word["body"]
                check(body.startswith(f"Won against {opponent} (") and
                      re.search(r", \d+m\d\ds\. ", body) and
                      body.endswith(f"You are 1\u20130 against {opponent}."),
                      f"the word: {body!r}")

        def spoiler_free(words, program):
            check(len(words) == len(GAMES), f"{len(words)} words for {len(GAMES)} games: {words}")
            for word, (_, opponent) in zip(words, GAMES):
                body = word["body"]
                check(body.startswith("Filed: anXieTy vs ") and opponent in body,
                      f"the word: {body!r}")
                check(not re.search(r"Won|Lost|Draw|You are|\d+m\d\ds", body),
                      f"a spoiler in {body!r}")

        def none(words, program):
            check(words == [], f"words with Notify = 0: {words}")

        def logged(words, program):
            log = program.log()
            check(log.count("Not shown (no notification service): Won against") == len(GAMES),
                  f"the words are not in the log: {log!r}")

        session(args, "told", "", bus, told)
        session(args, "spoiler-free", "SpoilerFree = 1\n", bus, spoiler_free)
        session(args, "off", "Notify = 0\n", bus, none)
        session(args, "no-bus", "", None, logged)
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        bus.stop()
    print("notify test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
