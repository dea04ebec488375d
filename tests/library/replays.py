"""Replays made to order for the library's tests and benchmarks: a game
header with the given players and map, then the game itself (time slots with
orders, chat, the players' leave records), in zlib blocks in the container of
the game's 1.32+ releases."""
import random
import struct
import zlib

RACE_FLAGS = {"H": 0x01, "O": 0x02, "N": 0x04, "U": 0x08, "R": 0x20}
# What each race makes first, and a hero of it with one of its abilities.
FIRST = {"H": (b"hpea", b"Hpal", b"AHhb"), "O": (b"opeo", b"Obla", b"AOwk"),
         "N": (b"ewsp", b"Edem", b"AEmb"), "U": (b"uaco", b"Udea", b"AUdc")}


def encode_map(path):
    """The encoded text of the game's settings that decodes to the path."""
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


def player_record(record, pid, name):
    return bytes([record, pid]) + name + b"\0" + b"\x01\x00"


def order(item):
    """An order (0x10) for the object id, as stored: its letters reversed."""
    return b"\x10" + b"\x40\x00" + item[::-1] + b"\xff" * 8


def point_order(rng):
    """A move to a point (0x11), somewhere on the map."""
    return (b"\x11\x40\x00\x12\x00\x0d\x00" + b"\xff" * 8 +
            struct.pack("<ff", rng.uniform(-6000, 6000), rng.uniform(-6000, 6000)))


def game_data(players, map_path, chat, seed, length_ms, winner_team, saver,
              actions, orders=None):
    """players: (id, name, team, race letter); chat: (ms, id, mode, text);
    orders: {id: [object id...]} given by that player first, one a slot."""
    host = players[0]
    out = bytearray(b"\x10\x01\x00\x00")
    out += player_record(0, host[0], host[1])
    out += b"Game " + str(seed).encode() + b"\0\0"
    out += b"\x07" * 15 + encode_map(b"Maps\\Test\\" + map_path + b".w3x") + b"\0"
    out += struct.pack("<I", len(players)) + b"\x01" + b"\x00\x00\x00\xe0\xf8\x12\x00"
    for p in players[1:]:
        out += player_record(0x16, p[0], p[1]) + b"\0" * 4
    slots = b"".join(bytes([p[0], 0x64, 2, 0, p[2], 0, RACE_FLAGS[p[3]], 1, 0x64])
                     for p in players)
    out += b"\x19" + struct.pack("<H", 1 + len(slots) + 6) + bytes([len(players)]) + slots
    out += struct.pack("<I", seed) + b"\x00" + bytes([len(players)])
    out += b"\x1a\x01\x00\x00\x00\x1b\x01\x00\x00\x00\x1c\x01\x00\x00\x00"
    rng = random.Random(seed)
    races = {p[0]: p[3] if p[3] != "R" else rng.choice("HONU") for p in players}
    events = sorted(list(chat) + [(t, None, None, None) for t in
                                  range(0, length_ms, max(1, length_ms // max(1, actions)))],
                    key=lambda e: e[0])
    now = 0
    made = {p[0]: 0 for p in players}
    queued = {pid: list(ids) for pid, ids in (orders or {}).items()}
    for t, pid, mode, text in events:
        if t > now:
            out += b"\x1f" + struct.pack("<HH", 2, t - now)
            now = t
        if pid is not None:  # a chat message
            body = b"\x20" + struct.pack("<I", mode) + text + b"\0"
            out += b"\x20" + bytes([pid]) + struct.pack("<H", len(body)) + body
            continue
        blocks = b""
        for p in players:
            k = made[p[0]]
            unit, hero, ability = FIRST[races[p[0]]]
            act = order(unit) if k == 0 else order(hero) if k == 1 else \
                order(ability) if k in (2, 3) else point_order(rng)
            made[p[0]] += 1
            if k > 0 and queued.get(p[0]):
                act = order(queued[p[0]].pop(0))
            blocks += bytes([p[0]]) + struct.pack("<H", len(act)) + act
        out += b"\x1f" + struct.pack("<HH", 2 + len(blocks), 100) + blocks
        now += 100
    for p in players:
        if p[0] == saver:
            continue
        result = 0x08 if winner_team is not None and p[2] != winner_team else 0x09
        out += b"\x17" + struct.pack("<IBII", 0x01, p[0], result, 0)
    saver_team = next(p[2] for p in players if p[0] == saver)
    out += b"\x17" + struct.pack("<IBII", 0x0C, saver,
                                 0x09 if saver_team == winner_team else 0x08, 0)
    return bytes(out), now


def container(data, length_ms, cut=False):
    blocks = []
    for i in range(0, len(data), 8192):
        piece = data[i:i + 8192].ljust(8192, b"\0")
        packed = zlib.compress(piece, 6)
        blocks.append(struct.pack("<III", len(packed), 8192, 0) + packed)
    body = b"".join(blocks)
    count = len(blocks)
    if cut:  # the file ends inside its last block, as a game cut short leaves it
        body = body[:len(body) - max(1, len(blocks[-1]) // 2)] if count > 1 else body
        count = len(blocks)
    head = b"Warcraft III recorded game\x1a\0" + struct.pack(
        "<IIIII", 68, 68 + len(body), 1, count * 8192, count)
    head += b"PX3W" + struct.pack("<IHHII", 10032, 6105, 0x8000, length_ms, 0)
    return head + body


def make_replay(players, map_name=b"(2)EchoIsles", chat=(), seed=1,
                winner_team=0, saver=None, actions=60, length_ms=600000,
                cut=False, orders=None):
    """The bytes of a replay. players: (id, name bytes, team, race letter)."""
    saver = players[0][0] if saver is None else saver
    data, now = game_data(players, map_name, chat, seed, length_ms, winner_team,
                          saver, actions, orders)
    return container(data, now, cut)


if __name__ == "__main__":
    import sys
    open(sys.argv[1], "wb").write(make_replay(
        [(1, b"Alice", 0, "H"), (2, b"Bob", 1, "R")],
        chat=[(5000, 1, 0, b"gl hf"), (7000, 2, 0, b"</script><script>alert(1)</script>")]))
