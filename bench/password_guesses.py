#!/usr/bin/env python3
"""Wrong passwords per minute through a served site.

Against a fresh site served by scripts/serve.sh (no game yet), creates game
1 with a start in the past, registers one player, opens the game with a
view, then for SECONDS each sends wrong passwords as fast as one client can,
first to the settings form (the administrator) and then as moves (the
player), and counts which were checked ("wrong password") and which were
held back unchecked.

    bench/password_guesses.py --port N [--seconds 60]
"""
import argparse
import http.client
import time
import urllib.parse

WRONG_ADMIN = "管理人のパスワードが違います。".encode("euc-jp")
WRONG_PLAYER = "パスワードが違います".encode("euc-jp")
HELD_BACK = "パスワードの間違いが続いたため".encode("euc-jp")


def post(conn, fields):
    body = urllib.parse.urlencode(fields, encoding="euc-jp")
    conn.request("POST", "/game.cgi", body,
                 {"Content-Type": "application/x-www-form-urlencoded"})
    response = conn.getresponse()
    return response.read()


def set_up(conn):
    start = time.gmtime(time.time() - 120)
    page = post(conn, [
        ("mode", "create"), ("pass1", "adminpass"), ("pass2", "adminpass"),
        ("hp", ""), ("mail", "admin@example.jp"),
        ("yy", start.tm_year), ("md", start.tm_mon), ("dd", start.tm_mday),
        ("hh", start.tm_hour), ("mm", start.tm_min),
        ("end_time", 48), ("turn_time", 1), ("next_time", 1440),
        ("maxplayer", 10), ("mine", 5), ("mine_range", 2), ("mine_bonus", 4)])
    assert "ゲームを作成しました".encode("euc-jp") in page, page
    page = post(conn, [("mode", "new_user"), ("log", 1), ("name", "player"),
                       ("mail", ""), ("pass1", "playerpass"),
                       ("pass2", "playerpass"), ("icon", 1)])
    assert "登録完了しました".encode("euc-jp") in page, page
    conn.request("GET", "/game.cgi?log=1")
    conn.getresponse().read()


def measure(conn, what, fields, wrong, seconds):
    checked = held = other = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        page = post(conn, fields)
        if wrong in page:
            checked += 1
        elif HELD_BACK in page:
            held += 1
        else:
            other += 1
    per_minute = checked * 60 / seconds
    print(f"{what}: {checked + held + other} requests in {seconds} s; "
          f"{checked} checked ({per_minute:.0f} a minute), {held} held back, "
          f"{other} other")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--seconds", type=int, default=60)
    args = parser.parse_args()
    conn = http.client.HTTPConnection("127.0.0.1", args.port)
    set_up(conn)
    measure(conn, "administrator (admin_s)",
            [("mode", "admin_s"), ("log", 1), ("admin_pass", "wrongpass")],
            WRONG_ADMIN, args.seconds)
    measure(conn, "player (mode=game)",
            [("mode", "game"), ("log", 1), ("name", "player"),
             ("pass", "wrongpass"), ("command", 0), ("x", 8), ("y", 8),
             ("coment", "")], WRONG_PLAYER, args.seconds)


if __name__ == "__main__":
    main()
