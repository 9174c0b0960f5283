#!/usr/bin/env python3
"""History readers beside play, through the real server: scripts/serve.sh
serves a fresh site whose game 1 has nine archives and a current log of
about 2.5 MB each (whole games played by the game's own rules, so that the
history replays every byte of them); clients reload the history's list
without a pause while every player moves and views the game page as fast
as the server answers. The history must never stop the game: no move or
game page may fail, and a move's 99th percentile must stay under the goal.

  readers_test.py [--readers N] [--players N] [--seconds S] [--goal-ms MS]

The logs are made by bench/make_history_fixture.cpp, built here against the
release build's build/libgame_core.a. Prints the figures (latency of moves,
game pages and history pages; outcomes; failures); exits 1 when a move or
game page failed, a move's p99 missed the goal, a history page failed, or
the stored game breaks a rule.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import gamefile
import gamesite as gs
from load_test import CONFIRMED_MOVES, Client, Server, free_port, percentile

ENTRIES = 33000   # a log of about 2.5 MB
ARCHIVES = 9
MINE_RANGE = 2    # the fixture's, so that its blasts replay as they were played


def make_logs(work):
    """Builds the fixture generator and writes its logs into `work`."""
    build = os.path.join(gs.REPO, "build")
    library = os.path.join(build, "libgame_core.a")
    if not os.path.exists(library):
        raise RuntimeError("%s is missing: build the release build first" % library)
    program = os.path.join(work, "make_history_fixture")
    subprocess.run(["c++", "-std=c++20", "-O2", "-I", os.path.join(gs.REPO, "src"), "-o", program,
                    os.path.join(gs.REPO, "bench", "make_history_fixture.cpp"), library], check=True)
    logs = os.path.join(work, "logs")
    os.makedirs(logs)
    subprocess.run([program, logs, str(ENTRIES), str(ARCHIVES)], check=True)
    return logs


def put_logs(logs, htdocs):
    """The fixture's archives become the game's; its current log goes before
    the game's own start entry, so that the list replays all of it."""
    def write(name, data):
        fd = os.open(os.path.join(htdocs, name), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "wb") as f:
            f.write(data)
    for n in range(1, ARCHIVES + 1):
        write("bbsd0001.log.%d" % n, gs.read(logs, "bbsd0001.log.%d" % n))
    write("bbsd0001.log", gs.read(logs, "bbsd0001.log") + gs.read(htdocs, "bbsd0001.log"))
    sizes = [os.path.getsize(os.path.join(htdocs, n)) for n in os.listdir(htdocs) if n.startswith("bbsd0001.log")]
    return len(sizes), min(sizes), max(sizes)


class Run:
    def __init__(self, seconds, run_id):
        self.deadline = time.monotonic() + seconds
        self.run_id = run_id
        self.lock = threading.Lock()
        self.titles = {t: names[0] for t, names in gs.template_titles().items()}
        self.latencies = {}  # kind -> [seconds]
        self.outcomes = {}   # (kind, outcome) -> count
        self.failures = {}   # (kind, outcome) -> count
        self.confirmed, self.refused, self.failed = set(), set(), set()
        self.serial = 0
        self.playing = threading.Event()

    def note(self, kind, took, out, failed):
        with self.lock:
            self.latencies.setdefault(kind, []).append(took)
            self.outcomes[(kind, out)] = self.outcomes.get((kind, out), 0) + 1
            if failed:
                self.failures[(kind, out)] = self.failures.get((kind, out), 0) + 1

    def next_comment(self):
        with self.lock:
            self.serial += 1
            return "R%s-%d" % (self.run_id, self.serial)

    def game_outcome(self, status, body):
        """(outcome, failed) of a game.cgi answer."""
        if status != 200:
            return "HTTP %d" % status, True
        text = gs.message(body)
        if "Error : " in text:
            return text[text.find("Error : "):].strip()[:90], True
        template = self.titles.get(gs.title(body))
        return (template, False) if template else ("unknown page", True)

    def reader(self, port):
        c = Client(port)
        while time.monotonic() < self.deadline:
            t = time.monotonic()
            try:
                status, _, body = c.send("GET", None, "log=1", program="history.cgi")
                out = "HTTP %d" % status
                failed = status != 200 or not body.rstrip().endswith(b"</html>")
            except OSError as e:
                out, failed = "connection: %s" % type(e).__name__, True
            self.note("history", time.monotonic() - t, out, failed)

    def player(self, port, htdocs, slot, seed):
        """Moves where the board allows one, so that most moves are made and
        logged: a mine next to one of the player's cells, else a claim."""
        rnd = random.Random(seed)
        c = Client(port)
        name, password = "r%02d" % slot, "pass%02d" % slot
        self.playing.wait()
        while time.monotonic() < self.deadline:
            if rnd.random() < 0.2:
                self.request(c, "view", "GET", None, "log=1")
                continue
            mines, claims = move_cells(gs.read(htdocs, "data0001.cgi"), slot)
            command, cells = (1, mines) if mines else (0, claims)
            x, y = rnd.choice(cells) if cells else (rnd.randint(1, 15), rnd.randint(1, 15))
            comment = self.next_comment()
            out = self.request(c, "move", "POST", gs.form(gs.move_fields(name, command, x, y, comment, password)))
            target = self.failed if out is None else self.confirmed if out in CONFIRMED_MOVES else self.refused
            with self.lock:
                target.add(comment)

    def request(self, c, kind, method, body, query=None):
        """The page's template, or None when the request failed."""
        t = time.monotonic()
        try:
            out, failed = self.game_outcome(*c.send(method, body, query)[::2])
        except OSError as e:
            out, failed = "connection: %s" % type(e).__name__, True
        self.note(kind, time.monotonic() - t, out, failed)
        return None if failed else out


def move_cells(image, slot):
    """(cells for a mine, cells for a claim) of the player on the board as
    the data file holds it, counted from 1 as the form has them; read
    without a lock, as it only picks the cells."""
    board = gamefile.decode(image)["board"] if len(image) == gamefile.FILE_SIZE else ()
    def near(i, who):
        x, y = divmod(i, gamefile.BOARD)
        return any(0 <= x + dx < gamefile.BOARD and 0 <= y + dy < gamefile.BOARD and
                   who(board[(x + dx) * gamefile.BOARD + y + dy]) for dx in (-1, 0, 1) for dy in (-1, 0, 1))
    # Cells without a hidden mine: a blast there would clear the player's cells.
    free = [i for i, c in enumerate(board) if c in (0, gamefile.CELL_CRATER)]
    mines = [i for i in free if near(i, lambda c: c == slot)]
    claims = [i for i, c in enumerate(board) if c == gamefile.CELL_START] + \
        [i for i in free if near(i, lambda c: 0 < c < gamefile.CELL_START)]
    return ([(i // gamefile.BOARD + 1, i % gamefile.BOARD + 1) for i in mines],
            [(i // gamefile.BOARD + 1, i % gamefile.BOARD + 1) for i in claims])


def set_up_game(port, players):
    c = Client(port)
    fields = [(k, MINE_RANGE if k == "mine_range" else v) for k, v in gs.creation_fields()]
    status, _, page = c.send("POST", gs.form(fields))
    if status != 200 or b"Error : " in page:
        raise RuntimeError("creation failed: %d %r" % (status, page[-300:]))
    c.send("GET", None, "log=1")  # the first view makes the game running
    for slot in range(1, players + 1):
        status, _, page = c.send("POST", gs.form(gs.registration_fields("r%02d" % slot, slot,
                                                                        password="pass%02d" % slot)))
        if "登録完了しました" not in gs.message(page):
            raise RuntimeError("registration %d failed: %r" % (slot, gs.message(page)[-300:]))


def check_game(run, htdocs):
    faults = gamefile.invariant_faults(gs.read(htdocs, "data0001.cgi"))
    entries, log_faults = gamefile.parse_log(gs.read(htdocs, "bbsd0001.log"))
    faults += log_faults
    counts = gamefile.comment_counts(entries)
    for c in run.confirmed:
        if counts.get(c, 0) != 1:
            faults.append("confirmed move %s logged %d times" % (c, counts.get(c, 0)))
    for c in run.refused | run.failed:
        if counts.get(c, 0) != 0:
            faults.append("move %s not confirmed but logged %d times" % (c, counts.get(c, 0)))
    return faults


def print_figures(run, readers, players, elapsed, goal_ms):
    print("readers: %d history readers and %d players for %.1f s" % (readers, players, elapsed))
    for kind in ("move", "view", "history"):
        v = run.latencies.get(kind, [])
        if v:
            print("readers:   %-7s %6d requests, p50 %7.1f ms, p99 %7.1f ms, max %7.1f ms" % (
                kind, len(v), percentile(v, 0.5) * 1000, percentile(v, 0.99) * 1000, max(v) * 1000))
    for (kind, out), n in sorted(run.outcomes.items()):
        print("readers:   %-7s %6d  %s" % (kind, n, out))
    print("readers: confirmed moves %d, failures: %s" % (len(run.confirmed), ", ".join(
        "%s %s: %d" % (k, o, n) for (k, o), n in sorted(run.failures.items())) or "none"))
    moves = run.latencies.get("move", [])
    faults = []
    if run.failures:
        faults.append("%d requests failed" % sum(run.failures.values()))
    if not moves or percentile(moves, 0.99) * 1000 >= goal_ms:
        faults.append("a move's p99 is not under %d ms" % goal_ms)
    if len(run.latencies.get("history", [])) < readers:
        faults.append("the history answered fewer pages than there are readers")
    return faults


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--readers", type=int, default=16)
    ap.add_argument("--players", type=int, default=20)
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--goal-ms", type=float, default=100, help="a move's p99 must stay under this")
    ap.add_argument("--keep", action="store_true", help="keep the site directory")
    a = ap.parse_args()
    directory = tempfile.mkdtemp(prefix="game-readers-")
    port = free_port()
    server = Server(directory, port)
    code = 1
    try:
        htdocs = os.path.join(directory, "htdocs")
        logs = make_logs(directory)
        server.wait_ready(600)  # serve.sh builds first
        set_up_game(port, a.players)
        count, smallest, largest = put_logs(logs, htdocs)
        print("readers: %d logs of %.2f to %.2f MB" % (count, smallest / 1e6, largest / 1e6))
        run = Run(a.seconds, "%x" % (int(time.time()) & 0xffffff))
        threads = [threading.Thread(target=run.reader, args=(port,)) for _ in range(a.readers)]
        threads += [threading.Thread(target=run.player, args=(port, htdocs, slot, slot)) for slot in range(1, a.players + 1)]
        t0 = time.monotonic()
        for t in threads:
            t.start()
        time.sleep(1)  # the readers are at work before the first move
        run.playing.set()
        for t in threads:
            t.join()
        faults = print_figures(run, a.readers, a.players, time.monotonic() - t0, a.goal_ms)
        faults += check_game(run, htdocs)
        print("readers: %s" % ("; ".join(faults[:10]) if faults else
                               "no request failed, the goal holds, every rule of the stored game holds"))
        code = 1 if faults else 0
    finally:
        server.stop()
        if a.keep:
            print("readers: site kept in %s" % directory)
        else:
            shutil.rmtree(directory, ignore_errors=True)
    return code


if __name__ == "__main__":
    sys.exit(main())
