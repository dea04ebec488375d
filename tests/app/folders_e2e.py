#!/usr/bin/env python3
"""Every replay folder of today's game releases, found and served with nothing
set: a user's Documents folder holds "Warcraft III\\Replay" and the replay
folders of two Battle.net accounts; Quorvel.ini does not name ReplaysPath and
the game has no registry entry. Each folder's replay, written slowly and held
open, is filed below that folder; an account's folder made while the program
runs is served within 15 seconds; the game's TempReplay.w3g and Autosaved
copies stay as they are; "quorvel-replay folders" lists what is served. Then
a settings file that names two folders: exactly those are served.

With --wine, Quorvel.exe runs in a Wine prefix of the test's own, whose
Documents is a folder (not Wine's link to the home folder); otherwise the
native program runs with WINEPREFIX pointing at a tree made like a prefix,
whose Documents is Wine's kind of link, to a folder of its own.
"""
import argparse
import datetime
import os
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from save_e2e import (WINE_RUN, Failure, check, expected_names, snapshot,  # noqa: E402
                      wait_for, windows_path, write_slowly)
from e2e.tray_e2e import own_display  # noqa: E402

REPLAY = "126__999.w3g"
GAME = "Warcraft III"
ACCOUNTS = os.path.join(GAME, "BattleNet")
DEFAULT = "C:\\Program Files\\WarCraft III\\replay"  # no registry entry


class Setup:
    """The user's Documents folder, and the programs run against it."""

    def __init__(self, args):
        self.args = args
        self.wine = args.wine
        if self.wine:
            self.prefix = os.path.join(args.work, "wineprefix")
            os.environ["WINEPREFIX"] = self.prefix
            subprocess.run([os.path.join(os.path.dirname(WINE_RUN), "wine-prefix"),
                            self.prefix], check=True)
            users = os.path.join(self.prefix, "drive_c", "users")
            user = [u for u in os.listdir(users) if u != "Public"][0]
            self.docs = os.path.join(users, user, "Documents")
            if os.path.islink(self.docs):  # Wine's link to the home folder
                os.remove(self.docs)
            elif os.path.exists(self.docs):  # a previous run's
                shutil.rmtree(self.docs)
            os.makedirs(self.docs)
        else:
            self.prefix = os.path.join(args.work, "prefix")
            self.docs = os.path.join(args.work, "home", "me")
            os.makedirs(self.docs)
            link = os.path.join(self.prefix, "drive_c", "users", "me", "Documents")
            os.makedirs(os.path.dirname(link))
            os.symlink(self.docs, link)
            os.environ["WINEPREFIX"] = self.prefix
        self.process = None

    def named(self, path):
        """A folder as the program names it."""
        if not self.wine:
            return path.replace("/", "\\")
        drive_c = os.path.join(self.prefix, "drive_c")
        if path.startswith(drive_c + "/"):
            return "C:" + path[len(drive_c):].replace("/", "\\")
        return windows_path(path)

    def shown(self, path):
        """A folder as the programs print and log it: natively the Linux path
        itself, which any Linux program takes."""
        if self.wine:
            return path if path == DEFAULT else self.named(path)
        if path == DEFAULT:  # no such folder in the prefix: as written there
            return os.path.join(self.prefix, "dosdevices", "c:",
                                *DEFAULT.split("\\")[1:])
        return path

    def start(self, folder):
        exe = os.path.join(folder, os.path.basename(self.args.program))
        tool = os.path.join(folder, os.path.basename(self.args.tool))
        shutil.copy(self.args.program, exe)
        shutil.copy(self.args.tool, tool)
        self.folder, self.exe, self.tool = folder, exe, tool
        cmd = [WINE_RUN, exe] if self.wine else [exe]
        self.process = subprocess.Popen(cmd, cwd=folder, stdout=subprocess.DEVNULL)
        # Started once its log names the folders it serves.
        check(wait_for(lambda: "Папки повторов: " in self.log(), 120),
              f"the program did not start serving: {self.log()!r}")

    def stop(self):
        if self.process is None:
            return
        if self.wine:
            subprocess.run(["wineserver", "-k"])  # this test's own prefix
        else:
            self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=30)
        self.process = None

    def folders(self, *extra):
        """What "quorvel-replay folders" prints, beside the program."""
        cmd = ([WINE_RUN] if self.wine else []) + [self.tool, "folders", *extra]
        out = subprocess.run(cmd, cwd=self.folder, capture_output=True, check=True)
        return out.stdout.decode().replace("\r\n", "\n").splitlines()

    def log(self):
        path = os.path.join(self.folder, "Quorvel.log")
        return open(path, "rb").read().decode("cp1251") if os.path.exists(path) else ""


def filed_below(folder, name, data):
    today = datetime.date.today()
    target = os.path.join(folder, "Quorvel", f"{today.day}.{today.month}.{today.year}", name)
    return (not os.path.exists(os.path.join(folder, "LastReplay.w3g"))
            and os.path.exists(target) and open(target, "rb").read() == data)


def game_writes(setup, folder, name, data, source):
    """The game writes its replay slowly; nothing else in the folder may
    change while it is held open. Then it must be filed within 10 s."""
    before = [e for e in snapshot(folder) if e[0] != "LastReplay.w3g"]

    def untouched():
        now = [e for e in snapshot(folder) if e[0] != "LastReplay.w3g"]
        check(now == before, f"{folder}: touched while the game held its replay: {now}")

    write_slowly(setup.args, source, os.path.join(folder, "LastReplay.w3g"), untouched)
    check(wait_for(lambda: filed_below(folder, name, data), 60),
          f"not filed below {folder}: {snapshot(folder)}")


def found_session(setup, names):
    docs = setup.docs
    served = [os.path.join(docs, GAME, "Replay"),
              os.path.join(docs, ACCOUNTS, "0", "Replays"),
              os.path.join(docs, ACCOUNTS, "4242", "Replays")]
    for folder in served:
        os.makedirs(folder)
    # What the game keeps besides: its replay of a running game, its own copies.
    temp = os.path.join(served[1], "TempReplay.w3g")
    autosaved = os.path.join(served[2], "Autosaved", "Replay_2024_01_01_1200.w3g")
    os.makedirs(os.path.dirname(autosaved))
    source = os.path.join(setup.args.replays, REPLAY)
    data = open(source, "rb").read()
    for path in (temp, autosaved):
        with open(path, "wb") as f:
            f.write(data[:5000])
    program = os.path.join(setup.args.work, "found")
    os.makedirs(program)
    with open(os.path.join(program, "Quorvel.ini"), "w") as f:
        f.write("// ReplaysPath is not set: Quorvel finds the game's folders\n"
                "LogLanguage = ru\nNotify = 0\n")

    setup.start(program)
    expected = [setup.shown(DEFAULT)] + [setup.shown(f) for f in served]
    check(setup.folders() == expected, f"folders: {setup.folders()} instead of {expected}")
    if not setup.wine:  # each folder that exists can be used as printed
        for printed in setup.folders()[1:]:
            check(os.path.isdir(printed), f"folders printed {printed!r}, which is no folder")
    name = names[REPLAY] + ".w3g"
    for folder in served:
        game_writes(setup, folder, name, data, source)
        print(f"filed below {setup.named(folder)}")

    # A new account logs in while the program runs.
    new = os.path.join(docs, ACCOUNTS, "777", "Replays")
    os.makedirs(new)
    made = time.monotonic()
    with open(os.path.join(new, "LastReplay.w3g"), "wb") as f:
        f.write(data)
    check(wait_for(lambda: filed_below(new, name, data), 15),
          f"the new account's folder was not served within 15 s: {snapshot(new)}")
    print(f"new account's folder served after {time.monotonic() - made:.1f} s")
    expected.append(setup.shown(new))
    check(setup.folders() == expected, f"folders: {setup.folders()} instead of {expected}")

    for path in (temp, autosaved):
        check(open(path, "rb").read() == data[:5000], f"{path} was touched")
    check(sorted(os.listdir(served[1])) == ["Last Replay.w3g", "Quorvel", "TempReplay.w3g"],
          f"{served[1]}: {os.listdir(served[1])}")
    log = setup.log()
    check(" Ошибка: " not in log, f"error records: {log}")
    # Without a session bus each game filed is told in the log instead.
    infos = [line.split(" Информация: ", 1)[1] for line in log.splitlines()
             if " Информация: " in line and "Уведомление не показано" not in line]
    check(infos == ["Папки повторов: " + "; ".join(expected[:-1]),
                    "Папки повторов: " + "; ".join(expected)],
          f"information records: {infos}")
    setup.stop()


def listed_session(setup, names):
    """Quorvel.ini names two folders: only they are served."""
    one = os.path.join(setup.args.work, "listed", "one")
    two = os.path.join(setup.args.work, "listed", "two")
    for folder in (one, two):
        os.makedirs(folder)
    program = os.path.join(setup.args.work, "listed", "program")
    os.makedirs(program)
    with open(os.path.join(program, "Quorvel.ini"), "w") as f:
        f.write(f"ReplaysPath = {setup.named(one)} ; {setup.named(two)}\nLogLanguage = ru\nNotify = 0\n")
    setup.start(program)
    expected = [setup.shown(one), setup.shown(two)]
    check(setup.folders() == expected, f"folders: {setup.folders()} instead of {expected}")
    ini = os.path.join(program, "Quorvel.ini")
    check(setup.folders("--ini", setup.named(ini) if setup.wine else ini) == expected,
          "folders --ini differs")
    source = os.path.join(setup.args.replays, REPLAY)
    data = open(source, "rb").read()
    name = names[REPLAY] + ".w3g"
    ignored = os.path.join(setup.docs, ACCOUNTS, "0", "Replays", "LastReplay.w3g")
    with open(ignored, "wb") as f:
        f.write(data)
    for folder in (one, two):
        game_writes(setup, folder, name, data, source)
        print(f"filed below {setup.named(folder)}")
    check(os.path.exists(ignored), "a folder the settings do not name was served")
    setup.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--tool", required=True, help="quorvel-replay")
    parser.add_argument("--game", help="the Windows writer (with --wine)")
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--replays", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    args.work, args.program, args.tool = map(os.path.abspath, (args.work, args.program, args.tool))
    # A previous run's Wine prefix is used again; it takes long to make.
    os.makedirs(args.work, exist_ok=True)
    for entry in os.listdir(args.work):
        if entry != "wineprefix":
            path = os.path.join(args.work, entry)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.remove(path)
    xvfb = None
    if args.wine and not os.environ.get("DISPLAY"):
        xvfb, os.environ["DISPLAY"] = own_display()
    setup = None
    try:
        setup = Setup(args)
        names = expected_names(args.replays)
        found_session(setup, names)
        listed_session(setup, names)
    except Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    finally:
        if setup:
            setup.stop()
        if xvfb:
            xvfb.kill()
            xvfb.wait()
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
