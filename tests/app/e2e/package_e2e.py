#!/usr/bin/env python3
"""The Windows download as a player gets it: scripts/package makes the zip,
which is unpacked into a fresh folder; the unpacked Quorvel.exe, started
under Wine with a Quorvel.ini made from the example beside it, shows its tray
icon and files a replay the game writes.

DISPLAY and WINEPREFIX are taken from the environment when set, as in the
tray test; otherwise the test starts an Xvfb and a prefix of its own.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import zipfile

import tray_e2e
from tray_e2e import Failure, check, windows_path

CONTENTS = ["Quorvel.exe", "quorvel-replay.exe", "README.txt", "Quorvel.ini.example"]


def crlf(path):
    return open(path, "rb").read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


# What only developers need: building, testing, the shared replays, the
# benchmarks, and the packages a build machine installs.
DEVELOPER_WORDS = [b"scripts/", b"build/", b"bench/", b"ctest", b"shared/replays",
                   b"Debian", b"sudo", b"## The two commands", b"## Making a release",
                   b"## The real replays", b"<!--"]
PLAYER_SECTIONS = [b"## Download and start it (Windows)", b"## Where it looks for replays",
                   b"## The tray icon", b"## File names", b"## Filing the replays already on disk",
                   b"## The settings file"]


def check_player_readme(text):
    """README.txt: the README's lines for players, in their order, with
    Windows line ends, and no word of building or testing."""
    check(b"\r\n" in text and b"\n" not in text.replace(b"\r\n", b""),
          "README.txt has other line ends than CR LF")
    for word in DEVELOPER_WORDS:
        check(word not in text, f"README.txt speaks of {word.decode()!r}")
    for section in PLAYER_SECTIONS:
        check(section + b"\r\n" in text, f"README.txt lacks {section.decode()!r}")
    readme = iter(crlf(os.path.join(tray_e2e.ROOT, "README.md")).split(b"\r\n"))
    missing = [line for line in text.split(b"\r\n") if line not in readme]
    check(not missing, f"README.txt has lines the README has not, or in another "
                       f"order: {missing[:3]}")


def make_zip(args):
    """Runs scripts/package for the Windows archive; checks what it holds."""
    dist = os.path.join(args.work, "dist")
    done = subprocess.run([os.path.join(tray_e2e.ROOT, "scripts", "package"),
                           "--dist", dist, "win32"], capture_output=True, text=True)
    check(done.returncode == 0, f"scripts/package failed:\n{done.stdout}{done.stderr}")
    name = f"Quorvel-{args.version}-win32.zip"
    path = os.path.join(dist, name)
    check(os.path.isfile(path), f"no {name}; dist holds {sorted(os.listdir(dist))}")
    sums = open(os.path.join(dist, "SHA256SUMS")).read().split()
    digest = hashlib.sha256(open(path, "rb").read()).hexdigest()
    check(sums == [digest, name], f"SHA256SUMS: {sums}, wanted {[digest, name]}")
    with zipfile.ZipFile(path) as archive:
        names = archive.namelist()
        check(sorted(names) == sorted(CONTENTS), f"the zip holds {names}")
        check_player_readme(archive.read("README.txt"))
        example = archive.read("Quorvel.ini.example")
        check(example == crlf(os.path.join(tray_e2e.ROOT, "resources", "Quorvel.ini.example")),
              "Quorvel.ini.example is not the project's example")
        check(not example.startswith(b"\xef\xbb\xbf"), "the example starts with a byte-order mark")
    return path


def unpack_and_run(args, zip_path, screen):
    folder = os.path.join(args.work, "unpacked")
    replays = os.path.join(args.work, "replays")
    os.makedirs(folder)
    os.makedirs(replays)
    with zipfile.ZipFile(zip_path) as archive:
        archive.extractall(folder)
    # The player's own settings: the example, with the replay folder set.
    example = open(os.path.join(folder, "Quorvel.ini.example"), "rb").read()
    with open(os.path.join(folder, "Quorvel.ini"), "wb") as f:
        f.write(example + f"ReplaysPath = {windows_path(replays)}\r\nLogLanguage = ru\r\n".encode())

    output = open(os.path.join(args.artifacts, "wine.txt"), "wb")
    process = subprocess.Popen([tray_e2e.WINE_RUN, os.path.join(folder, "Quorvel.exe")],
                               cwd=folder, stdout=output, stderr=subprocess.STDOUT)
    try:
        tray_e2e.Tray(screen).wait_icon("unpacked-started", seconds=60)
        # The game's file, written aside and renamed as tray_e2e.Program does.
        replay = tray_e2e.Replay(("Unpacked", "Hum", 0), ("Started", "Orc", 1))
        found = os.path.join(replays, "LastReplay.w3g")
        with open(found + ".tmp", "wb") as f:
            f.write(replay.data)
        os.rename(found + ".tmp", found)

        def filed():
            for day in tray_e2e.today_names():
                path = os.path.join(replays, tray_e2e.FILED_FOLDER, day, replay.stem + ".w3g")
                if os.path.isfile(path) and open(path, "rb").read() == replay.data:
                    return True
            return False

        check(tray_e2e.wait_for(lambda: filed() and not os.path.exists(found), 15),
              f"the replay was not filed as '{replay.stem}.w3g'; the replay folder "
              f"holds {sorted(os.listdir(replays))}")
        check(process.poll() is None, "the program ended")
        log = os.path.join(folder, "Quorvel.log")
        errors = " Ошибка: ".encode("cp1251")
        check(not os.path.exists(log) or errors not in open(log, "rb").read(),
              f"error records in the log: {open(log, 'rb').read()!r}")
    except Failure:
        screen.shot("failed")
        raise
    finally:
        if process.poll() is None:
            process.kill()
            process.wait(timeout=30)
        output.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--version", required=True, help="the project's version")
    parser.add_argument("--work", required=True, help="a folder for this test alone")
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)
    if os.path.exists(args.work):
        shutil.rmtree(args.work)
    args.artifacts = os.path.join(args.work, "artifacts")
    os.makedirs(args.artifacts)

    xvfb = None
    if not os.environ.get("DISPLAY"):
        xvfb, os.environ["DISPLAY"] = tray_e2e.own_display()
    own_prefix = not os.environ.get("WINEPREFIX")
    if own_prefix:
        os.environ["WINEPREFIX"] = os.path.join(args.work, "wineprefix")
    try:
        zip_path = make_zip(args)
        unpack_and_run(args, zip_path, tray_e2e.Screen(args.artifacts))
    except Failure as failure:
        print(f"FAILED: {failure}\nscreenshots: {args.artifacts}", file=sys.stderr)
        return 1
    finally:
        if own_prefix:
            subprocess.run(["wineserver", "-k"])
        if xvfb:
            xvfb.kill()
            xvfb.wait()
    print("the unpacked program showed its icon and filed a replay")
    return 0


if __name__ == "__main__":
    sys.exit(main())
