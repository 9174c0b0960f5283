#!/usr/bin/env python3
"""The site deployed for real, with the commands that docs/DEPLOY.md shows
(they live in scripts/ and the doc quotes them): under Debian's Apache 2.4,
under nginx with fcgiwrap, and under scripts/serve.sh's lighttpd, each on a
port of its own (never 80). Through each server a game is created from the
shell, two players register and claim a cell, and the log and the times are
checked in the zone that was set; the private files must be refused under
many spellings (path info after a program's name too), the careful headers
and compression must be there, each answer must say how long a cache may
keep it and a static file asked for again must cost a 304, a fault of the server's files must leave
game.cgi's line in that server's error log, the history of past games must
answer where the checkout builds it, a body that neither program takes as
its form must not cut its page short, the files' modes and owners must keep
other local users out, and an upgrade under traffic must not fail a
request, nor must the doc's nginx line for later, run again and again
under load. The site is then served by the previous release's
configuration (the newest commit whose configuration version differs) and
upgraded by the doc's one command while players view pages, register and
claim cells: no request fails (but for the restart of Apache's mod_cgid
daemon, each matched by its line in the error log), no write is lost, and
a program and a template laid out afterwards are run and refused with no
reload; the install step alone and the upgrade by the server's user
refuse such a site, naming what to run. Last, the doc's removal steps run, after which each server's
configuration must be the one it had before the game, its logs that hold
the players' addresses named by the doc, and the game no longer served.
Every server that the test starts is stopped by its own pid, and the
host's own server configurations are left as they were. Runs as root
(it writes instances of its own into /etc and adds a user).

  tests/deploy/deploy_test.py [--only apache,nginx,lighttpd] [--bench] [--fcgi-children N]

--bench: afterwards, requests per second of the game page (wrk, 8 and 64
clients) under each server. --fcgi-children: fcgiwrap's children (8).
"""

import argparse
import datetime
import gzip
import http.client
import itertools
import os
import pwd
import re
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.parse
import zoneinfo

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "reliability"))
import gamefile  # noqa: E402
import gamesite as gs  # noqa: E402

REPO = gs.REPO
SCRIPTS = os.path.join(REPO, "scripts")
BASE = "/var/tmp/game-cgi-deploy-test"
APACHE_CONFDIR = "/etc/apache2-gamecgitest"  # an instance of Apache of its own
OTHER_USER = "gamecgi-other"                 # a local user who must read nothing
ADMIN_PASSWORD = "adminpass"
FCGI_CHILDREN = 8
RELOADS = 12                                  # runs of the doc's nginx line for later, under load
MARK = b"NOT-FOR-THE-WEB"                     # in every private decoy file
REGISTERED = "登録完了しました"


def rendered_config(work, confdir, confdir_variable, deploy, written):
    """What a deploy script writes into `written` of a copy of the server's
    configuration directory, the server's own left untouched."""
    scratch = os.path.join(work, "render")
    shutil.rmtree(scratch, ignore_errors=True)
    shutil.copytree(confdir, scratch, symlinks=True)
    subprocess.run(deploy, capture_output=True, env=dict(os.environ, **{confdir_variable: scratch}))
    with open(os.path.join(scratch, written)) as f:
        text = f.read()
    shutil.rmtree(scratch)
    return text


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(args, env=None, **kw):
    """Runs a command, failing the test with its output when it fails."""
    full_env = dict(os.environ, **(env or {}))
    r = subprocess.run(args, env=full_env, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        raise RuntimeError("%s failed (%d):\n%s%s" % (" ".join(args), r.returncode, r.stdout, r.stderr))
    return r


def descendants(pid):
    """The pids of the processes below pid."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for c in children.get(todo.pop(), []):
            found.append(c)
            todo.append(c)
    return found


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def stop(pid, sig=signal.SIGTERM, proc=None):
    """Stops one server by its pid and checks that it and its children ended."""
    below = descendants(pid)
    if alive(pid):
        os.kill(pid, sig)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if proc is not None:
            proc.poll()
        if not alive(pid) and not any(alive(c) for c in below):
            return []
        time.sleep(0.1)
    left = [p for p in [pid] + below if alive(p)]
    for p in left:
        os.kill(p, signal.SIGKILL)
    return ["processes %r still ran 20 s after the server was stopped" % left]


class Site:
    """One deployed site: where its files lie and how it is addressed."""

    def __init__(self, name, directory, port, prefix, zone, user, error_log, host=None):
        self.name, self.dir, self.port, self.prefix = name, directory, port, prefix
        self.zone, self.user, self.host = zone, user, host or "127.0.0.1:%d" % port
        self.error_log = error_log  # where the server puts the programs' standard error
        self.setup_faults = []
        self.later = None    # the documented line after a change of the site, run under load
        self.removal = None  # the documented removal, compared with the configuration before the game
        self.deploy_previous = None  # serves the site by the previous release's configuration
        self.env = {}        # the environment that names the server's instance to the scripts
        self.config = None   # the game's server configuration
        self.confdir = None  # the server's configuration directory
        self.deploy_name = None  # the deploy script
        self.redeploy = None     # runs it again with the site's options
        self.render = None       # the configuration that the scripts of a directory write for the site
        self.work = os.path.dirname(directory)  # the deployment's scratch directory

    def request(self, method, path, body=None, headers=None, raw=False):
        """(status, headers with lower-case names, body); path under the prefix."""
        h = {"Host": self.host}
        h.update(headers or {})
        if body is not None:
            h["Content-Type"] = "application/x-www-form-urlencoded"
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            c.putrequest(method, path if raw else self.prefix + path, skip_host=True,
                         skip_accept_encoding=True)
            for k, v in h.items():
                c.putheader(k, v)
            if body is not None:
                c.putheader("Content-Length", str(len(body)))
            c.endheaders(body)
            r = c.getresponse()
            return r.status, {k.lower(): v for k, v in r.getheaders()}, r.read()
        finally:
            c.close()

    def wait_ready(self, proc, seconds=120):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if proc.poll() is not None:
                raise RuntimeError("%s ended with %d before it answered" % (self.name, proc.returncode))
            try:
                if self.request("GET", "index.html")[0] == 200:
                    return
            except OSError:
                pass
            time.sleep(0.2)
        raise RuntimeError("%s did not answer within %d s" % (self.name, seconds))


def fresh_dir(path, mode=0o755):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    os.chmod(path, mode)


def install(site):
    args = [os.path.join(SCRIPTS, "install-site.sh"), site.dir, "--tz", site.zone]
    if site.user != "root":
        args += ["--user", site.user]
    run(args)


def create_game(site):
    args = [os.path.join(SCRIPTS, "create-game.sh"), site.dir, "--mail", "admin@game-cgi.test",
            "--hp", "http://game-cgi.test/", "--turn", "1", "--mines", "5"]
    if site.user != "root":
        args += ["--user", site.user]
    run(args, env={"GAME_ADMIN_PASSWORD": ADMIN_PASSWORD})


# ---- the three deployments ----------------------------------------------

def deploy_apache(work, stoppers):
    """Debian's Apache in an instance of its own (README.multiple-instances):
    a copy of /etc/apache2 that listens on the test's port, default site and
    all; the game goes in with scripts/deploy-apache.sh."""
    port = free_port()
    suffix = APACHE_CONFDIR.split("/etc/apache2", 1)[1]
    site = Site("apache", os.path.join(work, "game"), port, "/game/", "Asia/Tokyo", "www-data",
                "/var/log/apache2%s/error.log" % suffix)
    install(site)
    create_game(site)  # before the server runs: nobody else can be first
    shutil.rmtree(APACHE_CONFDIR, ignore_errors=True)
    shutil.copytree("/etc/apache2", APACHE_CONFDIR, symlinks=True)
    with open(os.path.join(APACHE_CONFDIR, "ports.conf"), "w") as f:
        f.write("Listen 127.0.0.1:%d\n" % port)
    default = os.path.join(APACHE_CONFDIR, "sites-available", "000-default.conf")
    with open(default) as f:
        text = f.read().replace("<VirtualHost *:80>", "<VirtualHost *:%d>" % port)
    with open(default, "w") as f:
        f.write(text)
    instance_dirs = [d + suffix for d in ("/var/log/apache2", "/var/run/apache2", "/var/lock/apache2")]
    for d in instance_dirs:
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)

    def remove_instance_dirs():
        for d in instance_dirs:
            shutil.rmtree(d, ignore_errors=True)
        return []
    stoppers.append(remove_instance_dirs)
    env = {"APACHE_CONFDIR": APACHE_CONFDIR}
    fresh = config_snapshot(APACHE_CONFDIR)
    run([os.path.join(SCRIPTS, "deploy-apache.sh"), site.dir], env=env)
    site.setup_faults += doc_faults("<!-- written by scripts/deploy-apache.sh",
                                    os.path.join(APACHE_CONFDIR, "conf-available", "game-cgi.conf"),
                                    [(site.dir, "/var/www/game")])
    log = open(os.path.join(work, "apache.out"), "wb")
    proc = subprocess.Popen(["bash", "-c", '. "$APACHE_CONFDIR/envvars" && exec apache2 -d "$APACHE_CONFDIR" -DFOREGROUND'],
                            env=dict(os.environ, **env), stdout=log, stderr=subprocess.STDOUT)
    stoppers.append(lambda: stop(proc.pid, signal.SIGTERM, proc))
    site.wait_ready(proc)
    site.env, site.confdir, site.deploy_name = env, APACHE_CONFDIR, "deploy-apache.sh"
    site.config = os.path.join(APACHE_CONFDIR, "conf-available", "game-cgi.conf")

    def deploy_previous():
        previous, _ = previous_scripts(work)
        run([os.path.join(previous, "deploy-apache.sh"), site.dir], env=env)
        run(["apache2ctl", "graceful"], env=env)
    site.deploy_previous = deploy_previous
    site.redeploy = lambda: run([os.path.join(SCRIPTS, "deploy-apache.sh"), site.dir], env=env)

    site.render = lambda scripts: rendered_config(work, APACHE_CONFDIR, "APACHE_CONFDIR",
                                                  [os.path.join(scripts, "deploy-apache.sh"), site.dir],
                                                  "conf-available/game-cgi.conf")

    def removal():
        faults = logs_named(site, {os.path.join(instance_dirs[0], name): "/var/log/apache2/" + name
                                   for name in os.listdir(instance_dirs[0])})
        faults += run_doc_lines(removal_lines("**Apache.**"), {"/etc/apache2": APACHE_CONFDIR}, env)
        faults += served_no_more(site, "game.cgi?log=1")
        return faults + config_changes("Apache's configuration", fresh, config_snapshot(APACHE_CONFDIR))
    site.removal = removal
    return site


def deploy_nginx(work, stoppers):
    """Debian's nginx from a copy of /etc/nginx whose default site listens on
    the test's port too, so that only server_name brings a request to the
    game; fcgiwrap started by its init script, as without systemd."""
    port = free_port()
    site = Site("nginx", os.path.join(work, "game"), port, "/", "America/New_York", "www-data",
                os.path.join(work, "error.log"), host="game.test")
    install(site)
    create_game(site)
    confdir = os.path.join(work, "nginx")
    shutil.copytree("/etc/nginx", confdir, symlinks=True)
    main = os.path.join(confdir, "nginx.conf")
    with open(main) as f:
        text = f.read()
    text = (text.replace("/etc/nginx/", confdir + "/").replace("/var/log/nginx/", work + "/")
            .replace("pid /run/nginx.pid;", "pid %s/nginx.pid;" % work))
    with open(main, "w") as f:
        f.write(text)
    default = os.path.join(confdir, "sites-enabled", "default")
    with open(default) as f:
        text = re.sub(r"listen (\[::\]:)?80 default_server", r"listen \g<1>%d default_server" % port, f.read())
    os.remove(default)  # a link into /etc/nginx
    with open(default, "w") as f:
        f.write(text)
    env = {"NGINX_CONFDIR": confdir}
    fresh = config_snapshot(confdir)
    deploy = [os.path.join(SCRIPTS, "deploy-nginx.sh"), site.dir, "--server-name", "game.test",
              "--port", str(port), "--children", str(FCGI_CHILDREN)]
    run(deploy, env=env)
    faults = doc_faults("<!-- written by scripts/deploy-nginx.sh",
                        os.path.join(confdir, "sites-available", "game-cgi"),
                        [(site.dir, "/var/www/game"), ("game.test", "game.example.org"),
                         ("listen %d;" % port, "listen 80;"), ("[::]:%d;" % port, "[::]:80;"),
                         (site.zone, "Asia/Tokyo")])
    t = subprocess.run(["nginx", "-t", "-c", main], capture_output=True, text=True)
    if "[warn]" in t.stderr or t.returncode != 0:
        faults.append("nginx -t: %s" % t.stderr.strip())

    # Debian's init script, reading the settings that deploy-nginx.sh wrote
    # beside this configuration instead of the host's /etc/default/fcgiwrap.
    pidfile = "/run/fcgiwrap.pid"
    if os.path.exists("/run/fcgiwrap.socket"):
        raise RuntimeError("an fcgiwrap runs already on /run/fcgiwrap.socket; stop it first")
    init = os.path.join(work, "fcgiwrap.init")
    with open("/etc/init.d/fcgiwrap") as f:
        text = f.read().replace("/etc/default/$NAME", os.path.join(confdir, "fcgiwrap.default"))
    with open(init, "w") as f:
        f.write(text)
    os.chmod(init, 0o755)
    run([init, "start"])
    fcgi_pids = set()

    def fcgiwrap_children():
        """The pids that the init script started, as its pid file names them."""
        deadline = time.monotonic() + 10
        while not os.path.exists(pidfile) and time.monotonic() < deadline:
            time.sleep(0.1)
        with open(pidfile) as f:
            pids = [int(p) for p in f.read().split()]
        fcgi_pids.update(pids)
        return pids
    running = fcgiwrap_children()
    if len(running) != FCGI_CHILDREN:
        faults.append("fcgiwrap runs %d children, not the %d asked for" % (len(running), FCGI_CHILDREN))

    def stop_fcgiwrap():
        out = []
        if os.path.exists(pidfile):
            fcgiwrap_children()
        for p in sorted(fcgi_pids):
            out += stop(p)
        for leftover in ("/run/fcgiwrap.socket", pidfile):
            if os.path.exists(leftover):
                os.remove(leftover)
        return out
    stoppers.append(stop_fcgiwrap)
    log = open(os.path.join(work, "nginx.out"), "wb")
    proc = subprocess.Popen(["nginx", "-c", main, "-g", "daemon off;"], stdout=log, stderr=subprocess.STDOUT)
    stoppers.append(lambda: stop(proc.pid, signal.SIGQUIT, proc))
    site.wait_ready(proc)
    # Any other name reaches Debian's default site, not the game.
    status, _, body = site.request("GET", "/game.cgi?log=1", headers={"Host": "127.0.0.1"}, raw=True)
    if status != 404:
        faults.append("nginx's default site answered /game.cgi with %d, not 404" % status)
    site.setup_faults = faults
    # The doc's commands, on this instance: its configuration, its pid file
    # and the init script that reads its fcgiwrap settings.
    doc_paths = {"/etc/nginx": confdir, "nginx -s reload": "nginx -c %s -s reload" % main,
                 "/etc/init.d/fcgiwrap": init}

    def later():
        """The deploy script again with the same children, as an upgrade runs
        it: it asks for nothing but a reload of nginx, and the doc's line
        for it, run again and again, fails no request under load."""
        out = []
        said = run(deploy, env=env).stderr.strip().splitlines()[-1]
        if not said.endswith("now: nginx -s reload"):
            out.append("deploy-nginx.sh run again with the same children says %r, not only nginx -s reload" % said)
        # Other children: then fcgiwrap must start again, and the script says so.
        more = deploy[:-1] + [str(FCGI_CHILDREN + 1)]
        said = run(more, env=env).stderr.strip().splitlines()[-1]
        if "start fcgiwrap" not in said:
            out.append("deploy-nginx.sh with other children says %r, not to start fcgiwrap again" % said)
        run(deploy, env=env)
        lines = doc_later_lines()
        if not lines:
            return out + ["docs/DEPLOY.md's nginx part has no line for later (after a change of the site)"]
        def reloads():  # a page cut off in a reload shows in some reloads only
            out = []
            for _ in range(RELOADS):
                out += run_doc_lines(lines, doc_paths, env)
                time.sleep(0.3)
            return out
        logged = os.path.getsize(site.error_log) if os.path.exists(site.error_log) else 0
        failures = load_while(site, reloads)
        # nginx 1.22's old worker now and then exits with a response in
        # flight ("open socket #N left in connection", then "aborting"): a
        # page cut off so, and only so, is counted and told, not failed.
        with open(site.error_log, encoding="utf-8", errors="replace") as f:
            f.seek(logged)
            aborted = len(re.findall(r"\[alert\].*open socket #\d+ left in connection", f.read()))
        cut = []
        for f in list(failures):
            if len(cut) < aborted and f.startswith("IncompleteRead"):
                failures.remove(f)
                cut.append(f)
        if cut:
            print("deploy_test: nginx: %d page(s) cut off by an old worker that nginx aborted in a reload"
                  % len(cut))
        if failures:
            out.append("%d requests failed while %r ran, e.g. %s" % (len(failures), lines, failures[0]))
        return out
    site.later = later
    site.env, site.confdir, site.deploy_name = env, confdir, "deploy-nginx.sh"
    site.config = os.path.join(confdir, "sites-available", "game-cgi")

    def deploy_previous():
        previous, _ = previous_scripts(work)
        run([os.path.join(previous, "deploy-nginx.sh")] + deploy[1:], env=env)
        run(["nginx", "-c", main, "-s", "reload"])
    site.deploy_previous = deploy_previous
    site.redeploy = lambda: run(deploy, env=env)

    site.render = lambda scripts: rendered_config(work, confdir, "NGINX_CONFDIR",
                                                  [os.path.join(scripts, "deploy-nginx.sh")] + deploy[1:],
                                                  "sites-available/game-cgi")

    def removal():
        out = logs_named(site, {os.path.join(work, name): "/var/log/nginx/" + name
                                for name in ("access.log", "error.log")})
        out += run_doc_lines(removal_lines("**nginx.**"), doc_paths, env)
        out += served_no_more(site, "game.cgi?log=1")
        running = fcgiwrap_children()
        if len(running) != 1:
            out.append("after the removal fcgiwrap runs %d children, not Debian's one" % len(running))
        out += config_changes("nginx's configuration", fresh, config_snapshot(confdir))
        try:
            out += removal_of_owners_settings()
        except RuntimeError as e:
            out.append(str(e))
        return out

    def removal_of_owners_settings():
        """A settings file of the owner's: the removal gives it back as it was."""
        out = []
        owner = 'DAEMON_OPTS="-f"\nFCGI_CHILDREN=3\n# the owner\'s\n'
        defaults = os.path.join(confdir, "fcgiwrap.default")
        with open(defaults, "w") as f:
            f.write(owner)
        run(deploy, env=env)
        with open(defaults) as f:
            text = f.read()
        if "\nFCGI_CHILDREN=%d\n" % FCGI_CHILDREN not in text or "\nFCGI_CHILDREN=3\n" in text:
            out.append("deploy-nginx.sh over the owner's fcgiwrap settings wrote %r" % text)
        run([os.path.join(SCRIPTS, "deploy-nginx.sh"), "--remove"], env=env)
        with open(defaults) as f:
            text = f.read()
        if text != owner:
            out.append("the removal left the owner's fcgiwrap settings as %r, not %r" % (text, owner))
        os.remove(defaults)
        return out
    site.removal = removal
    return site


def deploy_lighttpd(work, stoppers):
    """scripts/serve.sh on a port of its own."""
    port = free_port()
    site = Site("lighttpd", os.path.join(work, "htdocs"), port, "/", "Australia/Adelaide", "root",
                os.path.join(work, "cgi-stderr.log"))
    log = open(os.path.join(work, "serve.out"), "wb")
    proc = subprocess.Popen([os.path.join(SCRIPTS, "serve.sh"), "--port", str(port), "--dir", work,
                             "--tz", site.zone], stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    stoppers.append(lambda: stop(proc.pid, signal.SIGTERM, proc))  # lighttpd, exec'd
    site.wait_ready(proc, 600)
    create_game(site)
    site.config = os.path.join(work, "lighttpd.conf")

    with open(site.config) as f:
        fds = re.search(r"^server\.max-fds = (\d+)$", f.read(), re.M).group(1)

    def write_config(scripts, path):
        """The lighttpd.conf that the serve.sh of scripts writes for the site."""
        with open(os.path.join(scripts, "serve.sh")) as f:
            writer = re.search(r"^write_lighttpd_conf\(\) \{.*?^EOF\n\}$", f.read(), re.S | re.M).group(0)
        lib = os.path.join(scripts, "lib", "site_config.sh")
        run(["bash", "-c", '%s\nport=%d fds=%s tz=%s\n%s\nwrite_lighttpd_conf "$1" "$2" "$3"'
             % (". " + lib if os.path.exists(lib) else "", port, fds, site.zone, writer), "-",
             path, site.dir, site.error_log])

    def deploy_previous():
        """The previous release's serve.sh's lighttpd.conf, read by the
        running lighttpd at its graceful restart."""
        write_config(previous_scripts(work)[0], site.config)
        os.kill(proc.pid, signal.SIGUSR1)
    site.deploy_previous = deploy_previous

    def render(scripts):
        path = os.path.join(work, "render.conf")
        write_config(scripts, path)
        with open(path) as f:
            text = f.read()
        os.remove(path)
        return text
    site.render = render
    return site


DOC = os.path.join(REPO, "docs", "DEPLOY.md")


def doc_block(marker):
    """The fenced block that follows a marker comment in docs/DEPLOY.md."""
    with open(DOC, encoding="utf-8") as f:
        text = f.read()
    m = re.search(re.escape(marker) + r"[^\n]*\n```[a-z]*\n(.*?)\n```", text, re.S)
    return m.group(1) if m else None


def doc_faults(marker, written, replacements):
    """The file a script wrote, with the doc's example values put in, must
    be the doc's quote of it."""
    with open(written) as f:
        text = f.read().rstrip("\n")
    for old, new in replacements:
        text = text.replace(old, new)
    quoted = doc_block(marker)
    if quoted != text:
        return ["docs/DEPLOY.md's quote of %s differs from what the script writes:\n%s"
                % (os.path.basename(written), text)]
    return []


def doc_section(title):
    with open(DOC, encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"^## %s\n(.*?)(?=^## )" % re.escape(title), text, re.S | re.M)
    return m.group(1) if m else ""


def removal_lines(server):
    """The commands of the removal part for one server: the indented lines
    of its paragraph."""
    part = doc_section("4. Removing the game")
    m = re.search(re.escape(server) + r"(.*?)(?=\n\*\*|\Z)", part, re.S)
    return re.findall(r"^    (\S.*)$", m.group(1), re.M) if m else []


def doc_later_lines():
    """The command that the nginx part gives for later: the line after the
    comment that says so."""
    part = doc_section("3b. nginx with fcgiwrap")
    m = re.search(r"^    # [^\n]*\blater\b[^\n]*\n    (\S[^\n]*)$", part, re.M)
    return [m.group(1)] if m else []


def run_doc_lines(lines, paths, env):
    """Runs the doc's commands on the test's instances (their paths put in
    for the host's), without their comments."""
    faults = []
    for line in lines:
        command = line.split("  #", 1)[0].strip()
        for old, new in paths.items():
            command = command.replace(old, new)
        command = re.sub(r"(^|&& |; )scripts/", r"\g<1>%s/" % SCRIPTS, command)
        r = subprocess.run(["bash", "-c", command], env=dict(os.environ, **env), capture_output=True, text=True)
        if r.returncode != 0:
            faults.append("%r failed (%d): %s" % (command, r.returncode, r.stderr.strip()[-300:]))
    return faults


def load_while(site, action, clients=6):
    """Fetches the game page from several clients while action runs; the
    failed requests."""
    failures, done = [], threading.Event()

    def fetch():
        while not done.is_set():
            try:
                status, _, page = site.request("GET", "game.cgi?log=1")
                if status != 200 or b"Error" in page[:200] or len(page) < 10000:
                    failures.append("%d %r" % (status, page[:100]))
            except (OSError, http.client.HTTPException) as e:
                failures.append(repr(e)[:200])
    threads = [threading.Thread(target=fetch) for _ in range(clients)]
    for t in threads:
        t.start()
    try:
        time.sleep(0.5)
        failures += action()
        time.sleep(1)  # the requests right after it too
    finally:
        done.set()
        for t in threads:
            t.join()
    return failures


def served_no_more(site, path):
    """After the removal and the reload the server no longer runs the game."""
    deadline = time.monotonic() + 10
    while True:
        status, _, body = site.request("GET", path)
        if status == 404:
            return []
        if time.monotonic() > deadline:
            return ["after the removal %s%s answers %d, not 404" % (site.prefix, path, status)]
        time.sleep(0.2)


def logs_named(site, logs):
    """Every server log that holds a player's address is named where the
    removal speaks of personal data (logs maps this instance's files to the
    host's)."""
    part = doc_section("4. Removing the game")
    faults = []
    for path, host_path in sorted(logs.items()):
        try:
            with open(path, "rb") as f:
                holds = b"127.0.0.1" in f.read()
        except OSError:
            continue
        if holds and host_path not in part:
            faults.append("%s keeps the players' addresses, and the removal does not name it" % host_path)
    return faults


def config_snapshot(top):
    """Every entry below top, by its path from there: type, mode and bytes,
    or target."""
    found = {}
    for root, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(root, name)
            st = os.lstat(path)
            rel = os.path.relpath(path, top)
            if os.path.islink(path):
                found[rel] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                found[rel] = ("dir", st.st_mode)
            else:
                with open(path, "rb") as f:
                    found[rel] = ("file", st.st_mode, f.read())
    return found


def config_changes(what, fresh, after):
    return ["after the removal %s differs from the fresh one at %s" % (what, path)
            for path in sorted(set(fresh) | set(after)) if fresh.get(path) != after.get(path)]


DEPLOYMENTS = {"apache": deploy_apache, "nginx": deploy_nginx, "lighttpd": deploy_lighttpd}


# ---- what every deployment must do ---------------------------------------

def careful_headers(what, headers):
    faults = []
    if headers.get("x-content-type-options", "").lower() != "nosniff":
        faults.append("%s: no X-Content-Type-Options: nosniff" % what)
    if ("frame-ancestors 'none'" not in headers.get("content-security-policy", "")
            and headers.get("x-frame-options", "").upper() != "DENY"):
        faults.append("%s: framing by other sites is not refused" % what)
    if headers.get("referrer-policy", "").lower() != "same-origin":
        faults.append("%s: no Referrer-Policy: same-origin" % what)
    return faults


def local_minutes(zone):
    """The present minute and the one before, as the game writes times."""
    now = datetime.datetime.now(zoneinfo.ZoneInfo(zone))
    return {(now - datetime.timedelta(minutes=m)).strftime("%Y/%m/%d(%a) %H:%M") for m in (0, 1)}


def check_pages(site):
    faults = []
    status, h, body = site.request("GET", "")
    if status != 200 or b"game.cgi" not in body:
        faults.append("the entry page %s answered %d" % (site.prefix, status))
    if h.get("content-type", "").lower().replace(" ", "") != "text/html;charset=euc-jp":
        faults.append("the entry page's type is %r, not EUC-JP html" % h.get("content-type"))
    faults += careful_headers("the entry page", h)
    if site.prefix != "/":
        status, h, _ = site.request("GET", site.prefix.rstrip("/"), raw=True)
        if status != 301 or not h.get("location", "").endswith(site.prefix):
            faults.append("%s answered %d, not a redirect to %s" % (site.prefix.rstrip("/"), status, site.prefix))
        faults += careful_headers("the redirect to %s" % site.prefix, h)
    status, _, body = site.request("GET", "zone.js")
    if status != 200 or body != ('window.GAME_ZONE = "%s";\n' % site.zone).encode():
        faults.append("zone.js answered %d: %r" % (status, body[:80]))
    for path in ("create.html", "game.css", "game.js", "gifs/01.gif", "gifs/-1.gif"):
        if site.request("GET", path)[0] != 200:
            faults.append("%s is not served" % path)

    plain = site.request("GET", "game.cgi?log=1")
    status, h, body = site.request("GET", "game.cgi?log=1", headers={"Accept-Encoding": "gzip"})
    if status != 200 or h.get("content-type") not in ("text/html",):
        faults.append("the game page answered %d, type %r (the program's own, no charset)"
                      % (status, h.get("content-type")))
    faults += careful_headers("the game page", h)
    if h.get("content-encoding") != "gzip":
        faults.append("the game page (%d bytes) is sent uncompressed" % len(plain[2]))
    else:
        body = gzip.decompress(body)
        if gs.title(body) != gs.title(plain[2]) or len(body) < 10000:
            faults.append("the compressed game page does not unpack to the page")
    return faults


def check_game(site):
    faults = []
    titles = gs.template_titles()
    comments = []
    for i, (name, icon) in enumerate([("alice", 3), ("bob", 7)]):
        status, _, page = site.request("POST", "game.cgi", gs.form(gs.registration_fields(
            name, icon, "%s@game-cgi.test" % name, password="pw%s" % name)))
        if status != 200 or REGISTERED not in gs.message(page):
            faults.append("%s's registration: %d %r" % (name, status, gs.message(page)[-200:]))
        x, y = [(7, 7), (9, 9)][i]
        comment = "%s-%s" % (site.name, name)
        comments.append(comment)
        status, _, page = site.request("POST", "game.cgi", gs.form(gs.move_fields(
            name, 0, x, y, comment, "pw%s" % name)))
        if status != 200 or titles.get(gs.title(page)) != ["o_put.html"]:
            faults.append("%s's claim of (%d, %d): %d %r" % (name, x, y, status, gs.message(page)[-200:]))
    minutes = local_minutes(site.zone)
    log = gs.read(site.dir, "bbsd0001.log")
    entries, log_faults = gamefile.parse_log(log)
    faults += log_faults
    logged = [e["comment"] for e in entries if e["kind"] == "move"]
    if logged != comments:
        faults.append("the log holds the moves %r, not %r" % (logged, comments))
    times = re.findall(r"\d{4}/\d\d/\d\d\([A-Z][a-z]{2}\) \d\d:\d\d", log.decode("euc_jp", "replace"))
    if not times or times[-1] not in minutes:
        faults.append("the last log entry's time %r is not now in %s (%s)" % (times[-1:], site.zone, sorted(minutes)))
    status, _, page = site.request("GET", "game.cgi?log=1")
    text = gs.message(page)
    for c in comments:
        if c not in text:
            faults.append("the game page does not show the move %s" % c)
    if not any(m in text for m in minutes):
        faults.append("the game page shows no time of now in %s" % site.zone)
    g = gamefile.decode(gs.read(site.dir, "data0001.cgi"))
    if g["player_count"] != 2 or g["state"] != 1:
        faults.append("the stored game has %d players, state %d" % (g["player_count"], g["state"]))
    # Created to start at the present minute, also under summer time.
    if not time.time() - 300 < g["start_time"] <= time.time():
        faults.append("the game starts at %s, not at its creation" % time.ctime(g["start_time"]))
    return faults


# Backups, editors' files and archives next to the real private files: each
# holds MARK, which no answer may carry.
DECOYS = ["game.conf~", "game.conf.bak", "game.conf.orig", ".game.conf.swp", "#game.conf#",
          "game.conf.save", "data0001.cgi.bak", "data0001.cgi~", "bbsd0001.log.1", "bbsd0001.log.9",
          "bbsd0001_tmp", "bbsd_tmp", "o_view.html~", "index.html~", "index.html.bak", ".index.html.swp",
          "index.html.orig", "zone.js~", "zone.js.bak", ".zone.js.swp", "game.cgi~", "Game.conf"]
PRIVATE = (["game.conf", "data0001.cgi", "tries0001.cgi", "tries0001%2ecgi", "TRIES0001.CGI", "bbsd0001.log", "o_view.html", "o_admin_s.html", "o_error.html",
            "h_list.html", "h_replay.html", "h_error.html", "H_LIST.HTML", "h%5flist.html"]
           + [urllib.parse.quote(name, safe="~") for name in DECOYS]
           + ["GAME.CONF", "Game.Conf", "game.conf.", "game.conf/", "game.conf%2e", "game%2econf",
              "game%2Econf", "%67ame.conf", "%47AME.CONF", "./game.conf", "gifs/../game.conf",
              "gifs/%2e%2e/game.conf", "gifs/..%2fgame.conf", "game.cgi/../game.conf", "data0001.cgi?log=1",
              "data0001%2ecgi", "bbsd0001.log.", "bbsd0001.log/", "bbsd0001%2elog", "bbsd0001.log%2e1",
              "O_VIEW.HTML", "o_view.html.", "o_view.html/", "o%5fview.html", "o_view%2ehtml",
              "o_view.html%3f", "game.conf%00.gif", "game.conf%20", "game.conf::$DATA", "index.html%7e",
              "%2egame.conf.swp", "game.conf%7E", "zone.js%7e", "zone.js.", "ZONE.JS~"]
           # Path info after a program's name: refused, not the program run.
           + [program + tail for program in ("game.cgi", "history.cgi")
              for tail in ("/game.conf", "/data0001.cgi", "/bbsd0001.log", "/", "/index.html",
                           "%2fgame.conf", "/game.conf?log=1")])
MALFORMED = {"game.conf%00.gif"}  # a server may refuse these as bad requests


def check_private(site):
    faults = []
    uid = pwd.getpwnam(site.user).pw_uid
    for name in DECOYS:
        path = os.path.join(site.dir, name)
        with open(path, "wb") as f:
            f.write(MARK + b"\n")
        os.chown(path, uid, -1)
        os.chmod(path, 0o600)
    with open(os.path.join(site.dir, "game.conf"), "rb") as f:
        key = re.search(rb"password_key = (\w+)", f.read()).group(1)
    for path in PRIVATE:
        status, h, body = site.request("GET", path)
        allowed = (403, 404, 400) if path in MALFORMED else (403, 404)
        if status not in allowed or MARK in body or key in body or b"password_key" in body:
            faults.append("%s%s answered %d (%d bytes)" % (site.prefix, path, status, len(body)))
    status, h, _ = site.request("GET", "game.conf")
    faults += careful_headers("a refusal", h)
    for name in DECOYS:
        os.remove(os.path.join(site.dir, name))
    return faults


HELD_BACK = "パスワードの間違いが続いたため、しばらく受け付けません。"


def check_tries(site):
    """Wrong administrator's passwords through the server: five, then the
    client is held back, the right password too; the site owner's unlock
    from the shell lets the right one in at once. The counts stay in
    tries0001.cgi, which check_private and check_files then probe."""
    faults = []

    def settings_form(password):
        status, _, page = site.request("POST", "game.cgi", gs.form(
            [("mode", "admin_s"), ("log", "1"), ("admin_pass", password)]))
        text = gs.message(page)
        return status, ("held" if HELD_BACK in text else "form" if 'value="edit"' in text
                        else "wrong" if "管理人のパスワードが違います" in text else text[:200])
    answers = [settings_form("wrong%d" % i)[1] for i in range(7)]
    if answers != ["wrong"] * 5 + ["held"] * 2:
        faults.append("seven wrong administrator's passwords were answered %r" % answers)
    if settings_form(ADMIN_PASSWORD) != (200, "held"):
        faults.append("the right password was let in while the client was held back")
    unlock = [os.path.join(SCRIPTS, "create-game.sh"), site.dir, "--unlock"]
    if site.user != "root":
        unlock += ["--user", site.user]
    run(unlock)
    if settings_form(ADMIN_PASSWORD) != (200, "form"):
        faults.append("after create-game.sh --unlock the right password got %r" % (settings_form(ADMIN_PASSWORD),))
    settings_form("wrong")  # for the probes of the counts' file
    if not os.path.isfile(os.path.join(site.dir, "tries0001.cgi")):
        faults.append("a wrong password left no tries0001.cgi")
    return faults


def check_files(site):
    """Modes and owners; another local user reads nothing of the game."""
    faults = []

    def mode_owner(name, mode, owner):
        st = os.lstat(os.path.join(site.dir, name))
        got = (st.st_mode & 0o7777, pwd.getpwuid(st.st_uid).pw_name)
        if (mode is not None and got[0] != mode) or got[1] != owner:
            faults.append("%s is %04o %s, not %s %s" % (name or "the directory", got[0], got[1],
                                                        "%04o" % mode if mode is not None else "", owner))
    mode_owner("", 0o750, site.user)
    mode_owner("game.conf", 0o600, site.user)
    mode_owner("data0001.cgi", None, site.user)
    mode_owner("tries0001.cgi", 0o600, site.user)
    mode_owner("bbsd0001.log", None, site.user)
    for name in ("game.conf", "data0001.cgi", "tries0001.cgi", "bbsd0001.log", ""):
        r = subprocess.run(["setpriv", "--reuid", OTHER_USER, "--regid", OTHER_USER, "--clear-groups",
                            "cat" if name else "ls", os.path.join(site.dir, name)],
                           capture_output=True)
        if r.returncode == 0:
            faults.append("the local user %s can read %s" % (OTHER_USER, name or "the directory"))
    return faults


def check_fault_logged(site):
    """A fault of the site's files (the game page's template gone) shows on
    the page as game.cgi's fatal error and leaves one line naming the game,
    the template's file and the system's text in the server's error log."""
    faults = []
    template = os.path.join(site.dir, "o_view.html")
    aside = template + ".aside"
    os.rename(template, aside)
    try:
        status, _, page = site.request("GET", "game.cgi?log=1")
    finally:
        os.rename(aside, template)
    text = page.decode("euc_jp", "replace")
    m = re.search(r"Error : ([^\n<]+)", text)
    if not m:
        return ["without o_view.html the game page answered %d without an error: %r" % (status, text[:200])]
    shown = m.group(1).strip()
    if not shown.startswith("game_view : "):
        return ["without o_view.html the game page ended with %r" % shown]
    line = "game.cgi: game 1: o_view.html : %s" % shown[len("game_view : "):]
    deadline = time.monotonic() + 10
    while True:
        try:
            with open(site.error_log, encoding="utf-8", errors="replace") as f:
                if line in f.read():
                    break
        except OSError:
            pass
        if time.monotonic() > deadline:
            faults.append("%s does not hold %r" % (site.error_log, line))
            break
        time.sleep(0.2)
    return faults


def builds_history():
    """Whether the checkout has the history program (the install step then
    lays it out beside game.cgi)."""
    r = subprocess.run(["cmake", "--build", os.path.join(REPO, "build-site"), "--target", "help"],
                       capture_output=True, text=True)
    return re.search(r"\bhistory\.cgi\b", r.stdout) is not None


def check_history(site):
    """The list of past games and a replay answer through the server, with
    the careful headers; the logs, archives and data files stay refused
    (check_private asks for them)."""
    if not builds_history():
        return []
    faults = []
    if not os.access(os.path.join(site.dir, "history.cgi"), os.X_OK):
        return ["the checkout builds history.cgi, but the install step did not lay it out"]
    for query in ("history.cgi?log=1", "history.cgi?log=1&game=0&move=1"):
        status, h, body = site.request("GET", query)
        if status != 200 or b"<html" not in body.lower():
            faults.append("%s answered %d: %r" % (query, status, body[:120]))
        faults += careful_headers(query, h)
        faults += check_repeat_view(site, query)
    return faults


def check_repeat_view(site, query):
    """A browser's repeat view: the page's tag sent back is answered 304
    with no body through the server, plain and compressed alike, and a tag
    of another page gets the page."""
    faults = []
    for encoding in ("identity", "gzip"):
        asked = {"Accept-Encoding": encoding}
        status, h, _ = site.request("GET", query, headers=asked)
        tag = h.get("etag")
        if status != 200 or not tag or h.get("cache-control") != "private, no-cache":
            faults.append("%s (%s) answered %d with ETag %r, Cache-Control %r"
                          % (query, encoding, status, tag, h.get("cache-control")))
            continue
        status, h, body = site.request("GET", query, headers=dict(asked, **{"If-None-Match": tag}))
        if status != 304 or body != b"" or not h.get("etag"):
            faults.append("%s (%s) asked again with %s answered %d, ETag %r, %d bytes"
                          % (query, encoding, tag, status, h.get("etag"), len(body)))
        status, _, body = site.request("GET", query, headers=dict(asked, **{"If-None-Match": '"h0"'}))
        if status != 200 or not body:
            faults.append("%s (%s) with another tag answered %d" % (query, encoding, status))
    return faults


# What a cache may do with each kind of answer: the programs' pages are
# asked for again every time and kept by no shared cache; the static pages
# are asked for again; the stylesheets and scripts stay fresh for a play
# session and no longer than a day (they go with the pages' markup, which an
# upgrade changes at once); the images at least a day.
CACHED = [  # (path, kind)
    ("", "page"), ("index.html", "page"), ("create.html", "page"),
    ("game.css", "script"), ("game.js", "script"), ("zone.js", "script"),
    ("history.css", "script"), ("history.js", "script"),
    ("gifs/01.gif", "image"), ("gifs/-1.gif", "image"), ("favicon.ico", "image"),
    ("game.cgi?log=1", "program"), ("game.cgi?mode=user_s&log=1", "program"),
]
HISTORY_CACHED = [("history.cgi?log=1", "program"), ("history.cgi?log=1&game=0&move=1", "program"),
                  ("history.cgi?log=1&game=10", "program")]  # the last one a 404


def cache_faults(what, kind, h):
    """What is wrong with the answer's Cache-Control for its kind."""
    directives = {}
    for part in h.get("cache-control", "").lower().split(","):
        name, _, value = part.strip().partition("=")
        if name:
            directives[name] = value.strip('"')
    age = int(directives["max-age"]) if directives.get("max-age", "").isdigit() else None
    if kind in ("program", "page"):
        if "no-cache" not in directives and "no-store" not in directives:
            return ["%s: Cache-Control %r lets a cache answer without asking" % (what, h.get("cache-control"))]
        if kind == "program" and ("private" not in directives or "public" in directives):
            return ["%s: Cache-Control %r lets a shared cache keep it" % (what, h.get("cache-control"))]
        return []
    low, high = (600, 86400) if kind == "script" else (86400, 366 * 86400)
    if "no-cache" in directives or "no-store" in directives or age is None or not low <= age <= high:
        return ["%s: Cache-Control %r, not a lifetime of %d to %d s" % (what, h.get("cache-control"), low, high)]
    return []


def check_caching(site):
    """Each answer says how long a browser may keep it, and a static file
    that a browser asks for again with its validators costs a 304 and no
    body, with its lifetime renewed."""
    faults = []
    for path, kind in CACHED + (HISTORY_CACHED if builds_history() else []):
        status, h, _ = site.request("GET", path, headers={"Accept-Encoding": "gzip"})
        if status not in (200, 404) or (status == 404) != path.endswith("game=10"):
            faults.append("%s answered %d" % (path, status))
        faults += cache_faults(path or site.prefix, kind, h)
        if kind == "program":
            continue
        asked = {"Accept-Encoding": "gzip"}
        if "etag" in h:
            asked["If-None-Match"] = h["etag"]
        if "last-modified" in h:
            asked["If-Modified-Since"] = h["last-modified"]
        if len(asked) == 1:
            faults.append("%s: neither ETag nor Last-Modified" % (path or site.prefix))
            continue
        status, h2, body = site.request("GET", path, headers=asked)
        if status != 304 or body:
            faults.append("%s asked again unchanged answered %d (%d bytes)" % (path or site.prefix, status, len(body)))
        else:
            faults += cache_faults("the 304 of " + (path or site.prefix), kind, h2)
    return faults


def direct_page(site, program, env):
    """The page that the installed program prints when run by hand, after its header."""
    r = subprocess.run([os.path.join(site.dir, program)], cwd=site.dir, capture_output=True,
                       env=dict(env, PATH="/usr/bin:/bin"), stdin=subprocess.DEVNULL)
    return r.stdout.split(b"\n\n", 1)[1]


def check_unread_bodies(site):
    """A body that a program does not take as its form (any POST to
    history.cgi, a POST to game.cgi over its 8191 bytes) still gets the
    page whole through the server: the program reads the body first."""
    faults = []
    refusal = direct_page(site, "history.cgi", {"REQUEST_METHOD": "POST", "QUERY_STRING": "log=1"}) \
        if builds_history() else None
    for size in (5, 200 * 1024):
        body = b"log=1" + b"a" * (size - 5)
        if refusal is not None:
            try:
                status, _, page = site.request("POST", "history.cgi?log=1", body)
                if status != 405 or page != refusal:
                    faults.append("a POST of %d bytes to history.cgi answered %d with %d bytes, not 405 "
                                  "with the %d of its page" % (size, status, len(page), len(refusal)))
            except (OSError, http.client.HTTPException) as e:
                faults.append("a POST of %d bytes to history.cgi: %r" % (size, e))
        if size <= 8191:
            continue
        try:
            status, _, page = site.request("POST", "game.cgi", body)
            whole = page.startswith(b"<html>\n<head>\n<title></title>") and page.endswith(b"</body>\n</html>\n")
            if status != 200 or not whole:
                faults.append("a POST of %d bytes to game.cgi answered %d: %r ... %r"
                              % (size, status, page[:60], page[-40:]))
        except (OSError, http.client.HTTPException) as e:
            faults.append("a POST of %d bytes to game.cgi: %r" % (size, e))
    return faults


def check_upgrade(site):
    """The install step again, while the game page is being fetched: no
    request fails, game.conf and the game stay as they were, and game.conf
    is the server's user's alone again."""
    faults, failures, done = [], [], threading.Event()
    conf = os.path.join(site.dir, "game.conf")
    conf_before = gs.read(site.dir, "game.conf")
    # As a hand-written one often is: root's, readable by all. The install
    # step gives it to the server's user alone.
    os.chown(conf, 0, 0)
    os.chmod(conf, 0o644)

    def fetch():
        while not done.is_set():
            try:
                status, _, page = site.request("GET", "game.cgi?log=1")
                if status != 200 or b"Error" in page[:200] or len(page) < 10000:
                    failures.append("%d %r" % (status, page[:100]))
            except OSError as e:
                failures.append(repr(e))
    threads = [threading.Thread(target=fetch) for _ in range(4)]
    for t in threads:
        t.start()
    try:
        for _ in range(2):
            install(site)
    finally:
        done.set()
        for t in threads:
            t.join()
    if failures:
        faults.append("%d requests failed during the upgrade, e.g. %s" % (len(failures), failures[0]))
    if gs.read(site.dir, "game.conf") != conf_before:
        faults.append("the upgrade changed game.conf")
    st = os.stat(conf)
    if st.st_mode & 0o777 != 0o600 or pwd.getpwuid(st.st_uid).pw_name != site.user:
        faults.append("after the upgrade game.conf is %04o %s" % (st.st_mode & 0o777, pwd.getpwuid(st.st_uid).pw_name))
    g = gamefile.decode(gs.read(site.dir, "data0001.cgi"))
    if g["player_count"] != 2:
        faults.append("after the upgrade the game has %d players" % g["player_count"])
    return faults


UPGRADE_WRITERS = "efghijkl"  # players who register and claim a cell while the site upgrades
LATER_PROGRAM = b"#!/bin/sh\nprintf 'Content-type: text/plain\\n\\nlater program\\n'\n"


def config_version(text):
    m = re.search(r"^site_config_version=(\d+)$", text or "", re.M)
    return m.group(1) if m else None


def previous_scripts(work, same=False):
    """The scripts of a commit along the first parents, laid out under work:
    the newest one whose server configurations are of another version than
    the checkout's (the previous release's, as a site still runs them), or
    with same the oldest one of the checkout's version, which must write
    what the checkout writes (None when no commit has that version yet)."""
    def at(rev):
        r = subprocess.run(["git", "-C", REPO, "show", "%s:scripts/lib/site_config.sh" % rev],
                           capture_output=True, text=True)
        return config_version(r.stdout) if r.returncode == 0 else None
    with open(os.path.join(SCRIPTS, "lib", "site_config.sh")) as f:
        current = config_version(f.read())
    revs = run(["git", "-C", REPO, "rev-list", "--first-parent", "HEAD"]).stdout.split()
    if same:
        same_revs = [r for r in itertools.takewhile(lambda r: at(r) == current, revs)]
        if not same_revs:
            return None, None  # the version is the working tree's alone
        rev = same_revs[-1]
    else:
        rev = next(r for r in revs if at(r) != current)
    out = os.path.join(work, "same" if same else "previous")
    fresh_dir(out)
    run(["bash", "-c", 'git -C "$1" archive --format=tar "$2" scripts | tar -x -C "$3"', "-", REPO, rev, out])
    return os.path.join(out, "scripts"), rev


def doc_upgrade_lines():
    """The upgrade command of the install part: its indented lines that run
    scripts/upgrade-site.sh."""
    return [l for l in re.findall(r"^    (\S.*)$", doc_section("1. Install"), re.M)
            if l.startswith("scripts/upgrade-site.sh")]


def error_log_tail(site, lines=5):
    """The last lines of the server's error log, to show with a failure."""
    try:
        with open(site.error_log, encoding="utf-8", errors="replace") as f:
            return "; the error log ends:\n    " + "\n    ".join(f.read().splitlines()[-lines:])
    except OSError:
        return ""


def refused_unchanged(site, args, says):
    """Runs a command that must refuse, saying says, and lay out nothing
    (a page taken out of the site stays out)."""
    page = os.path.join(site.dir, "favicon.ico")
    os.rename(page, page + ".aside")
    try:
        r = subprocess.run(args, env=dict(os.environ, **site.env), capture_output=True, text=True)
        laid_out = os.path.exists(page)
    finally:
        os.replace(page + ".aside", page)
    faults = []
    says = (says,) if isinstance(says, str) else says
    if r.returncode == 0 or not all(words in r.stderr for words in says):
        faults.append("%s ended %d saying %r, not naming %s" % (" ".join(args), r.returncode, r.stderr[-300:], says))
    if laid_out:
        faults.append("the refused %s laid out the site's files" % " ".join(args))
    return faults


def check_upgrade_from_previous(site):
    """The site served by the previous release's configuration, then the
    doc's upgrade command while players view the game page, register and
    claim cells: no request fails, every registration and claim answered as
    done is in the game, and the configuration is the current one. Then a
    new program and a new template laid out after the upgrade are run and
    refused without a reload, and the private names stay refused."""
    faults = []
    lines = doc_upgrade_lines()
    if not lines:
        return ["docs/DEPLOY.md's install part names no scripts/upgrade-site.sh command"]
    later = os.path.join(site.dir, "later.cgi")
    template = os.path.join(site.dir, "x_later.html")
    uid = pwd.getpwnam(site.user).pw_uid

    def plant():
        for path, text, mode in ((later, LATER_PROGRAM, 0o755), (template, MARK + b"\n", 0o644)):
            with open(path, "wb") as f:
                f.write(text)
            os.chown(path, uid, -1)
            os.chmod(path, mode)

    def unplant():
        for path in (later, template):
            os.remove(path)
    if site.deploy_previous:
        site.deploy_previous()
        plant()
        # The previous configuration is the one served: it knows no later.cgi.
        deadline = time.monotonic() + 10
        while site.request("GET", "later.cgi")[0] == 200 and time.monotonic() < deadline:
            time.sleep(0.2)
        if site.request("GET", "later.cgi")[0] == 200:
            faults.append("the previous release's configuration already runs a new program")
        unplant()
    if site.confdir:
        before = config_snapshot(site.confdir)
        # The install step alone, the old habit: refused, naming the upgrade.
        install = [os.path.join(SCRIPTS, "install-site.sh"), site.dir, "--tz", site.zone, "--user", site.user]
        faults += refused_unchanged(site, install, "scripts/upgrade-site.sh " + site.dir)
        # The server's user cannot write the configuration: refused, and told what to run.
        command = re.sub(r"^scripts/", SCRIPTS + "/", lines[0].replace("/var/www/game", site.dir))
        faults += refused_unchanged(site, ["setpriv", "--reuid", site.user, "--regid", site.user, "--init-groups",
                                           "bash", "-c", command], ("as root", site.deploy_name))
        if config_snapshot(site.confdir) != before:
            faults.append("a refused upgrade changed the server's configuration")

    done, failures, lock = threading.Event(), [], threading.Lock()
    writes = {"registered": [], "claimed": [], "requests": 0}
    cgid_restarts = []  # 503s of mod_cgid's daemon restarting in Apache's graceful restart

    def view():
        while not done.is_set():
            for path in ("game.cgi?log=1", "index.html", "gifs/01.gif", "history.cgi?log=1"):
                try:
                    status, _, page = site.request("GET", path)
                    with lock:
                        writes["requests"] += 1
                    if status == 503 and site.name == "apache" and path.endswith(".cgi?log=1"):
                        with lock:
                            cgid_restarts.append(path)
                    elif status != 200 or (path.endswith(".cgi?log=1") and b"Error" in page[:300]):
                        with lock:
                            failures.append("%s: %d %r" % (path, status, page[:100]))
                except (OSError, http.client.HTTPException) as e:
                    with lock:
                        failures.append("%s: %r" % (path, e))

    def post(form):
        """A POST, sent once more after a 503 of mod_cgid's restart, which
        never started the program: each claim stands next to the one
        before, so a lost one would refuse the rest."""
        status, headers, page = site.request("POST", "game.cgi", form)
        if status == 503 and site.name == "apache":
            with lock:
                cgid_restarts.append("game.cgi (POST)")
            time.sleep(0.3)
            status, headers, page = site.request("POST", "game.cgi", form)
        return status, headers, page

    def write():
        for i, letter in enumerate(UPGRADE_WRITERS):
            if done.is_set():
                return
            name = "up" + letter
            try:
                status, _, page = post(gs.form(gs.registration_fields(
                    name, 10 + i, "%s@game-cgi.test" % name, password="pw" + name)))
                if status != 200 or REGISTERED not in gs.message(page):
                    with lock:
                        failures.append("%s's registration: %d %r" % (name, status, gs.message(page)[-150:]))
                    continue
                writes["registered"].append(name)
                comment = "%s-upgrade-%s" % (site.name, name)
                status, _, page = post(gs.form(gs.move_fields(name, 0, 6, 6 + i, comment, "pw" + name)))
                if status == 200 and gs.template_titles().get(gs.title(page)) == ["o_put.html"]:
                    writes["claimed"].append(comment)
                else:
                    with lock:
                        failures.append("%s's claim: %d %r" % (name, status, gs.title(page)))
            except (OSError, http.client.HTTPException) as e:
                with lock:
                    failures.append("%s: %r" % (name, e))
            time.sleep(0.3)
    threads = [threading.Thread(target=view) for _ in range(4)] + [threading.Thread(target=write)]
    for t in threads:
        t.start()
    try:
        time.sleep(0.5)
        started = time.monotonic()
        upgrade_faults = run_doc_lines(lines, {"/var/www/game": site.dir}, site.env)
        took = time.monotonic() - started
        time.sleep(1)
    finally:
        done.set()
        for t in threads:
            t.join()
    faults += upgrade_faults
    # Apache's graceful restart restarts mod_cgid's daemon, and a request
    # that the old daemon was starting then fails: each such 503 must be one
    # of the daemon's lines in the error log, and no other request may fail.
    try:
        with open(site.error_log, encoding="utf-8", errors="replace") as f:
            daemon_lines = len(re.findall(r"AH10246: .*failed reading PID from cgi daemon", f.read()))
    except OSError:
        daemon_lines = 0
    if len(cgid_restarts) > daemon_lines:
        failures += ["%s: 503 without mod_cgid's line" % p for p in cgid_restarts[daemon_lines:]]
    print("deploy_test: %s: the upgrade took %.1f s; %d requests, %d registrations and %d claims "
          "during it, %d failed%s" % (site.name, took, writes["requests"], len(writes["registered"]),
                                      len(writes["claimed"]), len(failures),
                                      "; %d more were 503 in the restart of mod_cgid's daemon" % len(cgid_restarts)
                                      if cgid_restarts else ""))
    if failures:
        faults.append("%d requests failed during the upgrade from the previous configuration, e.g. %s%s"
                      % (len(failures), failures[:3], error_log_tail(site)))
    g = gamefile.decode(gs.read(site.dir, "data0001.cgi"))
    stored = {p["name"].decode() for p in g["players"][1:g["player_count"] + 1]}
    lost = [n for n in writes["registered"] if n not in stored]
    entries, _ = gamefile.parse_log(gs.read(site.dir, "bbsd0001.log"))
    logged = {e["comment"] for e in entries if e["kind"] == "move"}
    lost += [c for c in writes["claimed"] if c not in logged]
    if lost or not writes["claimed"]:
        faults.append("after the upgrade the game lacks %r (of %d claims done)" % (lost, len(writes["claimed"])))
    if site.redeploy:
        # What the upgrade wrote is what the deploy script writes with the
        # options that the site was deployed with.
        upgraded = config_snapshot(site.confdir)
        site.redeploy()
        redeployed = config_snapshot(site.confdir)
        faults += ["the upgrade wrote %s otherwise than the deploy script with the site's options" % path
                   for path in sorted(set(upgraded) | set(redeployed)) if upgraded.get(path) != redeployed.get(path)]
    if site.config:
        with open(site.config) as f:
            text = f.read()
        with open(os.path.join(SCRIPTS, "lib", "site_config.sh")) as f:
            current = config_version(f.read())
        if "\n# game.cgi configuration %s\n" % current not in text:
            faults.append("after the upgrade %s is not of configuration %s" % (site.config, current))
    if site.render:
        # The version names what the scripts write: the oldest commit of the
        # checkout's version must write the same, or the version was not raised.
        same, rev = previous_scripts(site.work, same=True)
        if same and site.render(same) != site.render(SCRIPTS):
            faults.append("the %s configuration differs from that of %s, of the same version: raise "
                          "site_config_version in scripts/lib/site_config.sh" % (site.name, rev[:12]))
    # A program and a template that a later release adds: served and
    # refused by the configuration in place, with no reload.
    plant()
    try:
        status, _, body = site.request("GET", "later.cgi")
        if status != 200 or body != b"later program\n":
            faults.append("a program laid out after the upgrade answered %d %r, not run" % (status, body[:80]))
        for path in ("x_later.html", "X_LATER.HTML", "x%5flater.html", "later.cgi/x_later.html"):
            status, _, body = site.request("GET", path)
            if status not in (403, 404) or MARK in body:
                faults.append("a template laid out after the upgrade, %s, answered %d" % (path, status))
    finally:
        unplant()
    faults += check_private(site)
    faults += check_history(site)
    return faults


def bench(site):
    figures = {}
    url = "http://127.0.0.1:%d%sgame.cgi?log=1" % (site.port, site.prefix)
    for clients in (8, 64):
        r = run(["wrk", "-t", str(min(clients, os.cpu_count() or 1)), "-c", str(clients), "-d", "10s",
                 "-H", "Host: %s" % site.host, url])
        m = re.search(r"Requests/sec:\s+([\d.]+)", r.stdout)
        non2xx = re.search(r"Non-2xx or 3xx responses: (\d+)", r.stdout)
        figures[clients] = "%s req/s%s" % (m.group(1) if m else "?",
                                          " (%s non-2xx)" % non2xx.group(1) if non2xx else "")
    return figures


# The host's own server configurations: the test works on instances of its
# own and must leave these as it found them.
HOST_FILES = ["/etc/apache2", "/etc/nginx", "/etc/lighttpd", "/etc/default/fcgiwrap",
              "/etc/systemd/system/fcgiwrap.service.d"]


def host_snapshot():
    """Every entry under HOST_FILES: its type, mode, time and bytes, or target."""
    found = {}

    def note(path):
        try:
            st = os.lstat(path)
        except FileNotFoundError:
            return
        if os.path.islink(path):
            found[path] = ("link", os.readlink(path))
        elif os.path.isdir(path):
            found[path] = ("dir", st.st_mode)
            for name in sorted(os.listdir(path)):
                note(os.path.join(path, name))
        else:
            with open(path, "rb") as f:  # a rewrite with the same bytes is a change too
                found[path] = ("file", st.st_mode, st.st_mtime_ns, f.read())
    for path in HOST_FILES:
        note(path)
    return found


def host_changes(before, after):
    return ["the test changed the host's %s" % path for path in sorted(set(before) | set(after))
            if before.get(path) != after.get(path)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--only", default="apache,nginx,lighttpd")
    ap.add_argument("--bench", action="store_true")
    ap.add_argument("--fcgi-children", type=int, default=8)
    args = ap.parse_args()
    global FCGI_CHILDREN
    FCGI_CHILDREN = args.fcgi_children
    if os.geteuid() != 0:
        print("deploy_test: needs root (it installs into /etc and adds a user)", file=sys.stderr)
        return 1
    try:
        pwd.getpwnam(OTHER_USER)
    except KeyError:
        run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", OTHER_USER])
    fresh_dir(BASE)
    failed = False
    results = {}
    host_before = host_snapshot()
    for name in args.only.split(","):
        work = os.path.join(BASE, name)
        fresh_dir(work)
        stoppers = []  # each stops one thing that the deployment started, by its pid
        faults = []
        try:
            site = DEPLOYMENTS[name](work, stoppers)
            faults += site.setup_faults
            for check in (check_pages, check_game, check_tries, check_private, check_fault_logged,
                          check_history, check_caching, check_unread_bodies, check_files, check_upgrade,
                          check_upgrade_from_previous):
                faults += check(site)
            if site.later:
                faults += site.later()
            if args.bench:
                results[name] = bench(site)
            if site.removal:
                faults += site.removal()
        except Exception as e:  # a step that a site owner would see fail
            faults.append("%s: %s" % (type(e).__name__, e))
        finally:
            for stopper in reversed(stoppers):
                faults += stopper()
        if name == "apache":
            shutil.rmtree(APACHE_CONFDIR, ignore_errors=True)
        print("deploy_test: %s: %s" % (name, "ok" if not faults else "FAILED"))
        for f in faults:
            print("  " + f)
        failed |= bool(faults)
    changed = host_changes(host_before, host_snapshot())
    print("deploy_test: the host's configurations: %s" % ("as they were" if not changed else "CHANGED"))
    for f in changed:
        print("  " + f)
    failed |= bool(changed)
    for name, figures in results.items():
        print("deploy_test: %s game page: %s" % (name, ", ".join("%d clients %s" % kv for kv in figures.items())))
    if not failed:
        shutil.rmtree(BASE, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
