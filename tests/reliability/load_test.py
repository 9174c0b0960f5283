#!/usr/bin/env python3
"""Load through the real server: scripts/serve.sh serves a fresh site on a
free loopback port, the test creates game 1 with a start in the past, and
many clients at once view the game page, register, claim, lay mines, open
the settings form and ask for password reminders, all on that one game.
Afterwards the stored game must hold exactly what the pages confirmed.

  load_test.py [--clients N] [--requests N] [--seconds S] [--port P]

Reminders go to addresses of the test domain game-cgi.test, which the
test set-up of exim (scripts/setup-exim-for-tests.sh) keeps in the queue;
the test removes them from the queue afterwards. Nothing leaves the machine:
the server listens on 127.0.0.1 only and the domain is a reserved one.

Prints the figures (requests, concurrency, latency, outcomes by kind,
failures by kind); exits 1 when anything confirmed was lost or the stored
game breaks a rule, or when a request failed in a way other than a visible
lock timeout.
"""

import argparse
import fcntl
import http.client
import json
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

import gamefile
import gamesite as gs

MAIL_DOMAIN = "game-cgi.test"
START_CELLS = [(7, 7), (7, 9), (9, 7), (9, 9), (5, 8), (11, 8), (8, 5), (8, 11)]
CONFIRMED_MOVES = {"o_put.html", "o_expl.html", "o_mine.html", "o_mine_expl.html"}
LOCK_TIMEOUT = "Error : game data open : Resource temporarily unavailable"
REGISTERED = "登録完了しました"
MAIL_SENT = "メールを送信しました。"
STATUS_TEXT = re.compile(r'role="(?:status|alert)">(.*?)</p>', re.S)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """scripts/serve.sh in the background, in a site directory of its own."""

    def __init__(self, directory, port):
        self.dir, self.port = directory, port
        self.out = open(os.path.join(directory, "serve.out"), "wb")
        self.proc = subprocess.Popen(
            [os.path.join(gs.REPO, "scripts", "serve.sh"), "--port", str(port), "--dir", directory,
             "--tz", "UTC"], stdout=self.out, stderr=subprocess.STDOUT, start_new_session=True)

    def wait_ready(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("serve.sh ended with %d: %s" % (self.proc.returncode, self.output()))
            try:
                c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=2)
                c.request("GET", "/index.html")
                if c.getresponse().status == 200:
                    return
            except OSError:
                pass
            time.sleep(0.2)
        raise RuntimeError("the server did not answer within %d s: %s" % (seconds, self.output()))

    def output(self):
        self.out.flush()
        with open(self.out.name, "rb") as f:
            return f.read()[-2000:].decode(errors="replace")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)  # lighttpd, exec'd by serve.sh
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.out.close()


class Client:
    """One browser: a keep-alive connection, reopened when the server closes it."""

    def __init__(self, port):
        self.port = port
        self.conn = None

    def send(self, method, body=None, query="log=1", program="game.cgi"):
        path = "/" + program + ("?" + query if method == "GET" else "")
        headers = {"Content-Type": "application/x-www-form-urlencoded"} if body else {}
        for attempt in (1, 2):
            try:
                if self.conn is None:
                    self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
                self.conn.request(method, path, body=body, headers=headers)
                r = self.conn.getresponse()
                return r.status, r.getheader("Content-Type", ""), r.read()
            except (http.client.RemoteDisconnected, BrokenPipeError, ConnectionResetError):
                self.conn.close()
                self.conn = None
                if attempt == 2:
                    raise


class Load:
    def __init__(self, port, requests, seconds, run_id):
        self.port, self.budget, self.run_id = port, requests, run_id
        self.deadline = time.monotonic() + seconds
        self.lock = threading.Lock()
        self.titles = {t: names[0] for t, names in gs.template_titles().items()}
        self.sent = 0
        self.latencies = {}  # request kind -> [seconds]
        self.outcomes = {}   # (request kind, outcome) -> count
        self.failures = {}   # failure kind -> count
        self.examples = {}   # failure kind -> an example
        self.players = {}    # confirmed name -> (icon, password, mail)
        self.claimed = {}    # name -> cells whose claim it confirmed (1-based)
        self.confirmed_moves = set()
        self.unconfirmed_moves = set()  # a page came back that did not confirm the move
        self.failed_moves = set()       # an error instead of a page
        self.mails = 0
        self.serial = 0

    def take(self):
        with self.lock:
            if self.sent >= self.budget or time.monotonic() > self.deadline:
                return None
            self.sent += 1
            self.serial += 1
            return self.serial

    def mail_of(self, name):
        return "load-%s-%s@%s" % (self.run_id, name, MAIL_DOMAIN)

    def pick_request(self, rnd, serial):
        """(kind, method, fields or query, extra): one request of the mix."""
        with self.lock:
            players = list(self.players.items())
        r = rnd.random()
        if r < 0.10 or (r >= 0.35 and not players):
            i = rnd.randint(1, 40)
            name = "p%02d" % i
            fields = gs.registration_fields(name, rnd.randint(1, 20), self.mail_of(name),
                                            password="pass%02d" % i)
            return "register", "POST", fields, name
        if r < 0.35:
            return "view", "GET", "log=1", None
        name, (icon, password, mail) = rnd.choice(players)
        comment = "L%s-%d" % (self.run_id, serial)
        if r < 0.55:
            x, y = rnd.choice(START_CELLS) if rnd.random() < 0.3 else (rnd.randint(3, 13), rnd.randint(3, 13))
            return "claim", "POST", gs.move_fields(name, 0, x, y, comment, password), comment
        if r < 0.80:  # mostly next to a cell the player claimed, where a mine may go
            x, y = rnd.randint(3, 13), rnd.randint(3, 13)
            with self.lock:
                own = list(self.claimed.get(name, ()))
            if own and rnd.random() < 0.8:
                cx, cy = rnd.choice(own)
                x, y = cx + rnd.choice((-1, 0, 1)), cy + rnd.choice((-1, 0, 1))
            return "mine", "POST", gs.move_fields(name, 1, x, y, comment, password), comment
        if r < 0.90:
            return "admin_s", "POST", [("mode", "admin_s"), ("log", 1), ("admin_pass", "adminpass")], None
        return "rq_pass", "POST", [("mode", "rq_pass"), ("log", 1), ("name", name), ("mail", mail)], None

    def outcome(self, status, content_type, body):
        """(outcome, failure kind or None) of one response."""
        if status != 200:
            return "HTTP %d" % status, "HTTP %d" % status
        if content_type != "text/html":  # the program's own header, passed on
            return "Content-Type %r" % content_type, "Content-Type %r" % content_type
        text = gs.message(body)
        if text.startswith("Error : ") or "\nError : " in text:
            line = text[text.find("Error : "):].strip()
            return line, ("lock timeout" if line == LOCK_TIMEOUT else line)
        template = self.titles.get(gs.title(body))
        if template is None:
            return "unknown page", "unknown page"
        m = STATUS_TEXT.search(text) if template in ("o_error.html", "o_error2.html") else None
        return (template + (": " + m.group(1).strip() if m else "")), None

    def record(self, kind, extra, fields, out, fail):
        if kind in ("claim", "mine"):
            template = out.split(":")[0]
            target = (self.failed_moves if fail else self.confirmed_moves if template in CONFIRMED_MOVES
                      else self.unconfirmed_moves)
            target.add(extra)
            f = dict(fields)
            if kind == "claim" and template == "o_put.html":
                self.claimed.setdefault(f["name"], []).append((int(f["x"]), int(f["y"])))
        elif kind == "register":
            if REGISTERED in out:
                f = dict(fields)
                self.players[extra] = (int(f["icon"]), f["pass1"], f["mail"])
        elif kind == "rq_pass" and MAIL_SENT in out:
            self.mails += 1

    def client(self, seed):
        try:
            self.run_client(seed)
        except Exception as e:  # the test's own fault: counted, never hidden
            with self.lock:
                self.failures["load test error"] = self.failures.get("load test error", 0) + 1
                self.examples.setdefault("load test error", repr(e))

    def run_client(self, seed):
        rnd = random.Random(seed)
        c = Client(self.port)
        while True:
            serial = self.take()
            if serial is None:
                return
            kind, method, what, extra = self.pick_request(rnd, serial)
            body = gs.form(what) if method == "POST" else None
            t = time.monotonic()
            try:
                out, fail = self.outcome(*c.send(method, body, what if method == "GET" else None))
            except OSError as e:
                out = fail = "connection: %s" % type(e).__name__
            took = time.monotonic() - t
            with self.lock:
                self.latencies.setdefault(kind, []).append(took)
                self.outcomes[(kind, out)] = self.outcomes.get((kind, out), 0) + 1
                if fail:
                    self.failures[fail] = self.failures.get(fail, 0) + 1
                    self.examples.setdefault(fail, (kind, out))
                self.record(kind, extra, what, out, fail)


def stall(load, data_file, seconds, log):
    """Holds the game's lock for `seconds` once half the requests are sent,
    as a stuck request would: the requests meanwhile must fail visibly."""
    while load.sent < load.budget // 2 and time.monotonic() < load.deadline:
        time.sleep(0.01)
    with open(data_file, "r+b") as f:
        fcntl.lockf(f, fcntl.LOCK_EX)
        log.append(time.monotonic())
        time.sleep(seconds)
    log.append(time.monotonic())


def percentile(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(p * len(v)))] if v else 0.0


def create_game(port):
    c = Client(port)
    status, _, page = c.send("POST", gs.form(gs.creation_fields()))
    if status != 200 or b"Error : " in page:
        raise RuntimeError("creation failed: %d %r" % (status, page[-300:]))
    status, _, page = c.send("GET", None, "log=1")  # the first view makes the game running
    if status != 200:
        raise RuntimeError("first view failed: %d" % status)


def check_game(load, htdocs):
    """Every way in which the stored game differs from what the pages said."""
    faults = []
    image = gs.read(htdocs, "data0001.cgi")
    faults += gamefile.invariant_faults(image)
    if len(image) != gamefile.FILE_SIZE:
        return faults
    g = gamefile.decode(image)
    stored = {p["name"].decode(): p["icon"] for p in g["players"][1:g["player_count"] + 1]}
    confirmed = {n: v[0] for n, v in load.players.items()}
    if g["player_count"] != len(confirmed):
        faults.append("player_count %d, %d registrations confirmed" % (g["player_count"], len(confirmed)))
    if stored != confirmed:
        faults.append("stored players %r differ from confirmed %r" % (stored, confirmed))
    if g["state"] != 1:
        faults.append("state %d, not running" % g["state"])
    entries, log_faults = gamefile.parse_log(gs.read(htdocs, "bbsd0001.log"))
    faults += log_faults
    counts = gamefile.comment_counts(entries)
    for c in load.confirmed_moves:
        if counts.get(c, 0) != 1:
            faults.append("confirmed move %s logged %d times" % (c, counts.get(c, 0)))
    for c in load.unconfirmed_moves | load.failed_moves:
        if counts.get(c, 0) != 0:
            faults.append("move %s not confirmed but logged %d times" % (c, counts.get(c, 0)))
    strangers = set(counts) - load.confirmed_moves - load.unconfirmed_moves - load.failed_moves
    if strangers:
        faults.append("log holds moves nobody sent: %r" % sorted(strangers)[:5])
    return faults


# What the server must never hand out, also under other spellings of the path.
PRIVATE = ["/data0001.cgi", "/game.conf", "/bbsd0001.log", "/bbsd0001.log.1", "/bbsd0001_tmp", "/bbsd_tmp",
           "/o_view.html", "/o_admin_s.html", "/data0001.cgi?log=1", "/./game.conf", "//game.conf",
           "/gifs/../game.conf", "/gifs/%2e%2e/data0001.cgi", "/%67ame.conf", "/data0001%2ecgi",
           "/game.cgi/../bbsd0001.log", "/game.conf%00.gif", "/GAME.CONF", "/o_view.html%3f"]


def refused_files(port):
    """The private paths that the server answered with anything but a refusal."""
    served = []
    for path in PRIVATE:
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        c.request("GET", path)
        r = c.getresponse()
        body = r.read()
        if not 400 <= r.status < 500:
            served.append("%s: HTTP %d, %d bytes" % (path, r.status, len(body)))
        c.close()
    return served


def queued_mail(run_id):
    """Queue ids of this run's reminders (exiqgrep matches the recipient)."""
    try:
        r = subprocess.run(["exiqgrep", "-i", "-r", "load-%s-" % run_id], capture_output=True, text=True)
    except OSError:  # no exim on this machine
        return []
    return r.stdout.split() if r.returncode == 0 else []


def exim_holds_test_domain():
    try:
        r = subprocess.run(["exim4", "-bP", "hold_domains"], capture_output=True, text=True)
    except OSError:
        return False
    return r.returncode == 0 and MAIL_DOMAIN in r.stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--clients", type=int, default=24)
    ap.add_argument("--requests", type=int, default=5000)
    ap.add_argument("--seconds", type=float, default=180)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--stall", type=float, default=7,
                    help="seconds for which the test itself holds the game's lock mid-run (0: never)")
    ap.add_argument("--json", help="write the figures here too")
    ap.add_argument("--keep", action="store_true", help="keep the site directory")
    a = ap.parse_args()
    if not exim_holds_test_domain():
        print("load: exim does not hold mail for %s (run scripts/setup-exim-for-tests.sh as root); "
              "reminders to that reserved domain will bounce locally" % MAIL_DOMAIN)
    run_id = "%x" % (int(time.time()) & 0xffffff)
    directory = tempfile.mkdtemp(prefix="game-load-")
    port = a.port or free_port()
    server = Server(directory, port)
    code = 1
    try:
        server.wait_ready(600)  # serve.sh builds first
        create_game(port)
        load = Load(port, a.requests, a.seconds, run_id)
        t0 = time.monotonic()
        threads = [threading.Thread(target=load.client, args=(i,)) for i in range(a.clients)]
        stalled = []
        if a.stall > 0:
            threads.append(threading.Thread(target=stall, args=(
                load, os.path.join(directory, "htdocs", "data0001.cgi"), a.stall, stalled)))
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        elapsed = time.monotonic() - t0
        faults = check_game(load, os.path.join(directory, "htdocs"))
        # An archive and the temporary name exist only at times; made here so
        # that the refusal is of a file that is there.
        for name in ("bbsd0001.log.1", "bbsd0001_tmp", "bbsd_tmp"):
            with open(os.path.join(directory, "htdocs", name), "w") as f:
                f.write("private\n")
        served = refused_files(port)
        print("load: %d private paths asked for, %s" % (
            len(PRIVATE), "all refused" if not served else "SERVED: " + "; ".join(served)))
        faults += ["the server hands out " + s for s in served]
        queued = len(queued_mail(run_id))
        print("load: %d reminder mails of this run in exim's queue" % queued)
        if exim_holds_test_domain() and queued != load.mails:
            faults.append("%d reminders confirmed, %d mails queued" % (load.mails, queued))
        if stalled:
            print("load: the test held the game's lock for %.1f s mid-run" % (stalled[1] - stalled[0]))
        code = print_figures(load, a.clients, elapsed, faults, a.json)
    finally:
        server.stop()
        ids = queued_mail(run_id)
        if ids:
            subprocess.run(["exim", "-Mrm"] + ids, capture_output=True)
        print("load: %d reminder mails of this run removed from exim's queue" % len(ids))
        if a.keep:
            print("load: site kept in %s" % directory)
        else:
            shutil.rmtree(directory, ignore_errors=True)
    return code


def print_figures(load, clients, elapsed, faults, json_path):
    every = [x for v in load.latencies.values() for x in v]
    print("load: %d requests from %d concurrent clients in %.1f s (%.0f requests/s)" % (
        len(every), clients, elapsed, len(every) / elapsed))
    print("load: latency p50 %.1f ms, p99 %.1f ms, max %.1f ms" % (
        percentile(every, 0.5) * 1000, percentile(every, 0.99) * 1000, max(every) * 1000))
    for kind in sorted(load.latencies):
        v = load.latencies[kind]
        print("load:   %-9s %5d requests, p50 %6.1f ms, p99 %6.1f ms" % (
            kind, len(v), percentile(v, 0.5) * 1000, percentile(v, 0.99) * 1000))
    print("load: outcomes by kind:")
    for (kind, out), n in sorted(load.outcomes.items()):
        print("load:   %-9s %5d  %s" % (kind, n, out[:90]))
    print("load: confirmed: %d registrations, %d moves, %d reminder mails" % (
        len(load.players), len(load.confirmed_moves), load.mails))
    lock_timeouts = load.failures.get("lock timeout", 0)
    others = {k: v for k, v in load.failures.items() if k != "lock timeout"}
    print("load: lock timeouts (visible 'Error : game data open'): %d" % lock_timeouts)
    print("load: other failures: %s" % (", ".join("%s: %d (e.g. %s)" % (k, v, load.examples[k])
                                                 for k, v in others.items()) or "none"))
    print("load: stored game: %s" % ("; ".join(faults[:10]) if faults else
                                      "3788 bytes, every rule holds, every confirmed change is there"))
    if json_path:
        with open(json_path, "w") as f:
            json.dump({"requests": len(every), "clients": clients, "seconds": elapsed,
                       "p50_ms": percentile(every, 0.5) * 1000, "p99_ms": percentile(every, 0.99) * 1000,
                       "failures": load.failures, "faults": faults,
                       "outcomes": {"%s | %s" % k: v for k, v in load.outcomes.items()}}, f, indent=1,
                      ensure_ascii=False)
    return 1 if faults or others else 0


if __name__ == "__main__":
    sys.exit(main())
