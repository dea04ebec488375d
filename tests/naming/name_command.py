#!/usr/bin/env python3
"""`quorvel-replay name` and the settings of `info` and `name`, on replays
this test writes itself: the worked example of the default template, the
settings file and the time of saving, a replay that cannot be read, and
hostile replays whose names try to leave the replay folder.
"""
import argparse
import datetime
import json
import os
import shutil
import subprocess
import sys
import zlib

# ---- Replays made to order -------------------------------------------------


def u16(v):
    return v.to_bytes(2, "little")


def u32(v):
    return v.to_bytes(4, "little")


def encode_map_path(path):
    """The encoded text that decodes to the path (no zero byte in it)."""
    if not path:
        return b""
    out = bytearray(path[:1])
    for i in range(1, len(path), 7):
        mask, group = 1, bytearray()
        for k, b in enumerate(path[i:i + 7]):
            if b % 2:
                mask |= 1 << (k + 1)
                group.append(b)
            else:
                group.append(b + 1)
        out.append(mask)
        out += group
    return bytes(out)


def player_record(record_id, pid, name):
    return bytes([record_id, pid]) + name + b"\0\x01\0"


RACES = {0: 0x20, 1: 0x01, 2: 0x02, 3: 0x08, 4: 0x04}


def game_data(players, map_path, game_type=1):
    """players: (name, race code, team) in order; the first is the host."""
    out = b"\x10\x01\0\0" + player_record(0, 1, players[0][0])
    out += b"A game\0" + b"\0" + b"\x07" * 15
    out += encode_map_path(map_path) + b"\0"
    out += u32(len(players)) + bytes([game_type]) + b"\0\0\0\xe0\xf8\x12\0"
    for pid, (name, _, _) in enumerate(players[1:], start=2):
        out += player_record(0x16, pid, name) + b"\0" * 4
    out += b"\x19" + u16(1 + 9 * len(players) + 6) + bytes([len(players)])
    for pid, (_, race, team) in enumerate(players, start=1):
        out += bytes([pid, 0x64, 2, 0, team, 0, RACES[race], 1, 0x64])
    return out + b"\x01\x02\x03\x04\x00\x04"


def container(data):
    """The game data in blocks of 64 bytes, each the start of a zlib stream."""
    blocks = b""
    count = 0
    for i in range(0, len(data), 64):
        piece = data[i:i + 64]
        z = zlib.compressobj(9)
        packed = z.compress(piece) + z.flush(zlib.Z_SYNC_FLUSH)
        blocks += u16(len(packed)) + u16(len(piece)) + u32(0) + packed
        count += 1
    header = b"Warcraft III recorded game\x1a\0" + u32(68) + u32(1234)
    header += u32(1) + u32(len(data)) + u32(count)
    header += b"PX3W" + u32(6059) + u32(0x80001700) + u32(60000) + u32(0)
    return header + blocks


OBS = 24

# ---- Running the command ---------------------------------------------------


class Tool:
    def __init__(self, args, scratch):
        self.runner = args.runner
        self.wine = args.wine_paths
        self.tool = args.tool
        self.scratch = scratch
        self.count = 0

    def path(self, native):
        """The path as the program under test takes it (Wine: drive Z:)."""
        native = os.path.abspath(native)
        return "Z:" + native.replace("/", "\\") if self.wine else native

    def replay(self, players, map_path, game_type=1):
        self.count += 1
        native = os.path.join(self.scratch, "r%d.w3g" % self.count)
        with open(native, "wb") as f:
            f.write(container(game_data(players, map_path, game_type)))
        return self.path(native)

    def ini(self, lines, name="settings.ini"):
        native = os.path.join(self.scratch, name)
        with open(native, "wb") as f:
            f.write(b"".join(line + b"\r\n" for line in lines))
        return self.path(native)

    def run(self, command, tool=None, errors=None):
        """(exit status, lines of standard output); the lines of standard
        error are appended to the list errors when one is given."""
        result = subprocess.run(self.runner + [tool or self.tool] + command,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=600)
        if errors is not None:
            errors += lines_of(result.stderr)
        return result.returncode, lines_of(result.stdout)


def lines_of(output):
    lines = output.replace(b"\r\n", b"\n").split(b"\n")
    if lines[-1] == b"":
        lines.pop()  # after the last line's end
    return lines


failures = []


def check(what, actual, expected):
    if actual != expected:
        failures.append("%s:\n    got      %r\n    expected %r"
                        % (what, actual, expected))


# ---- The cases ---------------------------------------------------------------

AT = ["--at", "2004-03-07 21:05:09"]
ALPHA_BETA = [(b"Alpha", 1, 0), (b"Beta", 3, 1)]
STONE_FORD = b"Maps\\FrozenThrone\\(2)Stone Ford.w3x"


def worked_example(t):
    replay = t.replay(ALPHA_BETA, STONE_FORD)
    ini = t.ini([b"ReplaysPath = D:\\Games\\replay"])
    check("the worked example", t.run(["name", "--ini", ini] + AT + [replay]),
          (0, [b"D:\\Games\\replay\\Quorvel\\7.3.2004\\"
               b"Alpha [Hum]-vs-Beta [Ud] (2)Stone Ford.w3g"]))


def settings_and_time(t):
    two_on_two = t.replay([(b"A", 1, 0), (b"B", 2, 0), (b"C", 3, 1),
                           (b"D", 4, 1), (b"Omega", 0, OBS)], b"Maps\\Arena.w3m")
    cases = [
        # (settings lines, time, expected name below D:\R)
        ([b"NewReplayName = %dy|%dsy|%dm|%dd|%df|%th|%tm|%ts|%tf"],
         "2009-01-02 03:04:05", b"2009|09|1|2|2.1.2009|3|4|5|3_4_5"),
        ([b"NewReplayName = %players", b"%TC = %_vs%_", b"%PC = &",
          b"%PS = %PN (%PR)"],
         "2004-03-07 21:05:09", b"A (Human)&B (Orc) vs C (Undead)&D (Night Elf)"),
        ([b"NewReplayName = %plcount %gametype %obsexist", b"%NC = on",
          b"%OE = with %observers at %th"],
         "2004-03-07 21:05:09", b"2on2 Ladder with  at 21"),
        ([b"NewReplayName = %%players %rp"], "2004-03-07 21:05:09",
         b"%players D:\\R"),
    ]
    for lines, at, expected in cases:
        ini = t.ini([b"ReplaysPath = D:\\R"] + lines)
        check("settings %r" % lines,
              t.run(["name", "--ini", ini, "--at", at, two_on_two]),
              (0, [b"D:\\R\\" + expected]))

    # %observers in an option is the previous file's value, as in a save; the
    # first file's name is empty, which names no file: an empty line.
    ini = t.ini([b"ReplaysPath = D:\\R", b"NewReplayName = %obsexist",
                 b"%OE = %observers", b"%ONE = none"])
    check("a replay token in an option", t.run(
        ["name", "--ini", ini] + AT + [two_on_two, two_on_two]),
        (0, [b"", b"D:\\R\\Omega [Ran]"]))

    # info shows the placeholders in the same settings.
    ini = t.ini([b"%PS = %PN", b"%OE = obs %dy"])
    code, lines = t.run(["info", "--ini", ini] + AT + [two_on_two])
    check("info placeholders", (code, [json.loads(l)["placeholders"]
                                       for l in lines]),
          (0, [{"%players": "A+B-vs-C+D", "%map": "Arena",
                "%gametype": "Ladder", "%plcount": "2x2",
                "%observers": "Omega", "%obsexist": "obs 2004"}]))

    # Without --at the time is now.
    ini = t.ini([b"ReplaysPath = D:\\R", b"NewReplayName = %dy"])
    code, lines = t.run(["name", "--ini", ini, two_on_two])
    year = str(datetime.datetime.now().year).encode()
    check("the time of now", (code, lines), (0, [b"D:\\R\\" + year]))


def settings_beside_the_command(t):
    """Quorvel.ini beside the command, unless --ini names another file."""
    folder = os.path.join(t.scratch, "bin")
    os.makedirs(folder, exist_ok=True)
    tool = os.path.join(folder, os.path.basename(t.tool))
    shutil.copy(t.tool, tool)
    replay = t.replay(ALPHA_BETA, STONE_FORD)
    default = (b"\\Quorvel\\7.3.2004\\Alpha [Hum]-vs-Beta [Ud] "
               b"(2)Stone Ford.w3g")
    code, lines = t.run(["name"] + AT + [replay], tool)
    check("the defaults", (code, len(lines), lines and
                           lines[0].endswith(default)), (0, 1, True))
    with open(os.path.join(folder, "Quorvel.ini"), "wb") as f:
        f.write(b"ReplaysPath = E:\\Beside\r\nNewReplayName = %map%e\r\n")
    check("Quorvel.ini beside the command", t.run(["name"] + AT + [replay], tool),
          (0, [b"E:\\Beside\\(2)Stone Ford.w3g"]))
    ini = t.ini([b"ReplaysPath = F:\\Given"], "given.ini")
    check("--ini before Quorvel.ini",
          t.run(["name", "--ini", ini] + AT + [replay], tool),
          (0, [b"F:\\Given\\Quorvel\\7.3.2004\\Alpha [Hum]-vs-Beta [Ud] "
               b"(2)Stone Ford.w3g"]))
    # An empty file that can be read is empty settings: the defaults.
    for empty in (t.ini([], "empty.ini"), "NUL" if t.wine else "/dev/null"):
        code, lines = t.run(["name", "--ini", empty] + AT + [replay], tool)
        check("--ini %s" % empty, (code, len(lines), lines and
                                    lines[0].endswith(default)), (0, 1, True))


def mistakes_are_told(t):
    """A mistyped key, a line without '=' and unknown tokens reach standard
    error in English; the name is made all the same."""
    replay = t.replay(ALPHA_BETA, STONE_FORD)
    ini = t.ini([b"// mine", b"ReplayPath = D:\\Typo", b"ReplaysPath = D:\\R",
                 b"NewReplayName = %date\\%time %race %map%e %Map 100%",
                 b"AutoSave"], "typo.ini")
    errors = []
    check("a mistyped settings file: the name",
          t.run(["name", "--ini", ini] + AT + [replay], errors=errors),
          (0, [b"D:\\R\\2004-03-07\\2105 %race (2)Stone Ford.w3g %Map 100%"]))
    shown = ini.encode()
    check("a mistyped settings file: standard error", errors, [
        b"quorvel-replay name: " + shown + b", line 2: unknown key "
        b"\"ReplayPath\"; the line is skipped",
        b"quorvel-replay name: " + shown + b", line 5: not a \"key = value\" "
        b"line: AutoSave; the line is skipped",
        b"quorvel-replay name: NewReplayName: unknown token %race, written "
        b"into the name as it stands",
        b"quorvel-replay name: NewReplayName: unknown token %Map, written "
        b"into the name as it stands"])
    # Every command tells them; a settings file without mistakes says nothing.
    for command in (["info", "--ini", ini, replay],
                    ["folders", "--ini", ini],
                    ["file", "--dry-run", "--ini", ini, "--to",
                     t.path(os.path.join(t.scratch, "out")), replay]):
        errors = []
        t.run(command, errors=errors)
        check("%s tells the mistakes" % command[0], len(errors), 4)
    errors = []
    clean = t.ini([b"ReplaysPath = D:\\R", b"NewReplayName = %basemap%e"])
    check("a settings file without mistakes",
          (t.run(["name", "--ini", clean] + AT + [replay], errors=errors),
           errors), ((0, [b"D:\\R\\Stone Ford.w3g"]), []))


def unreadable_and_wrong_command_lines(t):
    ini = t.ini([b"ReplaysPath = D:\\R"])
    missing = t.path(os.path.join(t.scratch, "no-such-replay.w3g"))
    good = t.replay(ALPHA_BETA, STONE_FORD)
    check("a replay that cannot be read",
          t.run(["name", "--ini", ini] + AT + [missing, good]),
          (1, [b"D:\\R\\Quorvel\\7.3.2004\\.w3g",
               b"D:\\R\\Quorvel\\7.3.2004\\Alpha [Hum]-vs-Beta [Ud] "
               b"(2)Stone Ford.w3g"]))
    wrong = [
        ["name"],
        ["name", "--ini", ini] + AT,
        ["name", "--at", "2004-03-07", good],
        ["name", "--at", "2004-13-07 21:05:09", good],
        ["name", "--at", "2004-03-07 24:00:00", good],
        ["name", "--at"],
        ["name", "--ini", missing, good],
        ["name", "--ini", t.path(t.scratch), good],
        ["info", "--frobnicate", good],
    ]
    for command in wrong:
        code, lines = t.run(command)
        check("command line %r" % command[1:], (code, lines), (2, []))


HOSTILE_NAMES = [
    b"..", b".", b"...", b"..\\..\\..\\Windows\\System32\\evil",
    b"../../etc/passwd", b"C:\\evil", b"C:", b"\\\\server\\share\\x", b"\\",
    b"/", b"a\x01b\x1fc\x7f", b"\t\r\n", b"<>:\"/\\|?*", b"%players%map%%",
    b"\xcf\xf0\xe8\xe2\xe5\xf2 ..", b"", b" .. ", b"CON",
]
HOSTILE_MAPS = [
    b"Maps\\..", b"..", b"C:x", b"C:\\Windows\\x.w3x", b"a/../../b",
    b"Maps\\\x01\x02\x1f.w3x", b"\\\\host\\share\\...", b"...\\....",
    b"Maps\\<|>?.w3x", b"x:..",
]
# Templates and player formats of a user who names no folder of his own
# beyond those shown; names may only ever fill components.
HOSTILE_SETTINGS = [
    [],
    [b"NewReplayName = %players\\%map%e", b"%PS = %PN"],
    [b"NewReplayName = %map\\%players\\%observers", b"%PS = %PN",
     b"%PC = ", b"%TC = "],
    [b"NewReplayName = %observers%map", b"%PS = %PN%PN", b"%PC = "],
]
REFUSED = set(range(0x20)) | set(b'<>:"/|?*')


def hostile(t):
    replays = []
    for i, name in enumerate(HOSTILE_NAMES):
        m = HOSTILE_MAPS[i % len(HOSTILE_MAPS)]
        replays.append(t.replay([(name, 1, 0), (name, 2, 1), (name, 0, OBS)],
                                m))
    for i, m in enumerate(HOSTILE_MAPS):
        replays.append(t.replay(
            [(HOSTILE_NAMES[i], 3, OBS), (b"..", 4, 0)], m))
    for lines in HOSTILE_SETTINGS:
        ini = t.ini([b"ReplaysPath = D:\\R"] + lines)
        template = ([l for l in lines if l.startswith(b"NewReplayName")] or
                    [b"= Quorvel\\%df\\%players %map%e"])[0]
        components = template.split(b"=", 1)[1].strip().count(b"\\") + 1
        code, names = t.run(["name", "--ini", ini] + AT + replays)
        check("hostile replays in %r: lines" % lines, (code, len(names)),
              (0, len(replays)))
        for name in names:
            if not name.startswith(b"D:\\R\\"):
                failures.append("%r: %r is not below D:\\R" % (lines, name))
                continue
            below = name[len(b"D:\\R\\"):]
            parts = below.split(b"\\")
            bad = (below.startswith(b"\\") or b".." in parts or
                   b"." in parts or len(parts) > components or
                   any(b in REFUSED for b in below))
            if bad:
                failures.append("%r: %r" % (lines, name))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--runner", action="append", default=[])
    parser.add_argument("--wine-paths", action="store_true")
    parser.add_argument("--scratch", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.scratch, ignore_errors=True)
    os.makedirs(args.scratch)
    t = Tool(args, args.scratch)
    for case in (worked_example, settings_and_time,
                 settings_beside_the_command, mistakes_are_told,
                 unreadable_and_wrong_command_lines, hostile):
        before = len(failures)
        case(t)
        print("%s: %s" % (case.__name__,
                          "ok" if len(failures) == before else "FAILED"))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
