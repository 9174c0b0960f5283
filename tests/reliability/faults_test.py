#!/usr/bin/env python3
"""Faults, through the real game.cgi run as a web server runs it:

  kill     requests killed with SIGKILL at random points, many in flight: the
           data file is always one whole, consistent state and the log holds
           only whole entries; every move whose page came back is logged once,
           in the log or in one archive. Some rounds kill views that restart
           the game; and a restart is killed at each of its writes, renames
           and unlinks in turn (strace): the next view finishes it, with the
           log archived exactly once.
  signal   each terminating signal sent (strace) at each system call of a
           move, a restart and a creation: it ends the request only after
           the log and the data file are written, so that they agree: the
           change in both or in neither.
  disk     a full filesystem (a small tmpfs, mounted as root): a log that
           cannot be appended loses the move as a whole; a first save that
           cannot be written leaves no game and no log entry behind; saves in
           place still work on a full disk; a restart that fails there again
           and again archives the log once, not once per view.
  fsize    a file size limit cuts a save short: the request ends with a fatal
           error, the data file keeps its previous state, the log its entries;
           a restart cut short so archives the log once however often it is
           retried.
  missing  each template, and game.conf, missing: status 1 and its
           "Error : ..." line; what was saved before stays saved.

  faults_test.py GAME_CGI [--seconds N] [--only kill,signal,disk,...]

Prints one line per case and the figures; exits 1 when any case fails.
"""

import argparse
import fcntl
import os
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import gamefile
import gamesite as gs

START_CELLS = [(7, 7), (7, 9), (9, 7), (9, 9), (5, 8), (11, 8), (8, 5), (8, 11)]  # 1-based
CONFIRMED_MOVE_PAGES = {"o_put.html", "o_expl.html", "o_mine.html", "o_mine_expl.html"}
SANITIZER_MARKS = (b"ERROR: AddressSanitizer", b"runtime error:", b"ERROR: LeakSanitizer")

results = []  # (case, ok, detail)


def report(case, ok, detail="", figures=False):
    """One case's line; the detail only where it tells something."""
    results.append((case, ok, detail))
    shown = detail if detail and (figures or not ok) else ""
    print("%-5s %s%s" % ("ok" if ok else "FAIL", case, (": " + shown) if shown else ""), flush=True)


def skip(case, why):
    results.append((case, None, why))
    print("skip  %s: %s" % (case, why), flush=True)


class Game:
    """A site directory with game 1, run through one game.cgi binary."""

    def __init__(self, program, directory, players=8, name_size=3, **creation):
        self.program, self.dir, self.name_size = program, directory, name_size
        self.titles = {t: names[0] for t, names in gs.template_titles().items()}
        gs.lay_out(directory)
        status, page, _ = self.post(gs.creation_fields(**creation))
        assert status == 0 and os.path.exists(self.path("data0001.cgi")), page[-300:]
        self.get("log=1")  # the first view makes the game running
        for i in range(1, players + 1):
            self.register(i)

    def path(self, name):
        return os.path.join(self.dir, name)

    def post(self, fields, **popen):
        return gs.run(self.program, self.dir, body=gs.form(fields), **popen)

    def get(self, query, **popen):
        return gs.run(self.program, self.dir, query=query, **popen)

    def name(self, i):
        return ("p%02d" % i).ljust(self.name_size, "x")

    def register(self, i, **popen):
        return self.post(gs.registration_fields(self.name(i), i), **popen)

    def move(self, i, command, x, y, comment, **popen):
        return self.post(gs.move_fields(self.name(i), command, x, y, comment, "pw%04d" % i), **popen)

    def page_name(self, page):
        return self.titles.get(gs.title(page))

    def image(self):
        return gs.read(self.dir, "data0001.cgi")

    def log(self):
        return gs.read(self.dir, "bbsd0001.log")

    def state(self):
        return gamefile.decode(self.image())

    def mine_cells(self, slot):
        """1-based cells where slot may lay a mine now (free, next to its own)."""
        return self.free_cells_near(lambda c: c == slot)

    def free_cells_near(self, owner):
        board = self.state()["board"]
        cells = []
        for x in range(15):
            for y in range(15):
                if board[x * 15 + y] not in (0, gamefile.CELL_CRATER):
                    continue
                if any(owner(board[nx * 15 + ny])
                       for nx in range(max(0, x - 1), min(15, x + 2))
                       for ny in range(max(0, y - 1), min(15, y + 2))):
                    cells.append((x + 1, y + 1))
        return cells


def sanitizer_report(err):
    return any(mark in err for mark in SANITIZER_MARKS)


# ---------------------------------------------------------------- kill

def request_mix(game, rnd, serial):
    """One random request of a running game: (body, comment or None)."""
    i = rnd.randint(1, 24)
    comment = "k%d" % serial
    r = rnd.random()
    if r < 0.35:
        return gs.form(gs.move_fields("p%02d" % i, 1, rnd.randint(4, 12), rnd.randint(4, 12),
                                      comment, "pw%04d" % i)), comment
    if r < 0.55:
        x, y = rnd.choice(START_CELLS) if rnd.random() < 0.5 else (rnd.randint(3, 13), rnd.randint(3, 13))
        return gs.form(gs.move_fields("p%02d" % i, 0, x, y, comment, "pw%04d" % i)), comment
    if r < 0.75:  # a settings change that keeps the settings: a whole save every time
        fields = [("mode", "edit"), ("log", 1), ("pass", "adminpass")] + [
            f for f in game.creation if f[0] not in ("mode", "pass1", "pass2")]
        return gs.form(fields), None
    if r < 0.9:
        return None, None  # a view
    return gs.form(gs.registration_fields("p%02d" % i, i)), None


def check_stored(game, confirmed, killed_comments, where):
    faults = gamefile.invariant_faults(game.image())
    entries, log_faults = gamefile.parse_log(game.log())
    faults += log_faults
    counts, archive_faults = moves_in(log_set(game.dir))
    faults += archive_faults
    for c in confirmed:
        if counts.get(c, 0) != 1:
            faults.append("confirmed move %s is in the log and archives %d times" % (c, counts.get(c, 0)))
    for c in killed_comments:
        if counts.get(c, 0) > 1:
            faults.append("killed move %s is in the log and archives %d times" % (c, counts.get(c, 0)))
    return ["%s: %s" % (where, f) for f in faults]


def restart_round(game, rnd, typical, statuses):
    """Views of a game whose end and restart are due, 16 at once, most of
    them killed at random moments, then one more view: the game is ended
    once and its log archived exactly once.
    Then the cleared game gets its players back and runs again. Returns the
    faults, how many views were killed, and the moves that the rotation
    rightly dropped with archive 9."""
    before = log_set(game.dir)
    dropped = set(gamefile.comment_counts(gamefile.parse_log(before.get(ARCHIVES[-1], b""))[0]))
    make_end_and_restart_due(game)
    procs, faults, killed = [], [], 0
    for _ in range(16):
        p = gs.start(game.program, game.dir, query="log=1")
        p.stdin.close()
        p.stdin = None
        # Only the view that gets the lock first restarts: most views are
        # killed, so that kills reach into the later ones' restarts too.
        if rnd.random() < 0.9:
            threading.Timer(rnd.uniform(0, 2 * typical), kill_if_running, (p,)).start()
        procs.append(p)
    for p in procs:
        out, err = p.communicate(timeout=60)
        if p.returncode == -signal.SIGKILL:
            killed += 1
            statuses["killed restart view"] = statuses.get("killed restart view", 0) + 1
            continue
        statuses["restart view"] = statuses.get("restart view", 0) + 1
        if p.returncode != 0 or sanitizer_report(err):
            faults.append("a restart view: status %d, %r %r" % (p.returncode, out[-200:], err[-300:]))
    status, page, _ = game.get("log=1")
    if status != 0:
        faults.append("the view after the restart round: status %d %r" % (status, page[-120:]))
    faults += restart_faults(before, game.dir, ended=True)
    for i in range(1, 13):
        game.register(i)
    make_running(game)
    game.get("log=1")
    return faults, killed, dropped


def locked_image(path):
    """The data file read under a shared lock, as a request would see it."""
    with open(path, "rb") as f:
        deadline = time.monotonic() + 10
        while True:
            try:
                fcntl.lockf(f, fcntl.LOCK_SH | fcntl.LOCK_NB)
                break
            except OSError:
                if time.monotonic() > deadline:
                    return None
                time.sleep(0.001)
        return f.read()


def kill_if_running(p):
    if p.poll() is None:
        try:
            p.send_signal(signal.SIGKILL)
        except ProcessLookupError:
            pass


def median_duration(game, n=15):
    times = []
    for _ in range(n):
        t = time.monotonic()
        game.get("log=1")
        times.append(time.monotonic() - t)
    return sorted(times)[n // 2]


def kill_loop(program, seconds):
    with tempfile.TemporaryDirectory(prefix="game-kill-") as d:
        creation = gs.creation_fields()
        game = Game(program, d, players=12)
        game.creation = creation
        rnd = random.Random(int(os.environ.get("KILL_SEED", "0")) or None)
        typical = median_duration(game)
        deadline = time.monotonic() + seconds
        serial = rounds = started = killed = 0
        confirmed, killed_comments, faults, statuses = set(), set(), [], {}
        restarts = 0
        while time.monotonic() < deadline and not faults:
            rounds += 1
            if rounds % 8 == 0:  # every eighth round restarts the game
                restarts += 1
                round_faults, round_killed, dropped = restart_round(game, rnd, typical, statuses)
                started += 17
                killed += round_killed
                confirmed -= dropped
                killed_comments -= dropped
                faults += ["round %d (a restart): %s" % (rounds, f) for f in round_faults]
                faults += check_stored(game, confirmed, killed_comments, "round %d" % rounds)
                continue
            procs = []
            for _ in range(16):
                serial += 1
                body, comment = request_mix(game, rnd, serial)
                p = gs.start(program, d, body=body, query=None if body else "log=1")
                if body:
                    p.stdin.write(body)
                p.stdin.close()
                p.stdin = None
                kill_at = rnd.uniform(0, typical) if rnd.random() < 0.5 else None
                if kill_at is not None:  # a timer per process, so that kills land mid-request
                    threading.Timer(kill_at, kill_if_running, (p,)).start()
                procs.append((p, comment, kill_at, time.monotonic()))
                started += 1
            mid = locked_image(game.path("data0001.cgi"))
            if mid is None or gamefile.invariant_faults(mid):
                faults.append("round %d: image under lock: %s" % (
                    rounds, "lock not had" if mid is None else gamefile.invariant_faults(mid)))
            for p, comment, kill_at, t0 in procs:
                out, err = p.communicate(timeout=60)
                status = p.returncode
                if status == -signal.SIGKILL:
                    killed += 1
                    if comment:
                        killed_comments.add(comment)
                    statuses["killed"] = statuses.get("killed", 0) + 1
                    continue
                name = game.page_name(gs.page_body(out)) or ("fatal" if b"Error : " in out else "other")
                statuses[name] = statuses.get(name, 0) + 1
                if status != 0 or sanitizer_report(err):
                    faults.append("round %d: status %d, %r %r" % (rounds, status, out[-200:], err[-300:]))
                if comment and name in CONFIRMED_MOVE_PAGES:
                    confirmed.add(comment)
            faults += check_stored(game, confirmed, killed_comments, "round %d" % rounds)
        detail = ("%d rounds (%d of them restarts), %d requests of 16 in flight, %d killed "
                  "(typical request %.1f ms); pages: %s" % (rounds, restarts, started, killed, typical * 1000,
                                 ", ".join("%s %d" % kv for kv in sorted(statuses.items()))))
        report("kill: data file whole and consistent, log whole, confirmed moves in the log or one archive",
               not faults, "; ".join(faults[:5]) if faults else detail, figures=True)


def kill_creation(program, tries=150):
    """Creations killed at random moments: no game, a whole game, or (the
    one window no exit handler covers) an empty file, which holds no game:
    the next creation takes it over."""
    outcomes = {"no data file": 0, "whole game": 0, "empty data file": 0}
    faults = []
    with tempfile.TemporaryDirectory(prefix="game-killcreate-") as root:
        body = gs.form(gs.creation_fields())
        t = time.monotonic()
        probe = os.path.join(root, "probe")
        gs.lay_out(probe)
        gs.run(program, probe, body=body)
        typical = time.monotonic() - t
        rnd = random.Random()
        for n in range(tries):
            d = os.path.join(root, str(n))
            gs.lay_out(d)
            p = gs.start(program, d, body=body)
            p.stdin.write(body)
            p.stdin.close()
            p.stdin = None
            threading.Timer(rnd.uniform(0, typical), kill_if_running, (p,)).start()
            p.communicate(timeout=60)
            data = os.path.join(d, "data0001.cgi")
            if not os.path.exists(data):
                outcomes["no data file"] += 1
            elif os.path.getsize(data) == 0:
                outcomes["empty data file"] += 1
                status, page, _ = gs.run(program, d, body=body)
                image = gs.read(d, "data0001.cgi")
                bad = gamefile.invariant_faults(image)
                if status != 0 or bad:
                    faults.append("try %d: creation over the empty file: status %d, %s" % (n, status, bad))
            else:
                image = gs.read(d, "data0001.cgi")
                bad = gamefile.invariant_faults(image)
                if bad:
                    faults.append("try %d: %s" % (n, bad))
                else:
                    outcomes["whole game"] += 1
            shutil.rmtree(d)
    report("kill: a killed creation leaves no game or a whole one, never a torn one", not faults,
           "; ".join(faults[:3]) if faults else "%d creations: %s" % (
               tries, ", ".join("%s %d" % kv for kv in outcomes.items())), figures=True)


# ---------------------------------------------------------------- restarts

ARCHIVES = ["bbsd0001.log.%d" % n for n in range(1, 10)]
# The game's own rotation name, and the one that all games once shared.
ROTATION_NAMES = ["bbsd0001_tmp", "bbsd_tmp"]
LOG_SET = ["bbsd0001.log"] + ARCHIVES + ROTATION_NAMES
# What a restart writes: the rotation's links, renames and unlinks, the new
# log's first entry, an emptied log, the saves, the page.
RESTART_CALLS = ("link", "rename", "unlink", "ftruncate", "write", "pwrite64")


def log_set(directory):
    """The log, its archives and the rotation names as they lie: name -> bytes."""
    return {n: gs.read(directory, n) for n in LOG_SET if os.path.exists(os.path.join(directory, n))}


def moves_in(files):
    """(comment -> count over the log and its archives, faults of their
    entries); what lies under a rotation name is in neither."""
    counts, faults = {}, []
    for name, data in sorted(files.items()):
        if name in ROTATION_NAMES:
            continue
        entries, bad = gamefile.parse_log(data)
        faults += ["%s: %s" % (name, f) for f in bad]
        for c, k in gamefile.comment_counts(entries).items():
            counts[c] = counts.get(c, 0) + k
    return counts, faults


END_ENTRY = "\nゲーム終了。\n".encode("euc_jp")


def rotated(before, ended=False):
    """The archives that one rotation makes of `before`: the log (with the
    end entry added when the view `ended` the game) is archive 1, archive n
    is n + 1, archive 9 is gone."""
    after = {"bbsd0001.log.1": before["bbsd0001.log"] + (END_ENTRY if ended else b"")}
    for n in range(1, 9):
        if "bbsd0001.log.%d" % n in before:
            after["bbsd0001.log.%d" % (n + 1)] = before["bbsd0001.log.%d" % n]
    return after


def restart_faults(before, directory, ended=False):
    """How the log set in `directory` differs from `before` restarted once:
    archived once, nothing under a rotation name, a new log of one start entry."""
    now = log_set(directory)
    faults = []
    archives = {k: v for k, v in now.items() if k in ARCHIVES}
    expected = rotated(before, ended)
    if archives != expected:
        faults.append("archives %s, not the log set rotated once" % sorted(
            k for k in set(archives) | set(expected) if archives.get(k) != expected.get(k)))
    for name in ROTATION_NAMES:
        if name in now:
            faults.append("%s left behind" % name)
    entries, bad = gamefile.parse_log(now.get("bbsd0001.log", b""))
    if bad or [e["kind"] for e in entries] != ["start"]:
        faults.append("the new log is %r, not one start entry" % now.get("bbsd0001.log", b"")[:200])
    state = gamefile.decode(gs.read(directory, "data0001.cgi"))["state"]
    if state != 3:
        faults.append("state %d after the restart, not 3 (waiting)" % state)
    return faults


def store_image(path, image):
    """Writes a data file image under the game's lock, as a request would."""
    with open(path, "rb+") as f:
        fcntl.lockf(f, fcntl.LOCK_EX)
        f.write(image)


def make_restart_due(game):
    """The game stored as finished and half-way through its pause: the next
    view clears the board and archives the log (the next start ten minutes
    ahead)."""
    now = int(time.time())
    store_image(game.path("data0001.cgi"), gamefile.with_fields(
        game.image(), state=2, start_time=now - 7200, end_seconds=3600, last_update=now - 3600,
        next_start=now + 600))


def make_running(game):
    """The cleared game stored as started a moment ago, so that the next
    view makes it running."""
    now = int(time.time())
    store_image(game.path("data0001.cgi"), gamefile.with_fields(
        game.image(), start_time=now - 10, next_start=now - 10, end_seconds=3600))


def archive_text(n):
    """An archived game of one start entry and one move, commented a<n>."""
    return ("-" * 33 + "\n2001/04/01(Sun) 21:00 ゲーム開始\n" + "-" * 33 + "\n\n"
            "04/01 21:0%d x:01 y:0%d 地雷を設置 host : 127.0.0.1\nold%d「a%d」\n" % (
                n % 10, n % 10, n, n)).encode("euc_jp")


def make_end_and_restart_due(game):
    """The game stored as running, its forced end an hour ago and the next
    start on its grid ten minutes ahead: the next view ends it and, being
    past the pause's half-way point, clears the board and archives the log."""
    now = int(time.time())
    turn = game.state()["turn_seconds"]
    store_image(game.path("data0001.cgi"), gamefile.with_fields(
        game.image(), state=1, start_time=now - 7200, end_seconds=3600, restart_seconds=7800 - turn,
        last_update=now - 3600))


def restart_site(program, d, archives=9, running=False):
    """A game of three players with a confirmed claim and mine each,
    archives 1 to `archives`, and its restart due (and its end, when
    `running`)."""
    game = Game(program, d, players=3)
    confirmed = set()
    for i in range(1, 4):
        for command, cell, page_name in ((0, lambda: START_CELLS[i - 1], "o_put.html"),
                                         (1, lambda: game.mine_cells(i)[0], "o_mine.html")):
            comment = "r%d-%d" % (i, command)
            status, page, _ = game.move(i, command, *cell(), comment)
            assert status == 0 and game.page_name(page) == page_name, page[-200:]
            confirmed.add(comment)
    for n in range(1, archives + 1):
        with open(game.path("bbsd0001.log.%d" % n), "wb") as f:
            f.write(archive_text(n))
    (make_end_and_restart_due if running else make_restart_due)(game)
    return game, confirmed | {"a%d" % n for n in range(1, 9)}  # a9 is the one dropped


# As a filesystem without hard links answers link(): the rotation renames.
NO_LINKS = ["-e", "inject=link:error=EPERM"]


def killed_at(program, point, no_links=False):
    """strace's command line for game.cgi, SIGKILL injected into the n-th
    call of one system call: point is (name, n)."""
    return (["strace", "-qq", "-o", "/dev/null", "-e", "inject=%s:signal=KILL:when=%d" % point]
            + (NO_LINKS if no_links else []) + [program])


def count_calls(program, d, no_links=False):
    """How often a restart view makes each of RESTART_CALLS."""
    report_path = os.path.join(d, "..", "strace-count")
    line = (["strace", "-qq", "-o", report_path, "-e", "trace=" + ",".join(RESTART_CALLS)]
            + (NO_LINKS if no_links else []) + [program])
    subprocess.run(line, cwd=d, env=gs.environment(query="log=1"), capture_output=True, timeout=60)
    counts = {}
    with open(report_path) as f:
        for row in f:
            name = row.split("(", 1)[0].strip()
            if name in RESTART_CALLS:
                counts[name] = counts.get(name, 0) + 1
    os.remove(report_path)
    return counts


def killed_restarts(program):
    """A restart view killed at each of its writes, links, renames and
    unlinks in turn, then (a second round) its retry killed at the same
    point again; the next plain view then leaves the log archived exactly
    once and every confirmed move in exactly one of the log and archives.
    Once for a finished game, once for a running one that the view ends too."""
    if shutil.which("strace") is None:
        skip("kill: restarts killed at each step", "strace is not installed")
        return
    if subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"], capture_output=True).returncode != 0:
        skip("kill: restarts killed at each step", "this machine does not let strace trace")
        return
    for running in (False, True):
        with tempfile.TemporaryDirectory(prefix="game-restart-") as root:
            killed_restart_points(program, root, running)
    with tempfile.TemporaryDirectory(prefix="game-restart-") as root:
        killed_restart_points(program, root, False, no_links=True)


def killed_restart_points(program, root, running, no_links=False):
    base = os.path.join(root, "base")
    game, confirmed = restart_site(program, base, running=running)
    before = log_set(base)
    probe = os.path.join(root, "probe")
    shutil.copytree(base, probe)
    counts = count_calls(program, probe, no_links)
    # The next view meets the same filesystem.
    next_view = program
    if no_links:
        next_view = os.path.join(root, "no-links-game.cgi")
        with open(next_view, "w") as f:
            # LeakSanitizer does not run under a tracer; the leak check is the plain views'.
            f.write("#!/bin/sh\nASAN_OPTIONS=detect_leaks=0 exec strace -qq -o /dev/null %s %s\n" % (
                " ".join(NO_LINKS), program))
        os.chmod(next_view, 0o755)
    # Without hard links every link fails: there is no kill point in one.
    points = [(name, n) for name in RESTART_CALLS for n in range(1, counts.get(name, 0) + 1)
              if not (no_links and name == "link")]
    faults, tried = [] if counts.get("rename") else ["strace saw no rename in a restart"], 0
    for point in points:
        for kills in (1, 2):
            d = os.path.join(root, "%s-%d-%d" % (point + (kills,)))
            shutil.copytree(base, d)
            for k in range(kills):
                p = subprocess.run(killed_at(program, point, no_links), cwd=d,
                                   env=gs.environment(query="log=1"), capture_output=True, timeout=60)
                if k == 0 and p.returncode != -signal.SIGKILL:
                    faults.append("%s #%d: not killed (status %d)" % (point + (p.returncode,)))
            status, page, err = gs.run(next_view, d, query="log=1")
            tried += 1
            where = "killed %d time(s) at %s #%d" % ((kills,) + point)
            if status != 0:
                faults.append("%s: the next view: status %d %r" % (where, status, page[-120:]))
            faults += ["%s: %s" % (where, f) for f in restart_faults(before, d, ended=running)]
            moves, bad = moves_in(log_set(d))
            faults += ["%s: %s" % (where, f) for f in bad]
            for c in sorted(confirmed):
                if moves.get(c, 0) != 1:
                    faults.append("%s: confirmed move %s is in the log set %d times" % (
                        where, c, moves.get(c, 0)))
            shutil.rmtree(d)
    report("kill: a %s%s killed at any of its %d steps is finished by the next view, "
           "the log archived once" % ("view that ends and restarts a game" if running else "restart",
                                      " without hard links" if no_links else "", len(points)), not faults,
           "%d faults: %s" % (len(faults), "; ".join(faults[:4])) if faults else "%d kill points (%s), %d runs" % (
               len(points), ", ".join("%s %d" % kv for kv in sorted(counts.items())), tried),
           figures=True)


# ---------------------------------------------------------------- signal

# The signals by which a web server, a terminal or a limit ends a request.
HELD_SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGPIPE, signal.SIGALRM,
                signal.SIGXCPU)
# Where a request writes a file or holds signals: each signal is sent at each
# of these calls, and one signal in turn at each other call.
WRITING_CALLS = ("write", "pwrite64", "link", "rename", "unlink", "ftruncate", "rt_sigprocmask")


def traced_calls(program, d, body=None, query=None):
    """The system calls of one request, in order, each as (name, n): its
    n-th call of that name."""
    trace = os.path.join(d, "..", "strace-calls")
    subprocess.run(["strace", "-qq", "-o", trace, program], cwd=d, env=signal_environment(body, query),
                   input=body or b"", capture_output=True, timeout=60)
    calls, seen = [], {}
    with open(trace) as f:
        for row in f:
            name = row.split("(", 1)[0].strip()
            if not name.isidentifier():
                continue
            seen[name] = seen.get(name, 0) + 1
            calls.append((name, seen[name], row))
    os.remove(trace)
    return calls


def signal_environment(body, query):
    env = gs.environment(body, query)
    env["ASAN_OPTIONS"] = "detect_leaks=0"  # LeakSanitizer does not run under a tracer
    return env


def log_stage_of_move(comment):
    def stage(before, d):
        old, new = before["bbsd0001.log"], gs.read(d, "bbsd0001.log")
        if new == old:
            return 0
        entries, bad = gamefile.parse_log(new[len(old):]) if new.startswith(old) else ([], ["rewritten"])
        return 1 if not bad and [e.get("comment") for e in entries] == [comment] else "log %r" % new[-120:]
    return stage


def data_stage_of_move(slot, comment):
    def stage(image, d):
        now = gs.read(d, "data0001.cgi")
        if now == image:
            return 0
        bad = gamefile.invariant_faults(now)
        if bad:
            return "data file: %s" % bad
        return 1 if gamefile.decode(now)["players"][slot]["comment"] == comment.encode() else "data file other"
    return stage


def log_stage_of_restart(ended):
    """0: the log set as it was; 1 (when the view ends the game): the end
    entry added, nothing archived; 2: archived once, a new log begun."""
    def stage(before, d):
        now = log_set(d)
        if now == before:
            return 0
        if ended and now == dict(before, **{"bbsd0001.log": before["bbsd0001.log"] + END_ENTRY}):
            return 1
        bad = [f for f in restart_faults(before, d, ended) if not f.startswith("state ")]
        return 2 if not bad else "log set: %s" % "; ".join(bad)
    return stage


def data_stage_of_restart(ended):
    states = {1: 0, 2: 1, 3: 2} if ended else {2: 0, 3: 2}
    def stage(image, d):
        now = gs.read(d, "data0001.cgi")
        if gamefile.invariant_faults(now):
            return "data file: %s" % gamefile.invariant_faults(now)
        return states.get(gamefile.decode(now)["state"], "state %d" % gamefile.decode(now)["state"])
    return stage


def log_stage_of_creation(before, d):
    path = os.path.join(d, "bbsd0001.log")
    data = gs.read(d, "bbsd0001.log") if os.path.exists(path) else b""
    if not data:
        return 0
    entries, bad = gamefile.parse_log(data)
    return 1 if not bad and [e["kind"] for e in entries] == ["start"] else "log %r" % data[:120]


def data_stage_of_creation(image, d):
    path = os.path.join(d, "data0001.cgi")
    now = gs.read(d, "data0001.cgi") if os.path.exists(path) else b""
    if not now:
        return 0
    return "data file: %s" % gamefile.invariant_faults(now) if gamefile.invariant_faults(now) else 1


def signal_cases(program, root):
    """(what, site, request body, request query, log stage, data stage):
    each stage function names how far the request got by the log (the log
    set) and by the data file; they agree when the request wrote both or
    neither."""
    moves = os.path.join(root, "moves")
    game = Game(program, moves, players=2)
    status, page, _ = game.move(1, 0, *START_CELLS[0], "first")
    assert status == 0 and game.page_name(page) == "o_put.html", page[-200:]
    claim = gs.form(gs.move_fields(game.name(2), 0, *START_CELLS[1], "s-claim", "pw0002"))
    mine = gs.form(gs.move_fields(game.name(1), 1, *game.mine_cells(1)[0], "s-mine", "pw0001"))
    restart_site(program, os.path.join(root, "restart"))
    restart_site(program, os.path.join(root, "end"), running=True)
    creation = os.path.join(root, "create")
    gs.lay_out(creation)
    return [
        ("a claim", moves, claim, None, log_stage_of_move("s-claim"), data_stage_of_move(2, "s-claim")),
        ("a mine", moves, mine, None, log_stage_of_move("s-mine"), data_stage_of_move(1, "s-mine")),
        ("a restart view", os.path.join(root, "restart"), None, "log=1", log_stage_of_restart(False),
         data_stage_of_restart(False)),
        ("a view that ends and restarts the game", os.path.join(root, "end"), None, "log=1",
         log_stage_of_restart(True), data_stage_of_restart(True)),
        ("a creation", creation, gs.form(gs.creation_fields()), None, log_stage_of_creation,
         data_stage_of_creation),
    ]


def signal_runs(points):
    """(call, signal) pairs: every signal at each writing call, one signal in
    turn at each other call."""
    return [(point, sig) for i, point in enumerate(points) for sig in (
        HELD_SIGNALS if point[0] in WRITING_CALLS else [HELD_SIGNALS[i % len(HELD_SIGNALS)]])]


def default_dispositions():
    """In the child: every held signal at its default action. A shell without
    job control starts its background commands with SIGINT and SIGQUIT
    ignored, and an ignored signal would end nothing."""
    for sig in HELD_SIGNALS:
        signal.signal(sig, signal.SIG_DFL)


def signalled_run(program, site, d, body, query, point, sig, stages):
    """One request in a copy of `site` with `sig` sent at `point`: its faults."""
    shutil.copytree(site, d)
    before_log = log_set(site)
    data = os.path.join(site, "data0001.cgi")
    before_image = gs.read(site, "data0001.cgi") if os.path.exists(data) else b""
    line = ["strace", "-qq", "-o", "/dev/null", "-e",
            "inject=%s:signal=%s:when=%d" % (point[0], sig.name, point[1]), program]
    p = subprocess.run(line, cwd=d, env=signal_environment(body, query), input=body or b"",
                       capture_output=True, timeout=60, preexec_fn=default_dispositions)
    where = "%s at %s #%d" % (sig.name, point[0], point[1])
    faults = []
    if p.returncode != -sig:  # held, never lost
        faults.append("%s: status %d, not ended by the signal" % (where, p.returncode))
    at_log, at_data = stages[0](before_log, d), stages[1](before_image, d)
    if at_log != at_data or isinstance(at_log, str):
        faults.append("%s: the log says %s, the data file %s" % (where, str(at_log)[:160], str(at_data)[:160]))
    shutil.rmtree(d)
    return faults, at_log


def signalled_requests(program):
    """Each request that writes the log and the data file gets each
    terminating signal (strace) at each of its system calls from the
    opening of the data file on: the request then ends by that signal, and
    its log and data file agree, both written or neither. The signal
    is held while the request writes and takes effect after."""
    if shutil.which("strace") is None:
        skip("signal: signals at each step of a write", "strace is not installed")
        return
    if subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"], capture_output=True).returncode != 0:
        skip("signal: signals at each step of a write", "this machine does not let strace trace")
        return
    with tempfile.TemporaryDirectory(prefix="game-signal-") as root:
        for what, site, body, query, log_stage, data_stage in signal_cases(program, root):
            probe = os.path.join(root, "probe")
            shutil.copytree(site, probe)
            calls = traced_calls(program, probe, body, query)
            shutil.rmtree(probe)
            first = next(i for i, c in enumerate(calls) if '"data0001.cgi"' in c[2])
            points = [c[:2] for c in calls[first:] if c[0] != "exit_group"]
            runs = signal_runs(points)
            faults, reached = [], {}
            for point, sig in runs:
                run_faults, stage = signalled_run(program, site, os.path.join(root, "run"), body, query,
                                                  point, sig, (log_stage, data_stage))
                faults += run_faults
                if not run_faults:
                    reached[stage] = reached.get(stage, 0) + 1
            report("signal: %s with a signal at any of its %d steps: ended by it, log and data file "
                   "agree" % (what, len(points)), not faults,
                   "%d faults: %s" % (len(faults), "; ".join(faults[:4])) if faults else
                   "%d runs, stopped at stage %s" % (len(runs), ", ".join(
                       "%s: %d" % kv for kv in sorted(reached.items()))), figures=True)


# ---------------------------------------------------------------- disk

def mount_tmpfs(directory, size):
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0700" % size, "tmpfs", directory],
                       capture_output=True, text=True)
    return r.returncode == 0, (r.stderr or r.stdout).strip()


def fill(directory, keep_pages=0):
    """Fills the filesystem; then frees `keep_pages` pages again."""
    path = os.path.join(directory, "filler")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    try:
        for chunk in (65536, 4096, 1):
            while True:
                try:
                    if os.write(fd, b"\0" * chunk) < chunk:
                        break
                except OSError:
                    break
    finally:
        os.close(fd)
    size = os.path.getsize(path)
    os.truncate(path, max(0, size - size % 4096 - keep_pages * 4096))
    return path


def full_disk(program):
    if os.geteuid() != 0:
        skip("disk", "needs root to mount a small tmpfs; not root here")
        return
    root = tempfile.mkdtemp(prefix="game-disk-")
    ok, why = mount_tmpfs(root, 512 * 1024)
    if not ok:
        os.rmdir(root)
        skip("disk", "this machine refuses to mount a tmpfs (%s)" % why)
        return
    try:
        full_disk_log(program, os.path.join(root, "log"))
        shutil.rmtree(os.path.join(root, "log"))
        full_disk_creation(program, os.path.join(root, "create"))
        shutil.rmtree(os.path.join(root, "create"))
        full_disk_restart(program, os.path.join(root, "restart"))
    finally:
        subprocess.run(["umount", root])
        os.rmdir(root)


def full_disk_log(program, d):
    # Long names and comments, so that the log's last page fills up quickly.
    game = Game(program, d, players=19, name_size=32)
    for i in range(1, 20):
        x, y = START_CELLS[i - 1] if i <= 8 else game.free_cells_near(lambda c: 1 <= c <= 20)[0]
        game.move(i, 0, x, y, ("claim%d" % i).ljust(30, "-"))
    filler = fill(d)
    # A registration and a view need no new space: saved in place.
    status, page, _ = game.register(20)
    report("disk: a registration on a full disk is saved in place",
           status == 0 and game.state()["player_count"] == 20, "status %d %r" % (status, page[-120:]))
    # A wrong password's count needs room of its own: without it the count
    # is lost and the operator told, never the game.
    image = game.image()
    status, page, err = game.post(gs.move_fields(game.name(1), 0, 1, 1, "guess", "wrongpass"))
    report("disk: a wrong password on a full disk is answered, its count lost, the game as it was",
           status == 0 and "パスワードが違います".encode(gs.EUC) in page and game.image() == image
           and b"password tries write : No space left on device" in err,
           "status %d %r %r" % (status, page[-120:], err[-200:]))
    status, page, _ = game.get("log=1")
    report("disk: the game page shows on a full disk", status == 0 and game.page_name(page) == "o_view.html",
           "status %d %r" % (status, page[-120:]))
    # Mines until the log needs a page that the disk does not have.
    failed = None
    for n in range(400):
        i = n % 19 + 1
        cells = game.mine_cells(i)
        if not cells:
            continue
        image, log = game.image(), game.log()
        status, page, err = game.move(i, 1, *cells[0], ("full%d" % n).ljust(30, "-"))
        if status != 0:
            failed = (status, page, image, log)
            break
    if failed is None:
        report("disk: a move whose log entry does not fit is lost as a whole", False,
               "no move failed on the full disk")
    else:
        status, page, image, log = failed
        entries, faults = gamefile.parse_log(game.log())
        ok = (status == 1 and page.endswith(b"Error : bbs data write : No space left on device")
              and game.image() == image and game.log() == log and not faults)
        report("disk: a move whose log entry does not fit is lost as a whole", ok,
               "status %d, %r, data file %s, log %s" % (
                   status, page[-60:], "unchanged" if game.image() == image else "CHANGED",
                   "unchanged" if game.log() == log else "CHANGED"))
    os.remove(filler)
    status, page, _ = game.move(1, 1, *(game.mine_cells(1) or [(1, 1)])[0], "after")
    report("disk: moves work again once there is room", status == 0, "status %d" % status)


def full_disk_creation(program, d):
    gs.lay_out(d)
    fill(d, keep_pages=1)  # room for the log's first page, none for the data file
    status, page, _ = gs.run(program, d, body=gs.form(gs.creation_fields()))
    log = os.path.join(d, "bbsd0001.log")
    log_bytes = gs.read(d, "bbsd0001.log") if os.path.exists(log) else b""
    ok = (status == 1 and page.startswith(b"Error : game data write")
          and not os.path.exists(os.path.join(d, "data0001.cgi")) and log_bytes == b"")
    report("disk: a creation whose first save does not fit leaves no game and no log entry", ok,
           "status %d, %r, data file %s, log %r" % (status, page[-80:], os.path.exists(
               os.path.join(d, "data0001.cgi")), log_bytes[:60]))
    os.remove(os.path.join(d, "filler"))
    status, page, _ = gs.run(program, d, body=gs.form(gs.creation_fields()))
    report("disk: the game can be created once there is room", status == 0 and
           len(gs.read(d, "data0001.cgi")) == gamefile.FILE_SIZE, "status %d %r" % (status, page[-80:]))


def retried_restart(game, before, confirmed, request, expected_end, what, lift=None, tries=6):
    """A due restart whose view fails `tries` times (`request`, each ending
    with `expected_end`), then succeeds (after `lift`) as a plain view: the data
    file keeps the finished game through the failures, and the log is
    archived once in all, not once per failed view."""
    image = game.image()
    faults, first = [], None
    for n in range(tries):
        status, page, _ = request()
        if status != 1 or not page.endswith(expected_end):
            faults.append("view %d: status %d, %r" % (n + 1, status, page[-80:]))
        if game.image() != image:
            faults.append("view %d changed the data file" % (n + 1))
        if first is None:
            first = log_set(game.dir)
        elif log_set(game.dir) != first:
            faults.append("view %d changed the log set again: %s" % (n + 1, sorted(log_set(game.dir))))
    if lift:
        lift()
    status, page, _ = game.get("log=1")
    if status != 0:
        faults.append("the view afterwards: status %d %r" % (status, page[-80:]))
    faults += restart_faults(before, game.dir)
    moves, bad = moves_in(log_set(game.dir))
    faults += bad + ["confirmed move %s is in the log set %d times" % (c, moves.get(c, 0))
                     for c in sorted(confirmed) if moves.get(c, 0) != 1]
    report("%s, the log archived once" % what, not faults, "; ".join(faults[:4]))


def full_disk_restart(program, d):
    # Eight archives: dropping the ninth would free the page that the new
    # log needs.
    game, confirmed = restart_site(program, d, archives=8)
    before = log_set(d)
    filler = fill(d)
    retried_restart(game, before, confirmed, lambda: game.get("log=1"),
                    b"Error : bbs data write : No space left on device",
                    "disk: a restart fails on a full disk in six views, then succeeds once there is room",
                    lift=lambda: os.remove(filler))


# ---------------------------------------------------------------- fsize

def file_size_limit(limit):
    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # EFBIG rather than death
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return apply


def cut_short_saves(program):
    with tempfile.TemporaryDirectory(prefix="game-fsize-") as d:
        game = Game(program, d, players=2)
        limited = file_size_limit(1000)  # the log is shorter, the data file longer
        cases = [
            ("a registration", lambda: game.register(3, preexec_fn=limited)),
            ("a claim", lambda: game.move(1, 0, *START_CELLS[0], "cut", preexec_fn=limited)),
        ]
        for what, request in cases:
            image, log = game.image(), game.log()
            status, page, err = request()
            ok = (status == 1 and page.startswith(b"Error : game data write")
                  and game.image() == image and game.log() == log)
            report("fsize: %s whose save is cut short keeps the previous state and log" % what, ok,
                   "status %d, %r, data file %s, log %s" % (
                       status, page[-60:], "unchanged" if game.image() == image else "CHANGED",
                       "unchanged" if game.log() == log else "CHANGED"))
    # A restart's new log (101 bytes) beyond the limit of 50, and within
    # that of 1000, where its save is cut short instead.
    for limit, end, what in ((50, b"Error : bbs data write : File too large", "its new log's first entry"),
                             (1000, b"Error : game data write", "its save")):
        with tempfile.TemporaryDirectory(prefix="game-fsize-restart-") as d:
            game, confirmed = restart_site(program, d)
            before = log_set(d)
            limited = file_size_limit(limit)
            retried_restart(game, before, confirmed, lambda: game.get("log=1", preexec_fn=limited), end,
                            "fsize: a restart with %s cut short, six times, then not" % what)


# ---------------------------------------------------------------- missing

def missing_files(program):
    with tempfile.TemporaryDirectory(prefix="game-missing-") as d:
        waiting = os.path.join(d, "waiting")
        running = os.path.join(d, "running")
        later = Game(program, waiting, players=1, start_in_past=-86400)
        game = Game(program, running, players=2, mines=3)
        admin = [("mode", "admin_s"), ("log", 1), ("admin_pass", "adminpass")]
        mine1 = lambda: game.mine_cells(1)[0]
        # (template, site, request, saved afterwards): in the order they run,
        # since the moves build on one another.
        cases = [
            ("o_view.html", running, lambda g: g.get("log=1"), None),
            ("o_error.html", running, lambda g: g.get("log=0"), None),
            ("o_error2.html", running, lambda g: g.post(gs.move_fields("", 0, 1, 1, "", "")), None),
            ("o_user_s.html", running, lambda g: g.get("mode=user_s&log=1"), None),
            ("o_admin_s.html", running, lambda g: g.post(admin), None),
            ("o_rq_pass.html", running, lambda g: g.get("mode=rq_pass_s&log=1"), None),
            ("o_no_start.html", waiting, lambda g: g.move(1, 0, 7, 7, ""), None),
            ("o_put_error.html", running, lambda g: g.move(1, 0, 1, 1, ""), None),
            ("o_mine_error.html", running, lambda g: g.move(1, 1, 1, 1, ""), None),
            ("o_put.html", running, lambda g: g.move(1, 0, 7, 7, "m-put"), "m-put"),
            ("o_time.html", running, lambda g: g.move(1, 0, 7, 8, ""), None),
            ("o_mine.html", running, lambda g: g.move(1, 1, *mine1(), "m-mine"), "m-mine"),
            ("o_expl.html", running, lambda g: g.move(2, 0, *mined_cell(g, 1), "m-expl"), "m-expl"),
            ("o_mine_expl.html", running, lambda g: g.move(1, 1, *mine_again(g), "m-mexp"), "m-mexp"),
            ("o_mine_nothing.html", running, lambda g: g.move(1, 1, *mine1(), ""), None),
        ]
        for template, site, request, saved in cases:
            g = game if site == running else later
            path = os.path.join(site, template)
            kept = gs.read(site, template)
            os.remove(path)
            try:
                status, page, err = request(g)
            finally:
                with open(path, "wb") as f:
                    f.write(kept)
            expected = {"o_view.html": "game_view", "o_user_s.html": "user_s",
                        "o_admin_s.html": "admin_s"}.get(template, template)
            line = b"Error : %s : No such file or directory" % expected.encode()
            ok = status == 1 and page.endswith(line)
            if saved is not None:
                counts = gamefile.comment_counts(gamefile.parse_log(g.log())[0])
                ok = ok and counts.get(saved) == 1 and not gamefile.invariant_faults(g.image())
            report("missing: %s ends with status 1 and %r%s" % (
                template, line.decode(), ", the move saved and logged" if saved else ""),
                ok, "status %d, ends %r" % (status, page[-80:]))
        # game.conf: what needs the key ends; the game page does not need it.
        conf = gs.read(running, "game.conf")
        os.remove(os.path.join(running, "game.conf"))
        image = game.image()
        for what, request in [("a registration", lambda: game.register(5)),
                              ("a move", lambda: game.move(2, 0, 9, 9, "noconf")),
                              ("a settings view", lambda: game.post(admin))]:
            status, page, _ = request()
            ok = (status == 1 and page.endswith(b"Error : game.conf : No such file or directory")
                  and game.image() == image)
            report("missing: game.conf: %s ends with status 1, nothing stored" % what, ok,
                   "status %d, ends %r" % (status, page[-80:]))
        status, page, _ = game.get("log=1")
        report("missing: game.conf: the game page still shows", status == 0 and
               game.page_name(page) == "o_view.html", "status %d" % status)
        with open(os.path.join(running, "game.conf"), "wb") as f:
            f.write(b"password_key = 00\n")
        status, page, _ = game.register(5)
        report("missing: a game.conf with a bad key ends with 'Error : game.conf'",
               status == 1 and page.endswith(b"Error : game.conf") and game.image() == image,
               "status %d, ends %r" % (status, page[-80:]))
        with open(os.path.join(running, "game.conf"), "wb") as f:
            f.write(conf)


def mined_cell(game, slot):
    board = game.state()["board"]
    for i, c in enumerate(board):
        if c == -slot:
            return i // 15 + 1, i % 15 + 1
    raise AssertionError("no mine of slot %d" % slot)


def mine_again(game):
    """A cell of player 1's mine, laid first when none lies on the board."""
    try:
        return mined_cell(game, 1)
    except AssertionError:
        game.move(1, 1, *game.mine_cells(1)[0], "")
        return mined_cell(game, 1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("--seconds", type=float, default=40)
    ap.add_argument("--only", default="kill,signal,disk,fsize,missing")
    a = ap.parse_args()
    program = os.path.abspath(a.program)
    cases = {"kill": lambda: (kill_loop(program, a.seconds), kill_creation(program),
                              killed_restarts(program)), "disk": lambda: full_disk(program),
             "fsize": lambda: cut_short_saves(program), "missing": lambda: missing_files(program),
             "signal": lambda: signalled_requests(program)}
    print("faults: %s" % program, flush=True)
    for name in a.only.split(","):
        cases[name]()
    failed = [r for r in results if r[1] is False]
    print("faults: %d ok, %d failed, %d skipped" % (
        sum(1 for r in results if r[1]), len(failed), sum(1 for r in results if r[1] is None)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
