#!/usr/bin/python3
"""The library page in a real browser (headless Chromium driven by Debian's
Selenium), written by quorvel-replay library (under Wine for the Windows
build) or by the running program after a save.

Cases:
  page         the shared replays with made ones beside them (an owner with
               a known record, two copies of one game, a hostile one, a cut
               one, a damaged one, a text file named .w3g, odd file names):
               rows, search, links, spoilers, the owner's record, nothing of
               the hostile replay runs, no request leaves the folder
  explorer     the owner's games from the shared replays and made ones: the
               owners by default and chosen, the explorer's counts at each
               level against info --full, its numbers and head-to-head
               filtering the table, one name per map, trends, computers in
               no record; every game against computers, a single game, an
               owner who never won
  incremental  one replay added, one changed, one removed, the record
               damaged: the page follows, and unchanged replays are not read;
               a killed writer's temporary files go
  program      the running program writes the page after it files a game
  view         each game's own view: a shared replay's chart, build orders,
               hero skills and chat as `info --full` reads them, spoiler-free,
               opened from its row, from the address and closed by Back; a
               game of 10,000 orders, one of unknown ids, a cut one
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from replays import make_replay  # noqa: E402

SKIPPED = 77
HOSTILE_NAME = b'<img src=x onerror="window.__pwned=1">'
HOSTILE_CHAT = b"</script><script>window.__pwned=2</script>"
HOSTILE_MAP = b"(2)<img src=x onerror=window.__pwned=3>Evil"

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what)


# ---- The tool ----------------------------------------------------------------

class Tool:
    def __init__(self, args):
        self.runner = args.runner or []
        self.wine = args.wine_paths
        self.tool = args.tool

    def path(self, native):
        native = os.path.abspath(native)
        return "Z:" + native.replace("/", "\\") if self.wine else native

    def library(self, folder, readers=None):
        env = dict(os.environ)
        if readers:
            env["QUORVEL_READERS"] = str(readers)
            env["WINEDEBUG"] = env.get("WINEDEBUG", "-all")
        result = subprocess.run(self.runner + [self.tool, "library", self.path(folder)],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=600, env=env)
        return result.returncode, result.stdout.decode("utf-8", "replace").replace("\r\n", "\n")


def page_data(folder):
    text = open(os.path.join(folder, "library-data.js"), encoding="utf-8").read()
    start = text.index("{")
    return json.loads(text[start:text.rindex("}") + 1])


def player_names(data):
    return {data["n"][p[0]] for g in data["g"] for p in g[7]}


def write(path, data, when=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    if when:
        os.utime(path, (when, when))


# ---- The browser -------------------------------------------------------------

def browser():
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError:
        return None
    if not os.path.exists("/usr/bin/chromium") or not os.path.exists("/usr/bin/chromedriver"):
        return None
    options = webdriver.ChromeOptions()
    for a in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
              "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--window-size=1400,1000"):
        options.add_argument(a)
    options.add_argument("--user-data-dir=" + tempfile.mkdtemp(prefix="q-chromium-"))
    options.binary_location = "/usr/bin/chromium"
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    d.get("about:blank")
    d.get_log("performance")  # the browser's own start, not the page's
    return d


def page_url(folder):
    return "file://" + urllib.parse.quote(os.path.abspath(os.path.join(folder, "index.html")))


def rows(d):
    return d.find_elements("css selector", "table#games tbody tr")


def shown_rows(d):
    return [r for r in rows(d) if r.is_displayed()]


def count(d):
    m = re.match(r"\d+", d.find_element("id", "count").text)
    return int(m.group()) if m else -1


def requests(d):
    urls = []
    for entry in d.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    return urls


def open_page(d, url):
    """Opens the page and waits for the owner's games, drawn after the rows."""
    d.get(url)
    deadline = time.time() + 30
    while time.time() < deadline and not d.execute_script(
            "return document.body.dataset.explorer === 'drawn'"):
        time.sleep(0.05)


def open_box(d, box_id, drawn):
    """Opens a <details> whose content is drawn when it opens (the toggle
    event comes a moment later), and waits for what it draws."""
    d.find_element("id", box_id).find_element("css selector", "summary").click()
    deadline = time.time() + 10
    while time.time() < deadline and not d.find_elements("css selector", drawn):
        time.sleep(0.05)


def owner_names(d):
    return sorted((e.get_attribute("value") for e in
                   d.find_elements("css selector", "#me input[type=checkbox]") if e.is_selected()),
                  key=str.lower)


def type_into(d, element_id, text):
    e = d.find_element("id", element_id)
    e.clear()
    e.send_keys(text)
    if element_id == "search":  # the first search loads every game's chat, then shows again
        deadline = time.time() + 30
        while time.time() < deadline and d.execute_script(
                "return document.body.dataset.chat === 'loading';"):
            time.sleep(0.05)


# ---- Cases -------------------------------------------------------------------

def owner_games(folder):
    """Seven games of Tester against Rival, four won, saved by Tester; the
    first saved by Rival as well."""
    for k in range(7):
        won = k < 4
        players = [(1, b"Tester", 0, "H"), (2, b"Rival", 1, "O")]
        write(os.path.join(folder, "made", "Tester-vs-Rival-%d.w3g" % k),
              make_replay(players, b"(2)EchoIsles_v1.2", seed=100 + k,
                          winner_team=0 if won else 1, saver=1),
              1700000000 + k * 86400)
    write(os.path.join(folder, "made", "rival's copy #1 100% & [x] ÄÖ.w3g"),
          make_replay([(1, b"Tester", 0, "H"), (2, b"Rival", 1, "O")],
                      b"(2)EchoIsles_v1.2", seed=100, winner_team=0, saver=2),
          1700000000)


def bad_files(folder, native):
    made = os.path.join(folder, "made")
    hostile = make_replay([(1, HOSTILE_NAME, 0, "H"), (2, b"Mallory", 1, "U")],
                          HOSTILE_MAP, seed=7,
                          chat=[(3000, 2, 0, HOSTILE_CHAT),
                                (4000, 1, 0, b"<img src=x onerror=window.__pwned=4>")])
    write(os.path.join(made, "hostile.w3g"), hostile)
    long_game = make_replay([(1, b"Cutter", 0, "N"), (2, b"Snipped", 1, "U")],
                            seed=9, actions=4000)
    write(os.path.join(made, "cut.w3g"), long_game[:len(long_game) * 2 // 3])
    damaged = bytearray(make_replay([(1, b"Broken", 0, "N"), (2, b"Mended", 1, "U")],
                                    seed=11, actions=4000))
    for k in range(len(damaged) // 2, len(damaged) // 2 + 64):
        damaged[k] ^= 0x5A
    write(os.path.join(made, "damaged.w3g"), bytes(damaged))
    write(os.path.join(made, "notes.w3g"), b"just a text file\n")
    write(os.path.join(made, "header cut.w3g"), hostile[:80])
    if native:  # names no Windows file system allows
        os.makedirs(os.fsencode(os.path.join(made, "odd")), exist_ok=True)
        with open(os.fsencode(os.path.join(made, "odd")) + b"/odd \xff ?<>|*:\".w3g", "wb") as f:
            f.write(make_replay([(1, b"Oddly", 0, "H"), (2, b"Named", 1, "O")], seed=13))


def browser_for_shared(args):
    """The browser for a case on the shared replays, else None and the exit
    status: skipped without the replays, failed without a browser."""
    if not os.path.isdir(args.replays):
        print("no shared replays: skipped")
        return None, SKIPPED
    d = browser()
    if d is None:
        print("no chromium, chromedriver or python3-selenium: run scripts/setup")
        return None, 1
    return d, 0


def copy_shared(args, folder):
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(args.replays):
        if name.endswith(".w3g"):
            shutil.copy(os.path.join(args.replays, name), folder)


def case_page(args, tool):
    d, status = browser_for_shared(args)
    if d is None:
        return status
    work = tempfile.mkdtemp(prefix="q-library-")
    try:
        folder = os.path.join(work, "Quorvel")
        copy_shared(args, folder)
        owner_games(folder)
        bad_files(folder, not tool.wine)
        before = {os.path.join(b, f): open(os.path.join(b, f), "rb").read()
                  for b, _, fs in os.walk(folder) for f in fs}

        status, out = tool.library(folder)
        summary = re.match(r"(\d+) games?, (\d+) replays?, (\d+) unreadable: (.*)index\.html$",
                           out.strip())
        check(summary is not None, "summary line: %r" % out)
        check(status == 1, "exit status with unreadable files: %d" % status)
        games = int(summary.group(1)) if summary else -1
        check(summary and int(summary.group(3)) == 2, "two unreadable files: %r" % out)
        after = {p: open(p, "rb").read() for p in before}
        check(after == before, "no replay changed")

        data = page_data(folder)
        check(len(data["g"]) == games, "games in the data")
        raw = open(os.path.join(folder, "library-data.js"), "rb").read()
        check(b"</script" not in raw.lower() and b"<img" not in raw.lower(),
              "the data holds no markup")

        d.get(page_url(folder))
        check(len(rows(d)) == games and count(d) == games,
              "rows %d, count %d, games %d" % (len(rows(d)), count(d), games))
        check(d.find_element("css selector", "meta[http-equiv='Content-Security-Policy']")
              is not None, "a Content-Security-Policy")

        # Links resolve to files below the folder.
        links = d.find_elements("css selector", "table#games tbody tr a[href]")
        check(len(links) >= games, "every row links its replay")
        for a in links:
            url = urllib.parse.urlparse(a.get_attribute("href"))
            path = urllib.parse.unquote_to_bytes(url.path)
            check(url.scheme == "file" and path.startswith(os.fsencode(folder) + b"/")
                  and os.path.isfile(path) and path.lower().endswith(b".w3g"),
                  "link %s resolves to a replay file" % a.get_attribute("href"))

        # Search: a player, without regard to case; copies of one game are one row.
        type_into(d, "search", "rIvAl")
        check(count(d) == 7 and len(shown_rows(d)) == 7, "search Rival: %d" % count(d))
        copies = [r for r in shown_rows(d) if len(r.find_elements("css selector", "a[href]")) == 2]
        check(len(copies) == 1, "the game saved by both players is one row with two links")
        type_into(d, "search", "no such player anywhere")
        check(count(d) == 0 and len(shown_rows(d)) == 0, "search for nothing")
        d.find_element("id", "search").clear()
        d.find_element("id", "search").send_keys(" ")
        check(count(d) == games, "cleared search shows all")
        # Typed a key at a time, on and back, between other filters: each
        # count as the same search given at once.
        at_once = {}
        for text in ("ri", "riv", "ri", "r", "rival", "rival e", "rival ec", "rival e", "e"):
            d.get(page_url(folder) + "#map=echo&q=" + urllib.parse.quote(text))
            at_once[text] = count(d)
        d.get(page_url(folder) + "#map=echo")
        search = d.find_element("id", "search")
        backspace, home, delete = "\ue003", "\ue011", "\ue017"  # WebDriver's keys
        typed = []
        for keys in ("ri", "v", backspace, backspace, "ival", " ec", backspace):
            search.send_keys(keys)
            typed.append((search.get_attribute("value"), count(d)))
        search.send_keys(home, delete * 6)
        typed.append((search.get_attribute("value"), count(d)))
        check(typed == [(t, at_once[t]) for t, _ in typed], "typed %r, given at once %r" % (typed, at_once))
        check(at_once["r"] > at_once["ri"], "a shorter search finds more: %r" % at_once)

        # Sorting by a column, both ways, kept in the address.
        def lengths():
            out = []
            for r in shown_rows(d):
                parts = [int(x) for x in r.find_elements("css selector", "td")[1].text.split(":")]
                out.append(sum(v * 60 ** k for k, v in enumerate(reversed(parts))))
            return out
        d.find_element("css selector", "th[data-sort='len']").click()
        check(lengths() == sorted(lengths(), reverse=True) and "s=len" in d.current_url,
              "sorted by length, longest first")
        d.find_element("css selector", "th[data-sort='len']").click()
        check(lengths() == sorted(lengths()), "sorted by length, shortest first")

        # Filters live in the address.
        d.get(page_url(folder) + "#p=tester&res=W")
        check(count(d) == 4 and len(shown_rows(d)) == 4, "Tester's wins from the address")
        d.get(page_url(folder) + "#o=Rival&map=echo")
        check(count(d) == 7, "opponent and map from the address")

        # The owner: every account that saved a tenth of the replays
        # (Tester 7 and anXieTy 4 of 27); the record against a known opponent.
        open_page(d, page_url(folder))
        check(owner_names(d) == ["anXieTy", "Tester"], "the default owners: %r" % owner_names(d))
        check(d.find_element("id", "record").text.startswith("9 games: 6\u20133"),
              "owner's record: %r" % d.find_element("id", "record").text)
        open_box(d, "h2h-box", "#opponents table")
        type_into(d, "h2h", "rival")
        h2h = d.find_element("id", "h2h-result")
        check(h2h.text.startswith("7 games: 4\u20133"), "head-to-head: %r" % h2h.text)
        check(len(h2h.find_elements("css selector", ".tag")) == 7, "the last results listed")
        d.get(page_url(folder))

        # Spoiler-free: every result and length hidden, and remembered.
        d.find_element("id", "spoilers").click()
        for _ in range(2):
            spoilers = d.find_elements("css selector", ".spoiler")
            check(spoilers and not any(s.is_displayed() for s in spoilers),
                  "no spoiler shown while checked")
            check(d.execute_script(
                "var n = function (q) { return Array.prototype.filter.call("
                "document.querySelectorAll(q), function (e) { return e.offsetParent; }).length; };"
                "return n('#games thead th') === n('#games tbody tr:first-child td');"),
                "the columns still under their headings")
            d.get(page_url(folder))
            check(d.find_element("id", "spoilers").is_selected(), "spoiler-free remembered")
        d.find_element("id", "spoilers").click()
        check(any(s.is_displayed() for s in d.find_elements("css selector", ".spoiler")),
              "spoilers shown again")

        # The hostile replay: its texts shown as text, nothing run.
        type_into(d, "search", "mallory")
        hostile_rows = shown_rows(d)
        check(len(hostile_rows) == 1, "the hostile replay is listed")
        if hostile_rows:
            check(HOSTILE_NAME.decode() in hostile_rows[0].text, "the hostile name as text")
            check("Evil" in hostile_rows[0].text and "<img" in
                  hostile_rows[0].find_elements("css selector", "td")[2].get_attribute("title"),
                  "the hostile map as text")
            hostile_rows[0].find_elements("css selector", "td")[0].click()
            wait_view(d)
            detail = d.find_element("id", "detail").text
            check(HOSTILE_CHAT.decode() in detail, "the hostile chat as text")
        check(d.execute_script("return window.__pwned === undefined && document.images.length === 0"
                               " && !document.querySelector('#games b, #detail img, script:not([src])')"),
              "nothing of the hostile replay ran or became markup")
        d.execute_script("if (window.QuorvelView) QuorvelView.close();")

        # A cut replay is a game marked incomplete; unreadable files are listed.
        type_into(d, "search", "snipped")
        check(len(shown_rows(d)) == 1 and shown_rows(d)[0].find_elements("css selector", ".incomplete"),
              "the cut replay marked incomplete")
        check(d.execute_script(
            "var t = document.querySelector('#games tbody tr .incomplete'), c = t.parentNode;"
            "var a = t.getBoundingClientRect(), b = c.getBoundingClientRect();"
            "return a.right <= b.right && a.bottom <= b.bottom;"), "the incomplete mark within its cell")
        type_into(d, "search", "broken")
        check(len(shown_rows(d)) == 1, "the damaged replay listed")
        # Unreadable files: told above the table, listed one click away.
        notice = d.find_element("id", "unreadable")
        check(notice.is_displayed() and notice.text.startswith("2 files could not be read")
              and notice.location["y"] < d.find_element("id", "games").location["y"],
              "the unreadable notice at the top: %r" % notice.text)
        d.find_element("id", "unreadable-show").click()
        unreadable = notice.text
        check("notes.w3g" in unreadable and "header cut.w3g" in unreadable,
              "unreadable files listed: %r" % unreadable)

        if not tool.wine:
            type_into(d, "search", "oddly")
            odd = shown_rows(d)
            check(len(odd) == 1, "the oddly named file listed")
        urls = requests(d)
        # data: URLs are the browser's own (the date inputs' icons): no request.
        outside = [u for u in urls if not u.startswith("data:")
                   and not u.startswith("file://" + urllib.parse.quote(folder) + "/")]
        check(urls and not outside, "requests outside the folder: %r" % outside[:5])
        errors = [e for e in d.get_log("browser") if e["level"] == "SEVERE"
                  and "ERR_FILE_NOT_FOUND" not in e["message"]]
        check(not errors, "browser errors: %r" % errors[:3])
        if args.shots:
            d.save_screenshot(os.path.join(args.shots, "page.png"))
    finally:
        d.quit()
        shutil.rmtree(work, ignore_errors=True)
    return 0


# ---- The owner's games: explorer, head-to-head, bad input ---------------------

RACE_NAMES = ["Random", "Human", "Orc", "Undead", "Night Elf"]
HERO_NAMES = {"Hpal": "Paladin", "Obla": "Blademaster", "Edem": "Demon Hunter",
              "Udea": "Death Knight"}


def infos(tool, folder):
    """info --full of every readable replay below the folder, one per game."""
    files = sorted(os.path.join(b, f) for b, _, fs in os.walk(folder) for f in fs
                   if f.endswith(".w3g"))
    result = subprocess.run(tool.runner + [tool.tool, "info", "--full"] +
                            [tool.path(f) for f in files],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=600)
    games = {}
    for line in result.stdout.decode("utf-8").splitlines():
        o = json.loads(line)
        if o["loadResult"] == 0:
            games.setdefault(o["gameId"] or o["file"], o)
    return list(games.values())


def games_of(infos_, owners):
    """(keys, outcome, info) of each game of the owners against a person."""
    owners = {o.lower() for o in owners}
    out = []
    for o in infos_:
        watching = {k - 1 for k in o["observers"]}
        people = [p for k, p in enumerate(o["players"]) if k not in watching and p["id"] != 0]
        me = next((p for p in people if p["name"].lower() in owners), None)
        if me is None:
            continue
        opp = [p for p in people if p["team"] != me["team"]]
        if not opp:
            continue
        if o["winner"] is not None:
            result = "W" if me["team"] == o["winner"] else "L"
        else:
            result = {"won": "W", "lost": "L", "draw": "D"}.get(me["result"], "")

        def race(p):
            return RACE_NAMES[p["raceDetected"] if p["raceDetected"] is not None else p["race"]]

        def hero(p):
            return HERO_NAMES.get(p["heroes"][0]["id"], p["heroes"][0]["id"]) if p["heroes"] else "no hero"
        keys = [race(me), " + ".join(sorted(race(p) for p in opp)), o["mapName"], hero(me),
                " + ".join(hero(p) for p in opp)]
        out.append((keys, result, o))
    return out


def same_map(label, map_name):
    """The page's one name for a map against a spelling in a replay."""
    letters = lambda t: re.sub(r"[^a-z]", "", t.lower())
    return letters(label) in letters(map_name)


def explorer_rows(d):
    return {r.find_element("css selector", "td a").text:
            (int(r.get_attribute("data-games")), int(r.get_attribute("data-won")),
             int(r.get_attribute("data-lost")))
            for r in d.find_elements("css selector", "#explorer tr")}


def expected_rows(games, level):
    rows = {}
    for keys, result, _ in games:
        n, w, l = rows.get(keys[level], (0, 0, 0))
        rows[keys[level]] = (n + 1, w + (result == "W"), l + (result == "L"))
    return rows


def shown_files(d):
    """The replay files of the rows the table shows, all of them."""
    while d.find_element("id", "more").is_displayed():
        d.find_element("id", "more").click()
    return sorted(urllib.parse.unquote(a.get_attribute("href")).rsplit("/", 1)[1]
                  for r in shown_rows(d) for a in r.find_elements("css selector", "a[href]")[:1])


def game_file(info):
    return info["file"]


def explorer_games(folder):
    """Tester and his second account Alt against Rival (also spelled rival),
    Foe#1234 and Foe#5678, on LastRefuge spelled three ways and EchoIsles; a
    cut game with no result."""
    people = [(b"Rival", "O"), (b"rival", "U"), (b"Foe#1234", "N"), (b"Foe#5678", "H")]
    maps = [b"(2)LastRefuge", b"1v1_lastrefuge.anon", b"w3c_LastRefuge_v2-0", b"(2)EchoIsles"]
    for k in range(16):
        me = (b"Tester", "HO"[k % 2]) if k % 4 else (b"Alt", "U")
        them = people[k % 4]
        write(os.path.join(folder, "me", "game %02d.w3g" % k),
              make_replay([(1, me[0], 0, me[1]), (2, them[0], 1, them[1])], maps[k // 4],
                          seed=500 + k, winner_team=k % 3 % 2, saver=1),
              1700000000 + k * 1200 + (k // 5) * 86400)
    cut = make_replay([(1, b"Tester", 0, "H"), (2, b"Rival", 1, "O")], seed=599, actions=4000)
    write(os.path.join(folder, "me", "cut.w3g"), cut[:len(cut) * 2 // 3], 1700500000)


def case_explorer(args, tool):
    d, status = browser_for_shared(args)
    if d is None:
        return status
    work = tempfile.mkdtemp(prefix="q-library-")
    try:
        folder = os.path.join(work, "Quorvel")
        copy_shared(args, folder)
        explorer_games(folder)
        tool.library(folder)
        all_games = infos(tool, folder)

        # The default owners: Tester saved 12 of 31 replays, Alt 4, anXieTy 4.
        open_page(d, page_url(folder))
        check(owner_names(d) == ["Alt", "anXieTy", "Tester"], "default owners: %r" % owner_names(d))

        # Two names chosen: anXieTy's box unticked; kept in the address and
        # remembered.
        for box in d.find_elements("css selector", "#me input[type=checkbox]"):
            if box.get_attribute("value") == "anXieTy":
                box.click()
                break
        check(owner_names(d) == ["Alt", "Tester"], "two owners: %r" % owner_names(d))
        check("me=Alt%2CTester" in d.current_url or "me=Alt,Tester" in d.current_url,
              "the owners in the address: %s" % d.current_url)
        open_page(d, page_url(folder))
        check(owner_names(d) == ["Alt", "Tester"], "the owners remembered")
        mine = games_of(all_games, ["Tester", "Alt"])
        t = [r for _, r, _ in mine]
        record = d.find_element("id", "record").text
        check(record.startswith("%d games: %d\u2013%d, %d unknown" % (
            len(mine), t.count("W"), t.count("L"), t.count(""))), "the record: %r" % record)

        # The explorer, level by level, against info --full; at each level the
        # busiest entry is followed.
        games = mine
        for level in range(5):
            shown = explorer_rows(d)
            want = expected_rows(games, level)
            if level == 2:  # maps: the page's one name stands for each spelling
                check(len([m for m in shown if m.lower() == "lastrefuge"]) == 1,
                      "one map name for LastRefuge's spellings: %r" % shown)
                want = {m: want_sum(want, lambda spelling, m=m: same_map(m, spelling))
                        for m in shown}
            check(shown == want, "explorer level %d: %r, expected %r" % (level, shown, want))
            if not shown:
                break
            label = d.find_elements("css selector", "#explorer tr td:first-child a")[0].text
            games = [g for g in games if (same_map(label, g[0][2]) if level == 2 else g[0][level] == label)]
            if level == 0:
                # A click on a number: the table shows exactly those games.
                row = d.find_elements("css selector", "#explorer tr")[0]
                key = row.find_element("css selector", "td a").text
                row.find_elements("css selector", "td a")[2].click()  # won
                expect = sorted(game_file(g[2]) for g in mine if g[0][0] == key and g[1] == "W")
                check(shown_files(d) == expect and count(d) == len(expect),
                      "the won number filters the table: %r, expected %r" % (shown_files(d), expect))
            if level < 4:
                [a for a in d.find_elements("css selector", "#explorer tr td:first-child a")
                 if a.text == label][0].click()
        row = d.find_elements("css selector", "#explorer tr")
        if row:
            want_n = int(row[0].get_attribute("data-games"))
            row[0].find_elements("css selector", "td a")[1].click()
            expect = sorted(game_file(g[2]) for g in games)
            check(count(d) == want_n and shown_files(d) == expect,
                  "the games number at the last level: %r, expected %r" % (shown_files(d), expect))

        # Head-to-head: Rival and rival are one account, and Foe#1234 and
        # Foe#5678 (the reader drops the tag); choosing one filters the table
        # to the games against them; the cut game's result reads "unknown".
        open_page(d, page_url(folder))
        open_box(d, "h2h-box", "#opponents table")
        opponents = {r.find_element("css selector", "a").text: int(r.get_attribute("data-games"))
                     for r in d.find_elements("css selector", "#opponents tbody tr")}
        check(opponents == {"Rival": 9, "Foe": 8},
              "opponents: %r" % opponents)
        [a for a in d.find_elements("css selector", "#opponents a") if a.text == "Rival"][0].click()
        expect = sorted(game_file(g[2]) for g in mine
                        if any(p["name"].lower() == "rival" for p in g[2]["players"]))
        check(shown_files(d) == expect, "head-to-head filters the table: %r" % shown_files(d))
        h2h = d.find_element("id", "h2h-result").text
        check("unknown" in h2h and "?" not in h2h, "an unknown result as such: %r" % h2h)

        # Map search and filter ignore case and blanks.
        open_page(d, page_url(folder) + "#map=last%20refuge")
        lastrefuge = [g for g in all_games if same_map("LastRefuge", g["mapName"])]
        check(count(d) == len(lastrefuge), "map filter 'last refuge': %d of %d" % (count(d), len(lastrefuge)))
        maps = [o.get_attribute("value") for o in d.find_elements("css selector", "#maps option")]
        check([m for m in maps if m.lower() == "lastrefuge"] == ["LastRefuge"], "one LastRefuge: %r" % maps)
        open_page(d, page_url(folder) + "#q=Echo%20Isles")
        echo = len([g for g in all_games if same_map("EchoIsles", g["mapName"])])
        check(count(d) == echo == 5, "search 'Echo Isles' finds EchoIsles: %d" % count(d))

        # Trends: a chart, a calendar, sessions.
        open_page(d, page_url(folder))
        open_box(d, "trends-box", "#sessions table")
        check(d.execute_script("return !!Chart.getChart(document.querySelector('#trends canvas'))"),
              "the trends chart drawn")
        days = sum(int(c.get_attribute("data-games")) for c in
                   d.find_elements("css selector", "#calendar .day"))
        check(days == len(mine), "the calendar counts every game: %d" % days)
        sessions = sum(int(r.find_elements("css selector", "td")[2].text) for r in
                       d.find_elements("css selector", "#sessions tbody tr"))
        check(sessions == len(mine), "sessions hold every game: %d" % sessions)

        # Computers: never an owner, an opponent or a row.
        open_page(d, page_url(folder) + "#me=anXieTy,BogdanW3")
        open_box(d, "h2h-box", "#opponents table")
        text = " ".join(d.find_element("id", i).text for i in ("me", "explorer", "opponents"))
        check("computer" not in text.lower(), "no computer in the records: %r" % text)
        errors = [e for e in d.get_log("browser") if e["level"] == "SEVERE"]
        check(not errors, "browser errors: %r" % errors[:3])

        # Bad input: every game against computers, a single game, an owner
        # who never won.
        for name, files, expect in [
                ("computers", ["200__2.0.2-LAN-bots.w3g"], "0 games: 0\u20130"),
                ("single", ["132__buildingwin_anxietyperspective.w3g"], "1 game: 1\u20130"),
                ("never", None, "4 games: 0\u20134")]:
            small = os.path.join(work, name, "Quorvel")
            os.makedirs(small)
            if files:
                for f in files:
                    shutil.copy(os.path.join(args.replays, f), small)
            else:
                for k in range(4):
                    write(os.path.join(small, "l%d.w3g" % k),
                          make_replay([(1, b"Loser", 0, "H"), (2, b"Winner", 1, "O")],
                                      seed=700 + k, winner_team=1))
            tool.library(small)
            open_page(d, page_url(small))
            record = d.find_element("id", "record").text
            rows_ = explorer_rows(d)
            check(record.startswith(expect), "%s: the record %r" % (name, record))
            if name == "computers":
                check(not rows_ and "against computers" in record, "computers: no explorer rows")
            if name == "never":
                check(rows_ == {"Human": (4, 0, 4)} and "0%" in
                      d.find_element("css selector", "#explorer tr").text,
                      "never won: %r" % rows_)
            check(not [e for e in d.get_log("browser") if e["level"] == "SEVERE"],
                  "%s: no browser error" % name)
    finally:
        d.quit()
        shutil.rmtree(work, ignore_errors=True)
    return 0


def want_sum(rows, keep):
    n = w = l = 0
    for k, (a, b, c) in rows.items():
        if keep(k):
            n, w, l = n + a, w + b, l + c
    return (n, w, l)


def same_with_threads(tool, work):
    """One reader and several write the same page data and record, byte for
    byte (the time the page was made aside)."""
    made = {}
    for readers in (1, 3):
        folder = os.path.join(work, "threads-%d" % readers, "Quorvel")
        for k in range(24):
            write(os.path.join(folder, "d%d" % (k % 3), "g%02d.w3g" % k),
                  make_replay([(1, b"Owner", 0, "H"), (2, b"P%d" % k, 1, "OUN"[k % 3])],
                              seed=800 + k, actions=200 + 40 * k) if k % 7 else b"not a replay",
                  1700000000 + k)
        status, out = tool.library(folder, readers)
        data = open(os.path.join(folder, "library-data.js"), "rb").read()
        data = re.sub(rb'"made":"[^"]*"', b"", data)
        made[readers] = (out.split(":")[0], data, open(os.path.join(folder, "Quorvel.filed"), "rb").read())
    check(made[1] == made[3] and made[1][0] == "20 games, 20 replays, 4 unreadable",
          "one reader and three write the same: %r %r" % (made[1][0], made[3][0]))


def wait_for(done, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if done():
            return True
        time.sleep(0.05)
    return False


def wait_view(d, seconds=60):
    """Waits until the game's view has drawn all of its parts."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        if d.execute_script("var v = document.getElementById('detail');"
                            "return !v.hidden && v.dataset.state === 'ready';"):
            return True
        time.sleep(0.05)
    return False


def view_text(d):
    return d.find_element("id", "detail").text


def open_row(d, key):
    """Clicks the row of the game with the key."""
    index = d.execute_script("for (var k = 0; k < QuorvelPage.games.length; ++k)"
                             " if (QuorvelPage.games[k].key === arguments[0]) return k;"
                             "return -1;", key)
    row = d.find_element("css selector", "#games tbody tr[data-game='%d'] td" % index)
    row.click()
    return wait_view(d)


def shown_spoilers(d):
    return d.execute_script(
        "return Array.prototype.filter.call(document.querySelectorAll('#detail .spoiler'),"
        " function (e) { return e.offsetParent !== null || getComputedStyle(e).display !== 'none'"
        " && e.getClientRects().length; }).length;")


def info_full(tool, path):
    result = subprocess.run(tool.runner + [tool.tool, "info", "--full", tool.path(path)],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=120)
    return json.loads(result.stdout.decode("utf-8"))


def check_view(d, game, what):
    """The open view against what `info --full` read of the game."""
    players = [p for p in game["players"] if "apm" in p]
    series = d.execute_script("var c = document.querySelector('#detail .apm-chart canvas');"
                              "var ch = c && Chart.getChart(c);"
                              "return ch ? ch.data.datasets.map(function (s) { return s.data; }) : null;")
    check(series is not None and len(series) == len(players),
          "%s: one APM series per player: %r" % (what, series and len(series)))
    text = view_text(d)
    for k, p in enumerate(players):
        rows = d.find_elements("css selector", "#detail .build[data-player='%d'] tr" % p["id"])
        build = p.get("build", [])
        check(len(rows) == len(build), "%s: %s's build, %d rows for %d orders"
              % (what, p["name"], len(rows), len(build)))
        names = d.execute_script(
            "return Array.prototype.map.call(arguments[0], function (r) { return r.textContent; });", rows)
        check(all(o["name"] in n for o, n in zip(build, names)), "%s: %s's orders named" % (what, p["name"]))
        if series and k < len(series) and "apmTimeline" in p:
            check(series[k] == p["apmTimeline"], "%s: %s's APM over time" % (what, p["name"]))
        shown = d.execute_script(
            "return Array.prototype.map.call(document.querySelectorAll("
            "'#detail .hero[data-player=\"' + arguments[0] + '\"] ol'), function (ol) {"
            " return Array.prototype.map.call(ol.children, function (li) {"
            "  return li.firstChild.textContent; }); });", p["id"])
        skills = [[s["name"] for s in h.get("skills", [])] for h in p.get("heroes", [])]
        check(shown == skills, "%s: %s's heroes' skills in order: %r" % (what, p["name"], shown))
    for m in game.get("chat", []):
        check(m["text"].strip() in text, "%s: chat %r shown" % (what, m["text"]))


def case_view(args, tool):
    from selenium.webdriver.common.keys import Keys
    d, status = browser_for_shared(args)
    if d is None:
        return status
    work = tempfile.mkdtemp(prefix="q-view-")
    try:
        folder = os.path.join(work, "Replays", "Quorvel")
        day = os.path.join(folder, "13.12.2026")
        copy_shared(args, day)
        shared = "131__roc-losttemple-mapname.w3g"  # 19 minutes, heroes, chat, an observer
        made = os.path.join(folder, "made")
        write(os.path.join(made, "many orders.w3g"),
              make_replay([(1, b"Spammer", 0, "H"), (2, b"Patient", 1, "O")], seed=31,
                          actions=10001, length_ms=1200000,
                          orders={1: [b"hfoo"] * 10000},
                          chat=[(4000, 2, 0, b"zanzibar </script><img src=x onerror=window.__pwned=5>")]))
        write(os.path.join(made, "unknown ids.w3g"),
              make_replay([(1, b"Oddity", 0, "H"), (2, b"Plain", 1, "O")], seed=32,
                          orders={1: [b"Zq9x", b"<sc>", b"hbar", b"\0\0\0\0"]}))
        cut = make_replay([(1, b"Cutter", 0, "N"), (2, b"Snipped", 1, "U")], seed=33,
                          actions=4000, orders={1: [b"earc"] * 50})
        write(os.path.join(made, "cut.w3g"), cut[:len(cut) * 2 // 3])
        status, out = tool.library(folder)
        check(status == 0, "library: %d %r" % (status, out))
        shards = os.listdir(os.path.join(folder, "library-games"))
        check(0 < len(shards) <= 256 and all(re.match(r"^[0-9a-f]{2}\.js$", n) for n in shards),
              "shard files: %r" % shards)
        game = info_full(tool, os.path.join(day, shared))
        key = game["gameId"]

        # From its row: the address names it, Back closes it.
        d.get(page_url(folder))
        check(open_row(d, key), "the view opens from its row")
        check(d.current_url.endswith("#game=" + key), "the address names the game: " + d.current_url)
        check_view(d, game, shared)
        text = view_text(d)
        check("Replays \u203a Quorvel \u203a 13.12.2026 \u203a " + shared[:-4] in text,
              "where to find it: %r" % text[:800])
        # The first ten minutes, the rest one click away.
        def displayed_orders():
            return d.execute_script(
                "return Array.prototype.filter.call(document.querySelectorAll('#detail .build tr'),"
                " function (r) { return r.offsetParent !== null; }).length;")
        orders = [o for p in game["players"] for o in p.get("build", [])]
        first = [o for o in orders if o["time"] < 600000]
        check(len(first) < len(orders) and displayed_orders() == len(first),
              "the first ten minutes: %d of %d" % (displayed_orders(), len(orders)))
        d.find_element("css selector", "#detail .builds + button").click()
        check(displayed_orders() == len(orders), "all orders after one click")
        d.back()
        check(d.execute_script("return document.getElementById('detail').hidden"), "Back closes the view")
        check(open_row(d, key), "the view opens again")
        d.find_element("tag name", "body").send_keys(Keys.ESCAPE)
        check(d.execute_script("return document.getElementById('detail').hidden")
              and "game=" not in d.current_url, "Escape closes the view")

        # From the address alone, as a bookmark opens it.
        d.get("about:blank")
        d.get(page_url(folder) + "#game=" + key)
        check(wait_view(d), "the view opens from the address")
        check_view(d, game, shared + " from the address")
        d.find_element("css selector", "#detail button.close").click()
        check(d.execute_script("return document.getElementById('detail').hidden")
              and "game=" not in d.current_url, "Close closes the view opened from the address")
        d.get(page_url(folder) + "#game=" + key)
        check(wait_view(d), "the view opens from the address again")

        # Spoiler-free: the setup and the first five minutes of each build.
        d.find_element("id", "spoilers").click()
        text = view_text(d)
        check(shown_spoilers(d) == 0, "no spoiler shown in the view")
        check("won" not in text and "lost" not in text, "neither won nor lost: %r" % text[:600])
        check(shared[:-4] not in text, "no file name shown")
        for p in [p for p in game["players"] if "apm" in p]:
            rows = [r for r in d.find_elements("css selector", "#detail .build[data-player='%d'] tr" % p["id"])
                    if r.is_displayed()]
            early = [o for o in p.get("build", []) if o["time"] < 300000]
            check(len(rows) == len(early), "spoiler-free: %s's first five minutes, %d rows for %d"
                  % (p["name"], len(rows), len(early)))
        # The file links carry no address, which a hover would show, yet a
        # click still brings the file.
        links = d.execute_script("return Array.prototype.map.call("
                                 "document.querySelectorAll('#games a, #detail a'),"
                                 " function (a) { return [a.outerHTML, a.textContent]; });")
        check(links and not any(".w3g" in h or "roc-losttemple" in h for h, _ in links),
              "the links name no file: %r" % links[:3])
        downloads = os.path.join(work, "downloads")
        d.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        d.find_element("css selector", "#detail a.file").click()
        check(wait_for(lambda: os.path.isdir(downloads) and shared in os.listdir(downloads)),
              "a click on the link brings the file: %r" % (os.listdir(downloads) if os.path.isdir(downloads) else None))
        d.find_element("id", "spoilers").click()
        check(d.find_element("css selector", "#detail a.file").get_attribute("href").endswith(shared),
              "the link's address back with the results")

        # 10,000 orders of one player: drawn in parts, all there in the end.
        many = next(g for g in (info_full(tool, os.path.join(made, "many orders.w3g")),))
        d.get("about:blank")
        d.get(page_url(folder) + "#game=" + many["gameId"])
        check(wait_view(d), "the view of 10,000 orders opens")
        check_view(d, many, "10,000 orders")
        check("zanzibar </script><img" in view_text(d), "the hostile chat as text")

        # The search box reaches the chat, loaded from the games' files.
        d.get(page_url(folder))
        type_into(d, "search", "zanzibar")
        check(count(d) == 1, "the search finds a game by its chat")

        for name, what in (("unknown ids.w3g", "unknown ids"), ("cut.w3g", "cut")):
            g = info_full(tool, os.path.join(made, name))
            d.get("about:blank")
            d.get(page_url(folder) + "#game=" + g["gameId"])
            check(wait_view(d), "the view of the %s replay opens" % what)
            check_view(d, g, what)
            if what == "cut":
                check("incomplete" in view_text(d), "the cut replay's view says incomplete")
        d.get(page_url(folder) + "#game=nosuchgame")
        check(wait_view(d) and "no such game" in view_text(d), "an unknown game in the address")
        check(d.execute_script("return window.__pwned === undefined && document.images.length === 0"
                               " && !document.querySelector('#detail img, #detail script')"),
              "nothing of a replay ran or became markup")
        errors = [e for e in d.get_log("browser") if e["level"] == "SEVERE"
                  and "ERR_FILE_NOT_FOUND" not in e["message"]]
        check(not errors, "browser errors: %r" % errors[:3])
        if args.shots:
            d.get(page_url(folder) + "#game=" + key)
            wait_view(d)
            d.save_screenshot(os.path.join(args.shots, "game.png"))
    finally:
        d.quit()
        shutil.rmtree(work, ignore_errors=True)
    return 0


def case_incremental(args, tool):
    work = tempfile.mkdtemp(prefix="q-library-")
    try:
        same_with_threads(tool, work)
        folder = os.path.join(work, "Quorvel")

        def game(name, seed):
            return make_replay([(1, b"Owner", 0, "H"), (2, name, 1, "U")], seed=seed)

        for k, name in enumerate([b"Anna", b"Bert", b"Cleo"]):
            write(os.path.join(folder, "d", name.decode() + ".w3g"), game(name, k), 1700000000)
        status, out = tool.library(folder)
        check(status == 0 and out.startswith("3 games, 3 replays, 0 unreadable: "),
              "first run: %d %r" % (status, out))

        # What a writer killed mid-write left: gone with the next run, but
        # for what a running writer may still be writing.
        left = [os.path.join(folder, "~Quorvel-library.js-3999999999.tmp"),
                os.path.join(folder, "library-games", "~Quorvel-3999999999.tmp")]
        for path in left:
            write(path, b"half")
        tool.library(folder)
        check(not any(os.path.exists(p) for p in left), "a killed writer's files left")

        # Bert's file garbled with its size and time kept: taken as known,
        # so a run that reads nothing unchanged still lists Bert.
        bert = os.path.join(folder, "d", "Bert.w3g")
        size = os.path.getsize(bert)
        write(bert, b"\0" * size, 1700000000)
        write(os.path.join(folder, "d", "Dora.w3g"), game(b"Dora", 4), 1700000100)   # added
        write(os.path.join(folder, "d", "Cleo.w3g"), game(b"Cleon", 2), 1700000200)  # changed
        os.remove(os.path.join(folder, "d", "Anna.w3g"))                               # removed
        status, out = tool.library(folder)
        names = player_names(page_data(folder))
        check(status == 0 and out.startswith("3 games, 3 replays, 0 unreadable"),
              "second run: %d %r" % (status, out))
        check(names == {"Owner", "Bert", "Cleon", "Dora"}, "players after the changes: %r" % names)

        # The record damaged: never trusted, rebuilt, so Bert's garbled file
        # is read again and listed as unreadable.
        record = os.path.join(folder, "Quorvel.filed")
        with open(record, "r+b") as f:
            text = f.read()
            f.seek(0)
            f.write(bytes(b ^ 0x21 if 40 < k < 400 else b for k, b in enumerate(text)))
        for name in os.listdir(folder):
            if name.endswith(".tmp"):
                check(False, "a temporary file left: " + name)
        status, out = tool.library(folder)
        data = page_data(folder)
        check(out.startswith("2 games, 2 replays, 1 unreadable") and status == 1,
              "after the damage: %d %r" % (status, out))
        check(player_names(data) == {"Owner", "Cleon", "Dora"}, "players after the damage")
        check(len(data["u"]) == 1 and "Bert" in data["u"][0][0], "Bert's file unreadable")

        # `file` keeps the page of the folder it files into current.
        game_file = os.path.join(work, "Emil.w3g")
        write(game_file, game(b"Emil", 5))
        result = subprocess.run(tool.runner + [tool.tool, "file", "--to", tool.path(work),
                                               tool.path(game_file)],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=600)
        check(result.returncode == 0 and "Emil" in player_names(page_data(folder)),
              "file updates the page: %d %r" % (result.returncode, result.stdout[-300:]))

        # A record from before games' views were kept: a filing lists every
        # game still and fills the views in a few at a time; `library` all.
        for k in range(30):
            write(os.path.join(folder, "old", "%02d.w3g" % k), game(b"Old%02d" % k, 100 + k))
        tool.library(folder)
        record = os.path.join(folder, "Quorvel.filed")
        lines = open(record, "rb").read().split(b"\n")
        old = [re.sub(rb"^(.*\tg3( [^ ]*){14}) [^ ]*$", rb"\1", line) for line in lines]
        check(old != lines, "views taken out of the record")
        with open(record, "wb") as f:
            f.write(b"\n".join(old))

        def views():
            text = b"".join(open(os.path.join(folder, "library-games", n), "rb").read()
                            for n in os.listdir(os.path.join(folder, "library-games")))
            return text.count(b"quorvelGame("), text.count(b",null,")
        write(game_file, game(b"Fred", 6))
        subprocess.run(tool.runner + [tool.tool, "file", "--to", tool.path(work), tool.path(game_file)],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=600)
        games, missing = views()
        names = player_names(page_data(folder))
        check("Fred" in names and all("Old%02d" % k in names for k in range(30)),
              "every game listed after a filing")
        check(games == len(page_data(folder)["g"]) and 0 < missing < 30,
              "views filled in a few at a time: %d of %d missing" % (missing, games))
        tool.library(folder)
        check(views()[1] == 0, "library reads every game's view")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


def case_program(args, tool):
    sys.path.insert(0, os.path.join(HERE, "..", "app"))
    import save_e2e
    work = tempfile.mkdtemp(prefix="q-library-")
    program = None
    try:
        replays = os.path.join(work, "Replays")
        os.makedirs(replays)
        program = save_e2e.Program(args.program, work, replays, args.wine)
        for k, rival in enumerate([b"Quinn", b"Rhea"]):
            found = os.path.join(replays, "LastReplay.w3g")
            write(found + ".part", make_replay([(1, b"Player", 0, "H"), (2, rival, 1, "O")],
                                               seed=200 + k))
            os.rename(found + ".part", found)
            deadline = time.time() + 30
            folder = os.path.join(replays, "Quorvel")
            names = set()
            while time.time() < deadline:
                try:
                    names = player_names(page_data(folder))
                except (OSError, ValueError):
                    pass
                if rival.decode() in names and not os.path.exists(found):
                    break
                time.sleep(0.2)
            check(rival.decode() in names, "the page lists game %d after the save: %r" % (k + 1, names))
        check(os.path.isfile(os.path.join(replays, "Quorvel", "index.html")), "index.html written")

        d = browser()
        if d is not None:
            try:
                d.get(page_url(os.path.join(replays, "Quorvel")))
                check(count(d) == 2 and len(rows(d)) == 2, "the program's page shows both games")
            finally:
                d.quit()

        # A page that cannot be written: the game is filed all the same, and
        # the log says so once.
        data = os.path.join(replays, "Quorvel", "library-data.js")
        os.remove(data)
        os.makedirs(os.path.join(data, "in the way"))
        found = os.path.join(replays, "LastReplay.w3g")
        write(found + ".part", make_replay([(1, b"Player", 0, "H"), (2, b"Sven", 1, "O")], seed=300))
        os.rename(found + ".part", found)
        deadline = time.time() + 30
        filed = []
        while time.time() < deadline and not filed:
            filed = [f for _, _, fs in os.walk(replays) for f in fs if "Sven" in f]
            time.sleep(0.2)
        check(filed and not os.path.exists(found), "the game filed while its page cannot be")
        time.sleep(1)
        warning = "Страница библиотеки не записана".encode("cp1251")
        check(program.log().count(warning) == 1, "one log record for the page")
    finally:
        if program:
            program.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=["page", "explorer", "incremental", "program", "view"])
    parser.add_argument("--tool", required=True)
    parser.add_argument("--runner", nargs="*")
    parser.add_argument("--wine-paths", action="store_true")
    parser.add_argument("--program")
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--replays", default="")
    parser.add_argument("--shots", help="a folder for a screenshot of the page")
    args = parser.parse_args()
    tool = Tool(args)
    status = {"page": case_page, "explorer": case_explorer, "incremental": case_incremental,
              "program": case_program, "view": case_view}[args.case](args, tool)
    if status == 0 and failures:
        print("%d failures" % len(failures))
        return 1
    return status


if __name__ == "__main__":
    sys.exit(main())
