"""A game site in a directory, and game.cgi run in it the way a web server
runs it: the directory as working directory, an exact CGI environment, the
body on standard input."""

import os
import shutil
import subprocess
import time
import urllib.parse

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SITE = os.path.join(REPO, "site")
# The key bytes lie where no ASCII or EUC-JP byte does, as the site's own
# set-up draws them.
TEST_KEY = "808182838485868788898a8b8c8d9091"
EUC = "euc_jp"


def lay_out(directory):
    """The templates of site/ and a game.conf with the test key."""
    os.makedirs(directory, exist_ok=True)
    for name in os.listdir(SITE):
        if name.startswith("o_") and name.endswith(".html"):
            shutil.copy(os.path.join(SITE, name), directory)
    with open(os.path.join(directory, "game.conf"), "w") as f:
        f.write("password_key = %s\n" % TEST_KEY)


def form(fields):
    """A urlencoded body of (name, value) pairs, texts sent as EUC-JP."""
    return urllib.parse.urlencode([(k, str(v)) for k, v in fields], encoding=EUC).encode()


def environment(body=None, query=None):
    env = {"REMOTE_ADDR": "127.0.0.1", "TZ": "UTC", "PATH": "/usr/bin:/bin"}
    if body is not None:
        env.update(REQUEST_METHOD="POST", CONTENT_LENGTH=str(len(body)))
    else:
        env.update(REQUEST_METHOD="GET", QUERY_STRING=query)
    return env


def start(program, directory, body=None, query=None, extra_env=None, **popen):
    env = environment(body, query)
    env.update(extra_env or {})
    p = subprocess.Popen([program], cwd=directory, env=env, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, **popen)
    return p


def run(program, directory, body=None, query=None, extra_env=None, **popen):
    """(exit status, page bytes after the CGI header, stderr bytes)."""
    p = start(program, directory, body, query, extra_env, **popen)
    out, err = p.communicate(body or b"", timeout=60)
    return p.returncode, page_body(out), err


def page_body(out):
    header = b"Content-type: text/html\n\n"
    return out[len(header):] if out.startswith(header) else out


def creation_fields(start_in_past=3600, turn_minutes=1, max_players=20, mines=100):
    """A creation form whose game starts `start_in_past` seconds ago (UTC)."""
    t = time.gmtime(time.time() - start_in_past)
    return [("mode", "create"), ("pass1", "adminpass"), ("pass2", "adminpass"),
            ("hp", "http://127.0.0.1/"), ("mail", "admin@game-cgi.test"),
            ("yy", t.tm_year), ("md", t.tm_mon), ("dd", t.tm_mday), ("hh", t.tm_hour),
            ("mm", t.tm_min), ("end_time", 1000), ("turn_time", turn_minutes),
            ("next_time", 1440), ("maxplayer", max_players), ("mine", mines),
            ("mine_range", 1), ("mine_bonus", 3)]


def registration_fields(name, icon, mail="", password="pw%04d"):
    pw = password % icon if "%" in password else password
    return [("mode", "new_user"), ("log", 1), ("name", name), ("mail", mail),
            ("pass1", pw), ("pass2", pw), ("icon", icon)]


def move_fields(name, command, x, y, comment, password):
    return [("mode", "game"), ("log", 1), ("name", name), ("pass", password),
            ("command", command), ("x", x), ("y", y), ("coment", comment)]


def title(page):
    """The page's <title> text, decoded, or None."""
    text = page.decode(EUC, "replace")
    a = text.find("<title>")
    b = text.find("</title>", a)
    return text[a + 7:b] if a >= 0 and b > a else None


def template_titles():
    """Template name by the <title> of site/'s templates, so that a page can
    be told by its title even as the templates change."""
    titles = {}
    for name in sorted(os.listdir(SITE)):
        if name.startswith("o_") and name.endswith(".html"):
            with open(os.path.join(SITE, name), "rb") as f:
                t = title(f.read())
            if t is not None:
                titles.setdefault(t, []).append(name)
    return titles


def message(page):
    """The text of a result page, decoded, for finding its message in."""
    return page.decode(EUC, "replace")


def read(directory, name):
    with open(os.path.join(directory, name), "rb") as f:
        return f.read()
