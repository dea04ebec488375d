#!/usr/bin/python3
"""Benchmark of `quorvel-replay library` and its page (not a test: it prints
figures).

COUNT generated replays (tests/library/replays.py: 1on1 and 2on2 games of a
few hundred players on a dozen maps, most of them the owner's, with orders,
heroes, chat and leave records) below one folder. Then, in the same run:
  - a cold `library` run (no record, no page) beside `info --full` over the
    same files, alternately, ROUNDS times: the medians and their ratio
    (goal: at most 1.5);
  - a second `library` run with nothing changed (goal: under 1 s);
  - bytes of the table's data (library-data.js) per game (goal: under 250),
    and the files of the games' views (library-games/: a few hundred at
    most);
  - in headless Chromium: the page's first rows after opening it (goal:
    under 1 s), a search keystroke answered (goal: under 100 ms), a sort
    (goal: under 300 ms), the explorer's first level drawn (goal: under
    300 ms), the page's memory (the script heap and the renderer's
    resident memory), a game's view opened until drawn whole (goal: under
    300 ms), and the longest task while a view of 10,000 orders is drawn.
With --small (for 100,000 replays): short games of a few KB, and neither
`info --full` (too many names for one command line) nor `file`: a cold
`library`, then a warm one.

    bench/library_bench.py [--count 10000] [--rounds 3] [--work DIR] [--small]
(--work DIR keeps the generated replays there, and uses them again.)
Build first: cmake --build --preset native --target quorvel-replay.
"""
import argparse
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "library"))
from replays import make_replay  # noqa: E402
from page_test import browser, open_page, page_url  # noqa: E402

TOOL = os.path.join(ROOT, "build", "native", "bin", "quorvel-replay")
MAPS = [b"(2)EchoIsles", b"(4)TwistedMeadows", b"(2)TerenasStand_LV", b"(2)Amazonia",
        b"(4)LastRefuge", b"w3c_240409_1839_(2)Northern Isles", b"(2)ConcealedHill",
        b"(4)TurtleRock", b"(2)Autumn Leaves_v1.1", b"(4)Hammerfall", b"(2)ShallowGrave",
        b"(6)Upper Kingdom"]
CHAT = [b"gl hf", b"gg", b"wp", b"lag?", b"nice one", b"rematch?", b"ez", b"brb"]


def make_tree(folder, count, small=False):
    rng = random.Random(18)
    names = [("Player%03d" % k).encode() for k in range(300)]
    start = 1600000000
    for i in range(count):
        mine = rng.random() < 0.75
        size = 2 if rng.random() < 0.8 else 4
        people = rng.sample(names, size)
        if mine:
            people[0] = b"Me"
        players = [(k + 1, people[k], k % 2, rng.choice("HONUR")) for k in range(size)]
        chat = [(rng.randrange(1000, 300000), rng.randrange(1, size + 1), 0, rng.choice(CHAT))
                for _ in range(rng.randrange(0, 4))]
        data = make_replay(players, rng.choice(MAPS), chat=sorted(chat), seed=1000 + i,
                           winner_team=rng.randrange(2), saver=1,
                           actions=rng.randrange(40, 80) if small else rng.randrange(300, 1200),
                           length_ms=rng.randrange(300000, 2400000))
        when = start + i * 3600
        day = time.strftime("%d.%m.%Y", time.gmtime(when))
        path = os.path.join(folder, day, "game %05d.w3g" % i)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (when, when))


def timed(cmd, **kw):
    """Wall seconds, processor seconds (user and system) and the output."""
    begin = time.perf_counter()
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **kw)
    elapsed = time.perf_counter() - begin
    now = resource.getrusage(resource.RUSAGE_CHILDREN)
    if result.returncode not in (0, 1):
        sys.exit("failed: %s" % cmd[:3])
    cpu = now.ru_utime + now.ru_stime - used.ru_utime - used.ru_stime
    return elapsed, cpu, result.stdout


def clean(folder):
    for name in ("Quorvel.filed", "index.html", "library-data.js", "library.js",
                 "library.css", "chart.min.js", "explorer.js", "explorer.css",
                 "game.js", "game.css"):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    shutil.rmtree(os.path.join(folder, "library-games"), ignore_errors=True)


def view_times(d, folder, count):
    """Each of `count` games' views opened from a page just opened."""
    times = []
    d.set_script_timeout(30)
    total = None
    for k in range(count):
        d.get("about:blank")
        d.get(page_url(folder))
        total = total or d.execute_script("return QuorvelPage.games.length;")
        pick = (k * 7919) % total
        times.append(d.execute_async_script(
            "var done = arguments[1], t = performance.now();"
            "QuorvelView.open(QuorvelPage.games[arguments[0]]);"
            "var v = document.getElementById('detail'), wait = function () {"
            " if (!v.hidden && v.dataset.state === 'ready') done(performance.now() - t);"
            " else setTimeout(wait, 1); };"
            "wait();", pick))
    return times


def many_orders(d, work):
    """A library of one game whose player gave 10,000 orders: how long its
    view takes to draw, and the longest task meanwhile."""
    folder = os.path.join(work, "many")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "many.w3g"), "wb") as f:
        f.write(make_replay([(1, b"Spammer", 0, "H"), (2, b"Patient", 1, "O")], seed=31,
                            actions=10001, length_ms=1200000, orders={1: [b"hfoo"] * 10000}))
    subprocess.run([TOOL, "library", folder], stdout=subprocess.DEVNULL, check=True)
    d.get(page_url(folder))
    return d.execute_async_script(
        "var done = arguments[0], longest = 0, t = performance.now();"
        "new PerformanceObserver(function (l) { l.getEntries().forEach(function (e) {"
        " longest = Math.max(longest, e.duration); }); }).observe({entryTypes: ['longtask']});"
        "QuorvelView.open(QuorvelPage.games[0]);"
        "var v = document.getElementById('detail'), wait = function () {"
        " if (!v.hidden && v.dataset.state === 'ready') {"
        "  var took = performance.now() - t; setTimeout(function () { done([took, longest]); }, 50); }"
        " else setTimeout(wait, 1); };"
        "wait();")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--count", type=int, default=10000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--work")
    parser.add_argument("--small", action="store_true")
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="q-library-bench-")
    folder = os.path.join(work, "Quorvel")
    try:
        begin = time.time()
        if not os.path.isdir(folder):  # a --work folder of an earlier run is used again
            make_tree(folder, args.count, args.small)
        files = sorted(os.path.relpath(os.path.join(b, f), folder)
                       for b, _, fs in os.walk(folder) for f in fs if f.endswith(".w3g"))
        total = sum(os.path.getsize(os.path.join(folder, f)) for f in files)
        print("%d replays, %.1f MB, made in %.0f s" % (len(files), total / 1e6, time.time() - begin))

        if args.small:
            clean(folder)
            *cold, out = timed([TOOL, "library", folder])
            print(out.decode().strip())
            print("cold library: %.2f s wall, %.2f s processor" % tuple(cold))
            warm = timed([TOOL, "library", folder])[:2]
            print("warm library, nothing changed: %.2f s wall, %.2f s processor" % tuple(warm))
        else:
            out = full_runs(args, folder, files, work)
        data = os.path.getsize(os.path.join(folder, "library-data.js"))
        games = int(out.split()[0]) + (0 if args.small else args.rounds)
        print("table data: %d bytes, %.0f bytes per game (goal < 250)" % (data, data / games))
        views = os.path.join(folder, "library-games")
        shards = [os.path.join(views, n) for n in os.listdir(views)]
        print("games' views: %d files, %.1f MB, %.0f bytes per game" % (
            len(shards), sum(map(os.path.getsize, shards)) / 1e6,
            sum(map(os.path.getsize, shards)) / games))
        page_figures(args, folder)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


def full_runs(args, folder, files, work):
    """Cold runs against info --full, a warm run, one game filed."""
    timed([TOOL, "info", "--full"] + files, cwd=folder)  # the files in the page cache
    cold, full = [], []
    for _ in range(args.rounds):
        clean(folder)
        *seconds, out = timed([TOOL, "library", folder])
        cold.append(seconds)
        *seconds, _ = timed([TOOL, "info", "--full"] + files, cwd=folder)
        full.append(seconds)
    print(out.decode().strip())
    for k, what in enumerate(["wall", "processor"]):
        a = statistics.median(c[k] for c in cold)
        b = statistics.median(f[k] for f in full)
        print("%s time: cold library %.2f s, info --full %.2f s, ratio %.2f (goal <= 1.5)"
              % (what, a, b, a / b))
    again = [timed([TOOL, "library", folder])[:2] for _ in range(args.rounds)]
    print("second run, nothing changed: %.3f s wall, %.3f s processor (goal < 1)"
          % (statistics.median(a[0] for a in again), statistics.median(a[1] for a in again)))
    # One game filed into the library, as the program or `file` does it:
    # the copy, then the page from the record.
    updates = []
    for k in range(args.rounds):
        game = os.path.join(work, "new-%d.w3g" % k)
        with open(game, "wb") as f:
            f.write(make_replay([(1, b"Me", 0, "H"), (2, b"Newcomer", 1, "O")], seed=99 + k))
        updates.append(timed([TOOL, "file", "--to", work, game])[:2])
        os.remove(game)
    for base, _, names in os.walk(folder):  # the tree as it was, for a later run
        for name in names:
            if "Newcomer" in name:
                os.remove(os.path.join(base, name))
    print("file one game and update the page: %.3f s wall, %.3f s processor"
          % (statistics.median(u[0] for u in updates), statistics.median(u[1] for u in updates)))
    return out


def renderer_rss(root):
    """The resident memory of the renderers below the process (this run's
    chromedriver), in MB (Linux only)."""
    parents, kinds = {}, {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            stat = open("/proc/%s/stat" % pid).read()
            parents[int(pid)] = int(stat[stat.rindex(")") + 2:].split()[1])
            kinds[int(pid)] = b"--type=renderer" in open("/proc/%s/cmdline" % pid, "rb").read()
        except (OSError, ValueError):
            continue
    total = 0
    for pid, renderer in kinds.items():
        up = pid
        while up in parents and up != root and up > 1:
            up = parents[up]
        if renderer and up == root:
            try:
                for line in open("/proc/%d/status" % pid):
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
            except OSError:
                continue
    return total / 1024


def page_figures(args, folder):
    d = browser()
    if d is None:
        print("no chromium: the page's timings are not measured")
        return
    try:
        opens, drawn, keys, sorts, levels = [], [], [], [], []
        for _ in range(args.rounds):
            open_page(d, page_url(folder))
            # The rows are made by the page's script before the load event;
            # the owner's games right after it.
            opens.append(d.execute_script(
                "var n = performance.getEntriesByType('navigation')[0];"
                "return document.querySelectorAll('#games tbody tr').length ? n.loadEventEnd : -1;"))
            drawn.append(float(d.execute_script("return document.body.dataset.drawnAt")))
            for text in ("m", "me", "player1", "player123", "gg", ""):
                keys.append(d.execute_script(
                    "var s = document.getElementById('search'); var t = performance.now();"
                    "s.value = arguments[0]; s.dispatchEvent(new Event('input'));"
                    "document.body.offsetHeight; return performance.now() - t;", text))
            for column in ("len", "map", "date"):
                sorts.append(d.execute_script(
                    "var t = performance.now();"
                    "document.querySelector('th[data-sort=' + arguments[0] + ']').click();"
                    "document.body.offsetHeight; return performance.now() - t;", column))
            levels.append(d.execute_script(
                "var t = performance.now();"
                "document.querySelector('#explorer-crumbs a').click();"
                "document.body.offsetHeight; return performance.now() - t;"))
        print("first rows %.0f ms after opening (goal < 1000)" % statistics.median(opens))
        print("the owner's record and explorer drawn %.0f ms after opening" % statistics.median(drawn))
        print("search keystroke: median %.1f ms, worst %.1f ms (goal < 100)" %
              (statistics.median(keys), max(keys)))
        print("sort: median %.1f ms, worst %.1f ms (goal < 300)" %
              (statistics.median(sorts), max(sorts)))
        print("explorer's first level: median %.1f ms, worst %.1f ms (goal < 300)" %
              (statistics.median(levels), max(levels)))
        heap = d.execute_script("return performance.memory ? performance.memory.usedJSHeapSize : 0")
        print("page memory: script heap %.0f MB, renderers' resident memory %.0f MB"
              % (heap / 1e6, renderer_rss(d.service.process.pid)))
        views = view_times(d, folder, max(5, args.rounds * 3))
        print("a game's view opened and drawn: median %.0f ms, worst %.0f ms (goal < 300)"
              % (statistics.median(views), max(views)))
        took, longest = many_orders(d, os.path.dirname(folder))
        print("a view of 10,000 orders: drawn in %.0f ms; longest task meanwhile: %s" % (
            took, "%.0f ms" % longest if longest else "none over 50 ms (the browser's long task)"))
        d.set_window_size(1400, 1000)
        shots = os.environ.get("QUORVEL_SHOTS")
        if shots:
            d.get(page_url(folder))
            d.save_screenshot(os.path.join(shots, "bench-page.png"))
    finally:
        d.quit()


if __name__ == "__main__":
    main()
