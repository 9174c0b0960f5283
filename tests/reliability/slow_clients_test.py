#!/usr/bin/env python3
"""Slow clients against the served default: scripts/serve.sh serves a fresh
site on a free loopback port, the test creates game 1, then opens thousands
of slow connections from one address (127.0.0.1): some send nothing, the
others send a request's first line and then one byte of a header every few
seconds, never ending it. While they are held, the game page and the history
are asked for from another loopback address (127.0.0.2) and from the same
one, and each must come back whole within a few seconds; and the
connections that sent nothing must have been closed by the server.

  slow_clients_test.py [--connections N] [--seconds S]

Prints one line per case and the figures; exits 1 when any case fails.
"""

import argparse
import errno
import http.client
import os
import resource
import socket
import sys
import tempfile
import time

import gamesite as gs
from load_test import Server, create_game, free_port

# The share of connections that send nothing: the server closes them once
# they have been idle for its read time-out; those that keep sending it keeps.
IDLE_SHARE = 0.2
# By then the server has closed every connection that sent nothing.
IDLE_CLOSED_WITHIN = 15
# Seconds between two bytes of a slow header: below every read time-out.
DRIBBLE_SECONDS = 2.0
PAGE_SECONDS = 5.0  # a page must come back within this, whole
REQUEST_LINE = b"GET /game.cgi?log=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "


class SlowClients:
    """Connections from one address, held open slowly."""

    def __init__(self, port, count):
        self.port, self.socks, self.refused, self.idle_closed = port, [], 0, 0
        for n in range(count):
            # Not waited for: past the server's limit a connection waits
            # in the kernel's queue, or in vain.
            s = socket.socket()
            s.setblocking(False)
            if s.connect_ex(("127.0.0.1", port)) not in (0, errno.EINPROGRESS):
                self.refused += 1
                s.close()
                continue
            self.socks.append([s, n >= count * IDLE_SHARE, REQUEST_LINE])
        self.last = 0.0

    def dribble(self):
        """The request line on each sending connection, then one more header
        byte every few seconds; how many connections are still open."""
        if time.monotonic() - self.last < DRIBBLE_SECONDS:
            return len(self.socks)
        self.last = time.monotonic()
        kept = []
        for held in self.socks:
            s, sends, data = held
            if not sends:
                try:
                    s.recv(64)  # the end, or a time-out's answer: the server is done with it
                except BlockingIOError:
                    kept.append(held)  # still open
                    continue
                except OSError:
                    pass
                self.idle_closed += 1
                s.close()
                continue
            try:
                held[2] = data[s.send(data):] or b"a"
            except BlockingIOError:
                pass  # not yet accepted
            except OSError:  # closed by the server
                s.close()
                continue
            kept.append(held)
        self.socks = kept
        return len(kept)

    def close(self):
        for held in self.socks:
            held[0].close()


class SourceConnection(http.client.HTTPConnection):
    """An HTTP connection from a chosen local address."""

    def __init__(self, source, port):
        super().__init__("127.0.0.1", port, timeout=PAGE_SECONDS, source_address=(source, 0))


def ask(source, port, path):
    """(status or the error, seconds, body) of one GET from `source`."""
    t = time.monotonic()
    c = SourceConnection(source, port)
    try:
        c.request("GET", path)
        r = c.getresponse()
        body = r.read()
        return r.status, time.monotonic() - t, body
    except OSError as e:
        return "%s: %s" % (type(e).__name__, e), time.monotonic() - t, b""
    finally:
        c.close()


def page_faults(source, port, path, expect):
    status, seconds, body = ask(source, port, path)
    if status != 200 or expect not in body or seconds > PAGE_SECONDS:
        return ["%s from %s: %s after %.1f s, %d bytes" % (path, source, status, seconds, len(body))], seconds
    return [], seconds


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--connections", type=int, default=8000)
    ap.add_argument("--seconds", type=float, default=15, help="how long the slow clients are held")
    a = ap.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    # The server, started under the same limit, keeps half of its
    # descriptors for connections.
    need = 2 * a.connections + 512
    if hard != resource.RLIM_INFINITY and hard < need:
        print("skip  slow clients: %d connections need a limit of %d open files here, the limit is %d" % (
            a.connections, need, hard))
        return 0
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, a.connections + 512), hard))
    # The game page's own title, so that an error page does not pass.
    view_title = next(t for t, names in gs.template_titles().items() if "o_view.html" in names)
    expected = {"/game.cgi?log=1": view_title.encode(gs.EUC), "/history.cgi?log=1": b"</html>"}
    faults, times = [], []
    with tempfile.TemporaryDirectory(prefix="game-slow-") as d:
        port = free_port()
        server = Server(d, port)
        try:
            server.wait_ready(600)  # serve.sh builds first
            create_game(port)
            for path, expect in expected.items():
                faults += ["before the slow clients: " + f for f in page_faults("127.0.0.1", port, path, expect)[0]]
            slow = SlowClients(port, a.connections)
            opened = slow.dribble()
            t0 = time.monotonic()
            rounds = 0
            while time.monotonic() - t0 < a.seconds:
                rounds += 1
                for source in ("127.0.0.2", "127.0.0.1"):
                    for path, expect in expected.items():
                        slow.dribble()
                        f, seconds = page_faults(source, port, path, expect)
                        faults += ["round %d: %s" % (rounds, x) for x in f]
                        times.append(seconds)
                time.sleep(0.5)
            held = slow.dribble()
            idle = sum(1 for _, sends, _ in slow.socks if not sends)
            if idle and a.seconds >= IDLE_CLOSED_WITHIN:
                faults.append("%d idle connections still open after %.0f s" % (idle, a.seconds))
            slow.close()
        finally:
            server.stop()
    times.sort()
    ok = not faults
    print("%-5s slow clients: %d connections from 127.0.0.1 (%d refused at connect, %d idle, the others "
          "sending a header a byte every %.0f s; after %.0f s %d still open, %d idle ones closed by "
          "the server): game page and history answered from 127.0.0.2 and 127.0.0.1%s" % (
              "ok" if ok else "FAIL", a.connections, slow.refused, int(a.connections * IDLE_SHARE),
              DRIBBLE_SECONDS, a.seconds, held, slow.idle_closed,
              ": %d pages, slowest %.2f s, median %.3f s" % (len(times), times[-1], times[len(times) // 2])
              if ok and times else ": " + "; ".join(faults[:4])), flush=True)
    if not ok:
        print("      %d faults in %d pages asked for; %d connections were open" % (len(faults), len(times), opened))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
