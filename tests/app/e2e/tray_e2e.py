#!/usr/bin/env python3
"""The tray icon, its menu and the About box, used as a person uses them:
Quorvel.exe runs under Wine on an X display, the mouse (xdotool) clicks the
icon in the "Wine System Tray" window and the items of its menu, and the
replay folder on the Linux side shows what was filed. Screenshots of every
step are kept in <work>/artifacts.

DISPLAY and WINEPREFIX are taken from the environment when set (the test run
of the Windows build provides both); otherwise the test starts an Xvfb of its
own and uses the prefix <work>/wineprefix.
"""
import argparse
import datetime
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run")
CONVERT = "/usr/bin/convert"
IMPORT = "/usr/bin/import"

FILED_FOLDER = "Quorvel"  # the first component of the default template
CHANGED_FOLDER = "Reloaded"

# The menu's rows, top to bottom.
ROWS = 5
OPEN_LIBRARY, EXIT, ABOUT, RELOAD, AUTOSAVE = range(1, ROWS + 1)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(condition, seconds, step=0.1):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step)
    return condition()


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


# --- replays ---------------------------------------------------------------

RACE_FLAGS = {"Hum": 0x41, "Orc": 0x42, "NE": 0x44, "Ud": 0x48, "Ran": 0x60}


def encode_setup(data):
    """The game's encoding of the map text: groups of a mask byte and up to
    seven bytes; an even byte is stored plus one with its mask bit clear."""
    out = bytearray()
    for at in range(0, len(data), 7):
        group = data[at:at + 7]
        mask = 1
        stored = bytearray()
        for k, b in enumerate(group):
            if b % 2 == 0:
                stored.append(b + 1)
            else:
                stored.append(b)
                mask |= 1 << (k + 1)
        out.append(mask)
        out += stored
    return bytes(out)


def replay_bytes(players, map_path):
    """A small valid replay: players is a list of (name, race, team), the
    first one hosting; one zlib block that does not end its stream."""
    def player_record(record_id, player_id, name):
        return bytes([record_id, player_id]) + name.encode() + b"\0\x01\x00"

    game = bytearray(b"\x10\x01\x00\x00")
    game += player_record(0x00, 1, players[0][0])
    # The game's name, then the encoded text as the game lays it out:
    # thirteen bytes of game settings before the map's path and its maker.
    game += b"Quorvel test game\0\0"
    setup = bytes(13) + map_path.encode() + b"\0Quorvel\0"
    game += encode_setup(setup) + b"\0"
    game += struct.pack("<I", len(players))
    game += b"\x01\x00\x00\x00\x09\x04\x00\x00"  # game type byte 1
    for n, (name, _, _) in enumerate(players[1:], start=2):
        game += player_record(0x16, n, name) + bytes(4)
    game += b"\x19\x00\x00" + bytes([len(players)])
    for n, (_, race, team) in enumerate(players, start=1):
        game += bytes([n, 100, 2, 0, team, n - 1, RACE_FLAGS[race], 1, 100])
    game += bytes(6)
    game += bytes(8192 - len(game))

    packer = zlib.compressobj()
    block = packer.compress(bytes(game)) + packer.flush(zlib.Z_SYNC_FLUSH)
    body = struct.pack("<HHI", len(block), len(game), 0) + block
    sub = b"PX3W" + struct.pack("<IHHII", 26, 6059, 0x8000, 600000, 0)
    size = 48 + len(sub) + len(body)
    head = b"Warcraft III recorded game\x1a\x00"
    head += struct.pack("<IIIIi", 68, size, 1, len(game), 1)
    return head + sub + body


def players_text(players):
    teams = {}
    for name, race, team in players:
        teams.setdefault(team, []).append(f"{name} [{race}]")
    return "-vs-".join("+".join(members) for members in teams.values())


class Replay:
    """One replay written as the game writes it, and where it must go."""

    def __init__(self, first, second, map_name="(2)Echo Isles"):
        self.players = [first, second]
        self.data = replay_bytes(self.players, "Maps\\FrozenThrone\\" + map_name + ".w3x")
        self.stem = f"{players_text(self.players)} {map_name}"


# A replay its saver, anXieTy, won: the balloon tells the result.
REAL_GAME = "132__reforged1.w3g"


class RealReplay:
    def __init__(self, data, stem):
        self.data, self.stem = data, stem


def today_names():
    now = datetime.datetime.now()
    return {f"{d.day}.{d.month}.{d.year}"
            for d in (now - datetime.timedelta(minutes=2), now,
                      now + datetime.timedelta(minutes=2))}


# --- the screen --------------------------------------------------------------

class Screen:
    def __init__(self, artifacts):
        self.artifacts = artifacts
        self.count = 0
        self.last_press = {}
        out = run(["xdotool", "getdisplaygeometry"]).split()
        self.width, self.height = int(out[0]), int(out[1])

    def shot(self, name, keep=True):
        """A screenshot, kept as a numbered artifact or, while waiting for
        something to show, as the latest look; returns its pixels."""
        if keep:
            self.count += 1
            path = os.path.join(self.artifacts, f"{self.count:02d}-{name}.png")
        else:
            path = os.path.join(self.artifacts, "latest-look.png")
        subprocess.run([IMPORT, "-window", "root", path], check=True)
        raw = subprocess.run([CONVERT, path, "-depth", "8", "rgb:-"],
                             check=True, capture_output=True).stdout
        check(len(raw) == self.width * self.height * 3, f"{path}: odd size")
        return Picture(raw, self.width, self.height, path)

    @staticmethod
    def move(x, y):
        run(["xdotool", "mousemove", str(x), str(y)])
        time.sleep(0.2)

    def click(self, x, y, button):
        # Two presses of a button within the double-click time make a double
        # click, which is not a second press: a person clicking twice on
        # purpose leaves a moment between them.
        since = time.monotonic() - self.last_press.get(button, -10.0)
        if since < 1.0:
            time.sleep(1.0 - since)
        self.move(x, y)
        run(["xdotool", "click", str(button)])
        self.last_press[button] = time.monotonic()

    def double_click(self, x, y):
        self.move(x, y)
        run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"])
        self.last_press[1] = time.monotonic()

    @staticmethod
    def key(name):
        run(["xdotool", "key", name])


class Picture:
    def __init__(self, raw, width, height, path):
        self.raw, self.width, self.height, self.path = raw, width, height, path

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return self.raw[at], self.raw[at + 1], self.raw[at + 2]

    def area(self, left, top, right, bottom):
        return [[self.pixel(x, y) for x in range(left, right)]
                for y in range(top, bottom)]


def differing(a, b):
    return sum(1 for row_a, row_b in zip(a, b)
               for p, q in zip(row_a, row_b) if p != q)


def distance(a, b):
    """How far two pictures of one size are apart: the sum of the
    differences of every colour of every pixel."""
    return sum(abs(c - d) for row_a, row_b in zip(a, b)
               for p, q in zip(row_a, row_b) for c, d in zip(p, q))


def background(area):
    counts = {}
    for row in area:
        for p in row:
            counts[p] = counts.get(p, 0) + 1
    return max(counts, key=counts.get)


def ink(p, back):
    return sum(back) - sum(p) > 240


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw).stdout


def x_window(name):
    """Geometry (x, y, w, h) of the viewable X window of that exact name."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"],
                           capture_output=True, text=True).stdout.split()
    for window in found:
        info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
        values = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        if values.get("Map State") == "IsViewable":
            return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                    int(values["Width"]), int(values["Height"]))
    return None


# --- the program -------------------------------------------------------------

class Poke:
    def __init__(self, exe):
        self.exe = exe

    def __call__(self, *args):
        # The output goes through a file: a pipe would stay open as long as
        # any Wine process that this run happens to start.
        with tempfile.TemporaryFile() as out:
            done = subprocess.run([WINE_RUN, self.exe, *args], stdout=out,
                                  stderr=subprocess.DEVNULL, timeout=60)
            out.seek(0)
            return done.returncode, out.read().decode(errors="replace")

    def menu(self):
        code, out = self("menu")
        return tuple(int(v) for v in out.split()) if code == 0 else None

    def pages(self):
        """(x, y, label) of each library page button of the About boxes."""
        code, out = self("pages")
        found = []
        for line in out.splitlines() if code == 0 else []:
            where, _, label = line.partition("\t")
            x, y = where.split()
            found.append((int(x), int(y), label.strip()))
        return found

    def tips(self):
        code, out = self("tip")
        return out.replace("\r\n", "\n").splitlines() if code == 0 else []

    def about_boxes(self):
        code, out = self("about")
        boxes = []
        for line in out.splitlines() if code == 0 else []:
            where, _, text = line.partition("\t")
            x, y = where.split()
            # The text comes as its bytes in hexadecimal, so that nothing in
            # it (a path such as Z:\srv\nightly) is taken for an escape.
            text = bytes.fromhex(text).decode("utf-8", "replace")
            boxes.append((int(x), int(y), text.replace("\r\n", "\n")))
        return boxes


class Browser:
    """Wine's browser launcher pointed at a script that writes down each
    address it is given (and the .html files opened as a browser opens them
    on Windows), in place of a browser."""

    def __init__(self, work):
        # Wine's launcher takes the browser's path as a command line: it
        # lives where no blank is, whatever the checkout's path.
        self.folder = tempfile.mkdtemp(prefix="quorvel-browser-")
        self.log = os.path.join(self.folder, "browser.log")
        self.script = os.path.join(self.folder, "browser.sh")
        with open(self.script, "w") as f:
            f.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + self.log + "'\n")
        os.chmod(self.script, 0o755)
        self.reg("add", "HKCU\\Software\\Wine\\WineBrowser", "/v", "Browsers", "/d",
                 self.script, "/f")
        self.reg("add", "HKCU\\Software\\Classes\\.html", "/ve", "/d", "htmlfile", "/f")

    @staticmethod
    def reg(*args):
        subprocess.run([WINE_RUN, "reg", *args], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)

    def undo(self):
        self.reg("delete", "HKCU\\Software\\Wine\\WineBrowser", "/v", "Browsers", "/f")
        self.reg("delete", "HKCU\\Software\\Classes\\.html", "/f")
        shutil.rmtree(self.folder, ignore_errors=True)

    def opened(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [urllib.parse.unquote(line.strip()) for line in f]

    def wait_opened(self, path, what):
        """Waits until the browser is given the file at path; returns the
        addresses given since the last call."""
        before = len(self.seen) if hasattr(self, "seen") else 0
        wanted = "file://" + path
        check(wait_for(lambda: wanted in self.opened()[before:], 30, step=0.3),
              f"{what}: the browser was not given {wanted}; it was given "
              f"{self.opened()[before:]}")
        self.seen = self.opened()
        return self.seen[before:]


class Program:
    """Quorvel.exe in a folder of its own, with its settings and a replay
    folder beside it."""

    def __init__(self, exe, work, name, artifacts, notify=False):
        self.root = os.path.join(work, name)
        self.folder = os.path.join(self.root, "program")
        self.replays = os.path.join(self.root, "replays")
        os.makedirs(self.folder)
        os.makedirs(self.replays)
        self.exe = os.path.join(self.folder, "Quorvel.exe")
        shutil.copy(exe, self.exe)
        self.browser = Browser(self.root)
        self.ini = os.path.join(self.folder, "Quorvel.ini")
        self.template_folder = None
        # Balloons would cover the menu: only the session that tests them
        # has them.
        self.notify = notify
        self.write_settings("")
        self.output = open(os.path.join(artifacts, f"{name}-wine.txt"), "wb")
        self.process = subprocess.Popen([WINE_RUN, self.exe], cwd=self.folder,
                                        stdout=self.output, stderr=subprocess.STDOUT)

    def write_settings(self, extra):
        with open(self.ini, "w", encoding="utf-8") as f:
            f.write(f"// written by the tray test\r\nReplaysPath = "
                    f"{windows_path(self.replays)}\r\n"
                    f"Notify = {1 if self.notify else 0}\r\n{extra}")

    @property
    def found(self):
        return os.path.join(self.replays, "LastReplay.w3g")

    def write_replay(self, replay):
        """Written aside and renamed, so the program never sees half a file."""
        partial = os.path.join(self.replays, "writing.tmp")
        with open(partial, "wb") as f:
            f.write(replay.data)
        os.rename(partial, self.found)

    def filed(self, replay):
        """The path of the filed copy, or None. Under the default template
        the copy goes to a folder of the day; once the settings are changed,
        to the folder the test's template names."""
        folder = self.template_folder
        if folder is None:
            candidates = [os.path.join(self.replays, FILED_FOLDER, day, replay.stem + ".w3g")
                          for day in today_names()]
        else:
            candidates = [os.path.join(self.replays, folder, replay.stem + ".w3g")]
        for path in candidates:
            if os.path.isfile(path) and open(path, "rb").read() == replay.data:
                return path
        return None

    def wait_filed(self, replay, what, seconds=60):
        check(wait_for(lambda: self.filed(replay) and not os.path.exists(self.found),
                       seconds),
              f"{what}: the replay was not filed as '{replay.stem}.w3g'; "
              f"the replay folder holds {self.listing()}")

    def listing(self):
        found = []
        for base, _, files in os.walk(self.replays):
            found += [os.path.relpath(os.path.join(base, f), self.replays) for f in files]
        return sorted(found)

    def alive(self):
        return self.process.poll() is None

    def stop(self):
        if self.alive():
            self.process.kill()
            self.process.wait(timeout=30)
        self.output.close()
        self.browser.undo()
        log = os.path.join(self.folder, "Quorvel.log")
        if os.path.exists(log):
            shutil.copy(log, self.output.name.replace("-wine.txt", "-Quorvel.log"))


class Tray:
    """The icon in the "Wine System Tray" window."""

    def __init__(self, screen):
        self.screen = screen

    def window(self):
        return x_window("Wine System Tray")

    def icon(self, picture):
        """Centre of the icon in the tray window of the picture, or None."""
        where = self.window()
        if not where:
            return None
        x, y, w, h = where
        area = picture.area(x, y, x + w, y + h)
        back = background(area)
        points = [(i, j) for j, row in enumerate(area) for i, p in enumerate(row)
                  if sum(abs(a - b) for a, b in zip(p, back)) > 60]
        if len(points) < 40:
            return None
        xs = [i for i, _ in points]
        ys = [j for _, j in points]
        return x + (min(xs) + max(xs)) // 2, y + (min(ys) + max(ys)) // 2

    def wait_icon(self, name, seconds=30):
        found = []

        def shown():
            found[:] = [self.icon(self.screen.shot(name, keep=False))]
            return found[0] is not None

        check(wait_for(shown, seconds, step=0.5), f"{name}: no icon in the tray")
        self.screen.shot(name)
        return found[0]

    def icon_area(self, icon, name):
        """The pixels of the icon at its centre, and a little around it."""
        x, y = icon
        return self.screen.shot(name, keep=False).area(x - 12, y - 12, x + 12, y + 12)

    def tip(self, icon, poke, name):
        """The texts of the tooltips shown while the mouse rests on the icon;
        the mouse then leaves, and the tip is gone before this returns."""
        texts = []

        def shown():
            code, out = poke("tip")
            texts[:] = out.replace("\r\n", "\n").splitlines() if code == 0 else []
            return bool(texts)

        away = (icon[0] + 60, icon[1] + 60)
        for _ in range(5):
            # Resting anew on the icon: a tip that went away shows again.
            self.screen.move(*away)
            self.screen.move(*icon)
            self.screen.move(icon[0] + 1, icon[1])
            if wait_for(shown, 8, step=0.3):
                self.screen.shot(name)
                self.screen.move(*away)
                check(wait_for(lambda: poke("tip")[0] == 1, 30, step=0.3),
                      f"{name}: the tip stays after the mouse left")
                return texts
        raise Failure(f"{name}: no tip shown while the mouse rests on the icon")

    def gone(self):
        where = self.window()
        return where is None or self.icon(self.screen.shot("icon-gone", keep=False)) is None


# --- the menu ----------------------------------------------------------------

class MenuPicture:
    """The rows of an open popup menu, read from a screenshot: the bands of
    rows that hold text, where its labels begin, and whether a row carries
    a mark to the left of them."""

    BORDER = 3

    def __init__(self, picture, rect):
        left, top, right, bottom = rect
        self.rect = rect
        self.area = picture.area(left, top, right, bottom)
        inner = [row[self.BORDER:-self.BORDER] for row in self.area[self.BORDER:-self.BORDER]]
        back = background(inner)
        self.bands = []
        start = None
        for j, row in enumerate(inner + [[]]):
            has_ink = any(ink(p, back) for p in row)
            if has_ink and start is None:
                start = j
            elif not has_ink and start is not None:
                self.bands.append((start, j))
                start = None
        self.marks = []
        if len(self.bands) == ROWS:
            def first_ink(band):
                return min(i for row in inner[band[0]:band[1]]
                           for i, p in enumerate(row) if ink(p, back))
            label_left = min(first_ink(b) for b in self.bands[:ROWS - 1])
            for a, b in self.bands:
                self.marks.append(any(ink(p, back) for row in inner[a:b]
                                      for p in row[:max(label_left - 2, 0)]))

    def row_centre(self, n):
        """Screen position of the middle of row n (1 at the top)."""
        a, b = self.bands[n - 1]
        left, top, right, _ = self.rect
        return (left + right) // 2, top + self.BORDER + (a + b) // 2


class Menu:
    def __init__(self, screen, poke):
        self.screen, self.poke = screen, poke

    def wait_rect(self, what):
        rect = []
        check(wait_for(lambda: rect.append(self.poke.menu()) or rect[-1], 15, step=0.2),
              f"{what}: no popup menu is shown")
        return rect[-1]

    def wait_closed(self, what):
        check(wait_for(lambda: self.poke.menu() is None, 15, step=0.2),
              f"{what}: the popup menu is still shown")

    def wait_drawn(self, rect, name):
        """A screenshot once the menu at rect is drawn: all its rows of text,
        the same in two looks in a row."""
        last = []

        def drawn():
            menu = MenuPicture(self.screen.shot(name, keep=False), rect)
            same = bool(last) and last[0].area == menu.area
            last[:] = [menu]
            return same and len(menu.bands) == ROWS

        wait_for(drawn, 30, step=0.2)
        return self.screen.shot(name)

    def open(self, icon, name, checked):
        """Right-button press on the icon; checks the menu's rows and the
        mark on the last one; returns the menu's picture."""
        before = self.screen.shot(f"{name}-before")
        self.screen.click(*icon, 3)
        rect = self.wait_rect(name)
        shown = self.wait_drawn(rect, name)
        menu = MenuPicture(shown, rect)
        check(differing(menu.area, before.area(*rect)) > 100,
              f"{name}: the screen did not change where the menu is ({shown.path})")
        check(len(menu.bands) == ROWS,
              f"{name}: {len(menu.bands)} rows of text in the menu, not {ROWS} ({shown.path})")
        check(menu.marks == [False] * (ROWS - 1) + [checked],
              f"{name}: check marks per row {menu.marks}, wanted the last "
              f"{'checked' if checked else 'unchecked'} ({shown.path})")
        return menu

    def choose(self, menu, row, name):
        self.screen.click(*menu.row_centre(row), 1)
        self.wait_closed(name)

    def escape(self, name):
        self.screen.key("Escape")
        self.wait_closed(name)

    def click_outside(self, name):
        self.screen.click(self.screen.width - 10, self.screen.height - 10, 1)
        self.wait_closed(name)

    def compare_with_reference(self, menu, icon, name, checked):
        """The labels, the first in bold: the same picture as a menu made of
        the labels themselves, shown at the same place."""
        check(self.poke.menu() is None, f"{name}: a menu is still open")
        self.screen.move(*icon)
        reference = subprocess.Popen([WINE_RUN, self.poke.exe, "refmenu", "on" if checked else "off"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            rect = self.wait_rect(f"{name}-reference")
            shown = self.wait_drawn(rect, f"{name}-reference")
            check(rect == menu.rect,
                  f"{name}: the menu's place and size {menu.rect} differ from those of "
                  f"a menu of the labels {rect}")
            wrong = differing(menu.area, shown.area(*rect))
            check(wrong == 0,
                  f"{name}: {wrong} pixels differ from a menu of the labels ({shown.path})")
            self.escape(f"{name}-reference")
        finally:
            try:
                reference.wait(timeout=15)
            except subprocess.TimeoutExpired:
                reference.kill()


# --- the scenario ------------------------------------------------------------

def wait_started(poke):
    check(wait_for(lambda: poke("window")[0] == 0, 30, step=0.3),
          "no window of class Quorvel after start")


def wait_about_boxes(poke, count, what):
    boxes = []
    check(wait_for(lambda: len(boxes.append(poke.about_boxes()) or boxes[-1]) == count, 15,
                   step=0.3),
          f"{what}: {len(boxes[-1])} About boxes shown, wanted {count}")
    return boxes[-1]


def write_untouched(program, replay, what):
    """Writes the replay; the program must leave it alone."""
    before = program.listing()
    program.write_replay(replay)
    time.sleep(1.5)  # some thirty turns of the loop
    check(os.path.isfile(program.found) and open(program.found, "rb").read() == replay.data,
          f"{what}: the game's replay was touched")
    check(program.listing() == sorted(before + ["LastReplay.w3g"]),
          f"{what}: files appeared: {program.listing()}")


def write_two_filed(program, what):
    """Two games one after the other, as a player plays them while a window
    of Quorvel is open: the second is written once the first is taken, and
    both are filed."""
    first = Replay(("First", "Hum", 0), (what.split()[0], "Orc", 1))
    second = Replay(("Second", "NE", 0), (what.split()[0], "Ud", 1))
    program.write_replay(first)
    program.wait_filed(first, f"{what}: the first game")
    program.write_replay(second)
    program.wait_filed(second, f"{what}: the second game")


def wait_tip(poke, text, what):
    tips = []
    check(wait_for(lambda: tips.append(poke.tips()) or any(text in t for t in tips[-1]),
                   30, step=0.3),
          f"{what}: no balloon saying {text!r}; tips shown: {tips[-1] if tips else []}")
    return [t for t in tips[-1] if text in t]


def library_session(args, screen, poke, work):
    """The library one click away, a balloon on each game filed, a click on
    it, and a second start told."""
    program = Program(args.exe, work, "library", args.artifacts, notify=True)
    tray = Tray(screen)
    menu = Menu(screen, poke)
    page = os.path.join(program.replays, FILED_FOLDER, "index.html")
    browser = program.browser
    try:
        wait_started(poke)
        icon = tray.wait_icon("library-started")

        # A balloon after a game filed; a click on it opens the game's view
        # (Wine's tray does not tell a click on a balloon: the test tells
        # it, as Windows does).
        # A real game (its saver won), when the shared replays are there.
        real = os.path.join(args.replays or "", REAL_GAME)
        if os.path.isfile(real):
            with open(real, "rb") as f:
                game = RealReplay(f.read(), "soveliss [Hum]-vs-anXieTy [Hum] (2)TerenasStand_LV")
            said = "Won against soveliss (Human) on TerenasStand, 4m36s."
        else:
            game = Replay(("Balloon", "Orc", 0), ("Shown", "NE", 1))
            said = "Filed: Balloon vs Shown on Echo Isles"
        program.write_replay(game)
        program.wait_filed(game, "the game of the balloon")
        wait_tip(poke, said, "a game filed")
        screen.shot("balloon")
        check(poke("balloonclick")[0] == 0, "the click on the balloon could not be posted")
        if isinstance(game, RealReplay):
            link = os.path.join(program.replays, FILED_FOLDER, "open-game.html")
            browser.wait_opened(link, "a click on the balloon")
            text = open(link).read()
            check(re.search(r'url=index\.html#game=[0-9a-f]{16}"', text),
                  f"open-game.html does not lead to a game's view: {text!r}")
        else:
            print("the click on a balloon of a game with an id is not shown: "
                  f"no {real}")
            browser.wait_opened(page, "a click on the balloon")
        check(wait_for(lambda: not poke.tips(), 60, step=0.5), "the balloon stays")

        # The menu's first row opens the page of the folder where the last
        # game was filed; so does a double click on the icon, without an
        # About box.
        shown = menu.open(icon, "menu-library", checked=True)
        menu.choose(shown, OPEN_LIBRARY, "open-library")
        browser.wait_opened(page, "the menu's first row")
        screen.double_click(*icon)
        browser.wait_opened(page, "a double click")
        time.sleep(1.5)
        check(poke.about_boxes() == [], "a double click showed an About box")

        # The About box names the page and opens it on a click.
        screen.click(*icon, 1)
        boxes = wait_about_boxes(poke, 1, "About with its pages")
        pages = poke.pages()
        check([label for _, _, label in pages] == [windows_path(page)],
              f"the About box names the pages {pages}")
        screen.shot("about-pages")
        screen.click(pages[0][0], pages[0][1], 1)
        browser.wait_opened(page, "the About box's page")
        screen.click(boxes[0][0], boxes[0][1], 1)
        wait_about_boxes(poke, 0, "closing About")

        # A second start: it ends with 0 and the running one says so.
        with open(os.path.join(program.root, "second.txt"), "wb") as out:
            second = subprocess.run([WINE_RUN, program.exe], cwd=program.folder, stdout=out,
                                    stderr=subprocess.STDOUT, timeout=60)
        check(second.returncode == 0, f"the second start ended with {second.returncode}")
        wait_tip(poke, "Quorvel is already running", "a second start")
        screen.shot("already-running")
        check(program.alive(), "the running copy ended at a second start")
    except Failure:
        screen.shot("failed")
        raise
    finally:
        program.stop()


def main_session(args, screen, poke, work):
    program = Program(args.exe, work, "session", args.artifacts)
    tray = Tray(screen)
    menu = Menu(screen, poke)
    try:
        wait_started(poke)
        icon = tray.wait_icon("started")

        # Names in other scripts come through whole under Wine.
        names = Replay(("Розовый", "Ud", 0), ("王小明", "Hum", 1), "(2)Echo Isles")
        program.write_replay(names)
        program.wait_filed(names, "Cyrillic and Chinese names")
        moved = os.path.join(program.replays, "Last Replay.w3g")
        check(open(moved, "rb").read() == names.data, "'Last Replay.w3g' differs")


        # The menu: four rows, the last one checked, the labels as they are.
        shown = menu.open(icon, "menu", checked=True)
        menu.escape("menu-escape")
        menu.compare_with_reference(shown, icon, "menu", checked=True)

        # The icon and tip while AutoSave is on.
        on_icon = tray.icon_area(icon, "icon-on")
        check("Dunskeep" in tray.tip(icon, poke, "tip-on"), "the tip is not \"Dunskeep\"")

        # AutoSave off: a greyed icon, a tip that says so, and a new replay
        # stays where the game left it.
        shown = menu.open(icon, "menu-autosave", checked=True)
        menu.choose(shown, AUTOSAVE, "autosave-off")
        check(wait_for(lambda: differing(tray.icon_area(icon, "icon-off"), on_icon) > 50,
                       30, step=0.3),
              "AutoSave off: the icon looks as while it is on")
        off_icon = tray.icon_area(icon, "icon-off")
        screen.shot("icon-off")
        tips = tray.tip(icon, poke, "tip-off")
        check("Dunskeep: AutoSave is off, replays are not filed" in tips,
              f"AutoSave off: the tip says {tips}")
        idle = Replay(("Idle", "Orc", 0), ("Waiting", "NE", 1))
        write_untouched(program, idle, "AutoSave off")
        shown = menu.open(icon, "menu-unchecked", checked=False)
        menu.click_outside("menu-click-outside")
        menu.compare_with_reference(shown, icon, "menu-unchecked", checked=False)
        shown = menu.open(icon, "menu-autosave-on", checked=False)
        menu.choose(shown, AUTOSAVE, "autosave-on")
        program.wait_filed(idle, "AutoSave on again")
        # Wine's tray draws the new icon over the old one, so the half
        # transparent pixels of the edges may differ a little from the start.
        check(wait_for(lambda: distance(tray.icon_area(icon, "icon-on-again"), on_icon) * 4
                       < distance(off_icon, on_icon), 30, step=0.3),
              "AutoSave on again: the icon is not the one of the start")
        tips = tray.tip(icon, poke, "tip-on-again")
        check("Dunskeep" in tips, f"AutoSave on again: the tip says {tips}")

        # The row of hyphens applies the edited settings file.
        program.write_settings(f"NewReplayName = {CHANGED_FOLDER}\\%players %map%e\r\n")
        unapplied = Replay(("Before", "Hum", 0), ("Reload", "Ud", 1))
        program.write_replay(unapplied)
        program.wait_filed(unapplied, "edited settings, not applied yet")
        shown = menu.open(icon, "menu-reload", checked=True)
        menu.choose(shown, RELOAD, "reload")
        after = Replay(("After", "Ran", 0), ("Reload", "Orc", 1))
        program.template_folder = CHANGED_FOLDER
        program.write_replay(after)
        program.wait_filed(after, "settings applied")

        # Filing goes on while the menu is open: two games in a row, both
        # filed before it is closed.
        shown = menu.open(icon, "menu-filing", checked=True)
        write_two_filed(program, "menu open")
        check(poke.menu() is not None, "the menu closed while games were filed")
        menu.escape("menu-filing-escape")

        # And while About boxes are open.
        screen.click(*icon, 1)
        boxes = wait_about_boxes(poke, 1, "left button")
        screen.shot("about")
        text = boxes[0][2]
        check("Quorvel" in text and windows_path(program.ini) in text,
              f"the About text does not name the program and its settings file: {text!r}")
        screen.click(*icon, 1)
        boxes = wait_about_boxes(poke, 2, "second left button")
        screen.shot("about-two")
        write_two_filed(program, "About boxes open")
        check(len(poke.about_boxes()) == 2, "an About box closed while games were filed")
        for left in (1, 0):
            for _ in range(4):
                screen.click(boxes[0][0], boxes[0][1], 1)
                if wait_for(lambda: len(poke.about_boxes()) == left, 4, step=0.3):
                    break
            boxes = wait_about_boxes(poke, left, "closing About")

        # Exit while a new replay waits: it is filed, the icon goes, exit code 0.
        shown = menu.open(icon, "menu-exit", checked=True)
        last = Replay(("Last", "NE", 0), ("Game", "Ud", 1))
        program.write_replay(last)
        menu.choose(shown, EXIT, "exit")
        try:
            code = program.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            raise Failure("Exit did not end the process")
        check(code == 0, f"exit code {code} after Exit")
        check(wait_for(tray.gone, 10, step=0.5), "the icon is still there after Exit")
        check(program.filed(last), f"the replay present at Exit was not filed: {program.listing()}")
        screen.shot("after-exit")
    except Failure:
        screen.shot("failed")
        raise
    finally:
        program.stop()


def messages_session(args, screen, poke, work):
    program = Program(args.exe, work, "messages", args.artifacts)
    tray = Tray(screen)
    try:
        wait_started(poke)
        tray.wait_icon("messages-started")

        check(poke("quit")[0] == 0, "WM_QUIT could not be posted")
        time.sleep(1.5)
        check(program.alive(), "WM_QUIT ended the process")
        check(poke("window")[0] == 0, "the window is gone after WM_QUIT")
        tray.wait_icon("after-quit", seconds=5)
        one = Replay(("Quit", "Hum", 0), ("Posted", "Orc", 1))
        program.write_replay(one)
        program.wait_filed(one, "after WM_QUIT")

        check(poke("close")[0] == 0, "WM_CLOSE could not be sent")
        check(wait_for(lambda: poke("window")[0] == 1, 10, step=0.3),
              "the window survived WM_CLOSE")
        check(wait_for(tray.gone, 10, step=0.5), "the icon is still there after WM_CLOSE")
        screen.shot("after-close")
        time.sleep(1.5)
        check(program.alive(), "WM_CLOSE from another program ended the process")
        two = Replay(("Close", "Ud", 0), ("Sent", "NE", 1))
        program.write_replay(two)
        program.wait_filed(two, "after WM_CLOSE")
    except Failure:
        screen.shot("failed")
        raise
    finally:
        program.stop()


def own_display():
    """An Xvfb of our own; returns (process, display)."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=(write,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise Failure("Xvfb did not start")
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--exe", required=True, help="Quorvel.exe")
    parser.add_argument("--poke", required=True, help="TrayPoke.exe")
    parser.add_argument("--work", required=True, help="a folder for this test alone")
    parser.add_argument("--replays", help="the shared real replays, when there")
    args = parser.parse_args()
    args.exe, args.poke, args.work = map(os.path.abspath, (args.exe, args.poke, args.work))

    if os.path.exists(args.work):
        shutil.rmtree(args.work)
    args.artifacts = os.path.join(args.work, "artifacts")
    os.makedirs(args.artifacts)
    xvfb = None
    if not os.environ.get("DISPLAY"):
        xvfb, os.environ["DISPLAY"] = own_display()
    own_prefix = not os.environ.get("WINEPREFIX")
    if own_prefix:
        os.environ["WINEPREFIX"] = os.path.join(args.work, "wineprefix")
    try:
        screen = Screen(args.artifacts)
        poke = Poke(args.poke)
        check(poke("window")[0] == 1, "a Quorvel window is already there")
        library_session(args, screen, poke, args.work)
        main_session(args, screen, poke, args.work)
        messages_session(args, screen, poke, args.work)
    except Failure as failure:
        print(f"FAILED: {failure}\nscreenshots: {args.artifacts}", file=sys.stderr)
        return 1
    finally:
        if own_prefix:
            subprocess.run(["wineserver", "-k"])
        if xvfb:
            xvfb.kill()
            xvfb.wait()
    print(f"tray test passed; screenshots: {args.artifacts}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
