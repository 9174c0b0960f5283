#!/usr/bin/env python3
"""The install and deploy scripts run as root against a site directory that
the server's user (www-data) writes: what that user plants there must not
lead root astray, and what root hands to that user's processes must hold no
secret. Also the creation of a game with a start in the spring gap of New
York. And serve.sh and install-deps.sh on a machine that lacks what they
install, through a PATH without it and an apt-get that notes what it is
asked for. Needs root (it runs programs as www-data) and strace; installs
nothing into /etc (the deploy scripts get configuration directories of
their own, which they never reach with a bad zone.js).

  tests/deploy/scripts_test.py
"""

import datetime
import fcntl
import http.client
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
import zoneinfo

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "reliability"))
import gamefile  # noqa: E402
import gamesite as gs  # noqa: E402

SCRIPTS = os.path.join(gs.REPO, "scripts")
BASE = "/var/tmp/game-cgi-scripts-test"
WEB_USER = "www-data"
PASSWORD = "spring-secret-9"
HANG = 20  # seconds after which a script counts as hung


def sh(args, env=None, timeout=600, **kw):
    return subprocess.run(args, env=dict(os.environ, **(env or {})), capture_output=True, text=True,
                          timeout=timeout, **kw)


def install(directory, zone="America/New_York"):
    r = sh([os.path.join(SCRIPTS, "install-site.sh"), directory, "--user", WEB_USER, "--tz", zone])
    if r.returncode != 0:
        raise RuntimeError("install-site.sh failed:\n" + r.stderr)


def check_creation(work):
    """One creation as root for www-data, traced: no program it starts gets
    the password in its environment or arguments, and a start in New York's
    spring gap (2027-03-14 02:30) is carried to 03:30, as the settings form
    carries it, instead of being refused."""
    faults = []
    site = os.path.join(work, "create")
    install(site)
    trace = os.path.join(work, "create.trace")
    r = sh(["strace", "-f", "-qq", "-v", "-s", "65536", "-e", "trace=execve", "-o", trace,
            os.path.join(SCRIPTS, "create-game.sh"), site, "--user", WEB_USER, "--mail", "admin@game-cgi.test",
            "--start", "2027-03-14 02:30"], env={"GAME_ADMIN_PASSWORD": PASSWORD})
    with open(trace, errors="replace") as f:
        execs = [line.split(None, 1) for line in f if "execve(" in line]
    # The first process is the script itself (env, then bash), started by the
    # caller with the variable; every other one is started by the script.
    for pid, line in execs:
        if pid != execs[0][0] and (PASSWORD in line or "GAME_ADMIN_PASSWORD" in line):
            program = re.search(r'execve\("([^"]*)"', line)
            faults.append("%s was started with the password in its environment or arguments"
                          % (program.group(1) if program else line[:80]))
    if r.returncode != 0:
        return faults + ["create-game.sh refused a start in the spring gap: %s" % r.stderr.strip()]
    if "2027-03-14 03:30" not in r.stderr:
        faults.append("create-game.sh does not say that the game starts at 03:30: %s" % r.stderr.strip())
    expected = datetime.datetime(2027, 3, 14, 3, 30, tzinfo=zoneinfo.ZoneInfo("America/New_York")).timestamp()
    g = gamefile.decode(gs.read(site, "data0001.cgi"))
    if g["start_time"] != expected:
        faults.append("the game starts at %s, not at 2027-03-14 03:30 in New York"
                      % datetime.datetime.fromtimestamp(g["start_time"], datetime.timezone.utc))
    return faults


def check_planted_links(work):
    """A hard link and a symbolic link planted under the names of the game's
    files, each to a root-owned file outside the directory: the upgrade
    leaves both outside files as they were, while a root-owned game file of
    its own is handed to www-data and made private."""
    faults = []
    site = os.path.join(work, "links")
    install(site)
    outside = {}
    for name in ("hard", "soft"):
        path = os.path.join(work, "outside-" + name)
        with open(path, "w") as f:
            f.write("root's own\n")
        os.chmod(path, 0o644)
        outside[name] = path
    os.link(outside["hard"], os.path.join(site, "data0002.cgi"))
    os.symlink(outside["soft"], os.path.join(site, "bbsd0002.log"))
    owns = [os.path.join(site, name) for name in ("data0003.cgi", "tries0003.cgi")]
    for own in owns:
        with open(own, "w") as f:
            f.write("a game's file left by an install as root\n")
        os.chmod(own, 0o644)
    install(site)
    for name, path in outside.items():
        st = os.stat(path)
        if st.st_uid != 0 or st.st_mode & 0o777 != 0o644:
            faults.append("the upgrade changed the root-owned file behind the %s link: %04o %s"
                          % (name, st.st_mode & 0o777, pwd.getpwuid(st.st_uid).pw_name))
    for own in owns:
        st = os.stat(own)
        if pwd.getpwuid(st.st_uid).pw_name != WEB_USER or st.st_mode & 0o777 != 0o600:
            faults.append("%s is %04o %s after the upgrade, not 0600 %s"
                          % (os.path.basename(own), st.st_mode & 0o777, pwd.getpwuid(st.st_uid).pw_name, WEB_USER))
    return faults


def deploy_commands(work):
    """Each script that reads zone.js as root, with a configuration directory
    of its own."""
    apache = os.path.join(work, "apache-conf")
    nginx = os.path.join(work, "nginx-conf")
    for d in (os.path.join(apache, "conf-available"), os.path.join(nginx, "sites-available"),
              os.path.join(nginx, "sites-enabled")):
        os.makedirs(d, exist_ok=True)
    return {
        "deploy-apache.sh": ([os.path.join(SCRIPTS, "deploy-apache.sh")], {"APACHE_CONFDIR": apache}),
        "deploy-nginx.sh": ([os.path.join(SCRIPTS, "deploy-nginx.sh"), "--server-name", "game.test",
                             "--socket", "/run/game-cgi-scripts-test.socket"], {"NGINX_CONFDIR": nginx}),
    }


def run_deploy(command, site):
    args, env = command
    try:
        r = sh([args[0], site] + args[1:], env=env, timeout=HANG)
        return r.returncode, r.stderr
    except subprocess.TimeoutExpired:
        return None, ""


def check_zone_file(work):
    """zone.js as www-data may leave it: a FIFO, a file of 1 MiB, and a FIFO
    swapped with a regular file while the scripts run (rename is atomic, so
    a check of the name before opening it proves nothing). No script hangs;
    each refuses what is no regular file of at most 4 KiB."""
    faults = []
    site = os.path.join(work, "zone")
    install(site)
    uid = pwd.getpwnam(WEB_USER).pw_uid
    zone = os.path.join(site, "zone.js")
    regular = os.path.join(site, "zone.regular")
    shutil.copy(zone, regular)
    fifo = os.path.join(site, "zone.fifo")
    os.mkfifo(fifo)
    os.chown(fifo, uid, -1)
    commands = deploy_commands(work)

    os.replace(fifo, zone)
    for name, command in commands.items():
        status, err = run_deploy(command, site)
        if status is None:
            faults.append("%s hung on a FIFO named zone.js" % name)
        elif status == 0:
            faults.append("%s took a FIFO for zone.js" % name)
    try:
        create = sh([os.path.join(SCRIPTS, "create-game.sh"), site, "--user", WEB_USER, "--mail", "a@game-cgi.test"],
                    env={"GAME_ADMIN_PASSWORD": PASSWORD}, timeout=HANG, stdin=subprocess.DEVNULL)
        if create.returncode == 0 or "zone.js" not in create.stderr:
            faults.append("create-game.sh took a FIFO for zone.js: %s" % create.stderr.strip())
    except subprocess.TimeoutExpired:
        faults.append("create-game.sh hung on a FIFO named zone.js")
    os.remove(zone)

    with open(zone, "w") as f:
        f.write('window.GAME_ZONE = "Asia/Tokyo";\n' + "/" * (1 << 20) + "\n")
    for name, command in commands.items():
        status, err = run_deploy(command, site)
        if status != 1 or "zone.js" not in err:
            faults.append("%s read a zone.js of 1 MiB (%s): %s" % (name, status, err.strip()))

    os.mkfifo(fifo)
    done = threading.Event()

    def swap():
        tmp = os.path.join(site, "zone.swap")
        while not done.is_set():
            for source in (regular, fifo):
                os.link(source, tmp)
                os.replace(tmp, zone)
    swapper = threading.Thread(target=swap)
    swapper.start()
    try:
        for name, command in commands.items():
            for _ in range(30):
                status, _ = run_deploy(command, site)
                if status is None:
                    faults.append("%s hung when zone.js turned into a FIFO while it ran" % name)
                    break
    finally:
        done.set()
        swapper.join()
        # A reader that still waits on the FIFO is let go.
        try:
            fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            os.close(fd)
        except OSError:
            pass
    return faults


# The build tools and the server, as a machine without them lacks them: every
# compiler driver, make, CMake and lighttpd.
TOOL = re.compile(r"(^|-)(cc|c\+\+|gcc|g\+\+|clang|clang\+\+)(-[0-9.]+)?$|^(make|gmake|cmake|ctest|cpack|lighttpd.*)$")
# What each Debian package brings of them.
BRINGS = {"g++": ["c++", "g++"], "gcc": ["cc", "gcc"], "make": ["make"], "cmake": ["cmake", "ctest"],
          "lighttpd": ["lighttpd"]}


def fake_apt(bin_dir, log, brings):
    """An apt-get in bin_dir that notes each call in `log` and, for an
    install, links the named packages' commands into bin_dir."""
    links = "".join("    %s) %s ;;\n" % (pkg, "; ".join("ln -sf %s %s/" % (shutil.which(c), bin_dir) for c in cmds))
                    for pkg, cmds in brings.items())
    script = os.path.join(bin_dir, "apt-get")
    with open(script, "w") as f:
        f.write("#!/bin/sh\necho \"$*\" >>%s\n[ \"$1\" = install ] || exit 0\nfor p; do\n  case $p in\n%s"
                "  esac\ndone\n" % (log, links))
    os.chmod(script, 0o755)


def installed(log):
    """The packages of each install that the fake apt-get was asked for."""
    with open(log) as f:
        return [[w for w in line.split()[1:] if not w.startswith("-")] for line in f if line.startswith("install ")]


def check_fresh_machine(work):
    """scripts/serve.sh as root on a machine without a compiler, make, CMake
    or lighttpd (a PATH without them, apt-get noting what it is asked for
    and bringing the commands): it installs them and serves a site where
    a game can be created and viewed, whose game.cgi waits 5 s for a lock."""
    faults = []
    bin_dir = os.path.join(work, "bin")
    os.makedirs(bin_dir)
    for d in ("/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin"):
        for name in os.listdir(d) if os.path.isdir(d) else []:
            target = os.path.join(bin_dir, name)
            if not TOOL.search(name) and name != "apt-get" and not os.path.lexists(target):
                os.symlink(os.path.join(d, name), target)
    log = os.path.join(work, "apt-get.log")
    fake_apt(bin_dir, log, BRINGS)
    port = free_port()
    out = open(os.path.join(work, "serve.out"), "wb")
    proc = subprocess.Popen([os.path.join(SCRIPTS, "serve.sh"), "--port", str(port), "--dir",
                             os.path.join(work, "site"), "--tz", "UTC"],
                            env=dict(os.environ, PATH=bin_dir), stdout=out, stderr=subprocess.STDOUT,
                            start_new_session=True)
    try:
        if not wait_served(proc, port, 600):
            with open(os.path.join(work, "serve.out"), errors="replace") as f:
                return ["serve.sh served nothing:\n" + f.read()[-2000:]]
        asked = installed(log)
        if [sorted(a) for a in asked] != [sorted(BRINGS)]:
            faults.append("apt-get was asked to install %s, not once %s" % (asked, " ".join(sorted(BRINGS))))
        status, _ = fetch(port, "POST", "/game.cgi", gs.form(gs.creation_fields()))
        status, page = fetch(port, "GET", "/game.cgi?log=1")
        if status != 200 or gs.template_titles().get(gs.title(page)) != ["o_view.html"]:
            faults.append("after a creation the game page answers %d: %r" % (status, page[:300]))
        faults += served_lock_wait(port, os.path.join(work, "site", "htdocs", "data0001.cgi"))
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGTERM)  # lighttpd, exec'd
            proc.wait(timeout=60)
    return faults


def served_lock_wait(port, data_file):
    """The served game.cgi waits 5 s for a lock that another holds, not
    the test builds' 200 ms, then says it is busy."""
    with open(data_file, "rb+") as f:
        fcntl.lockf(f, fcntl.LOCK_EX)
        begin = time.monotonic()
        status, page = fetch(port, "GET", "/game.cgi?log=1")
        waited = time.monotonic() - begin
    if not 5.0 <= waited < 8.0 or b"Error : game data open : Resource temporarily unavailable" not in page:
        return ["a held lock got an answer after %.1f s, not 5 s: %d %r" % (waited, status, page[:200])]
    return []


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def fetch(port, method, path, body=None):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        headers = {"Content-Type": "application/x-www-form-urlencoded"} if body is not None else {}
        c.request(method, path, body, headers)
        r = c.getresponse()
        return r.status, r.read()
    finally:
        c.close()


def wait_served(proc, port, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and proc.poll() is None:
        try:
            if fetch(port, "GET", "/index.html")[0] == 200:
                return True
        except OSError:
            pass
        time.sleep(0.2)
    return False


def check_quick_deps(work):
    """scripts/install-deps.sh on a machine with none of its packages (a
    dpkg-query that knows none): --quick asks for the quick loop's alone,
    the full mode for those and the rest."""
    faults = []
    bin_dir = os.path.join(work, "bin")
    os.makedirs(bin_dir)
    with open(os.path.join(bin_dir, "dpkg-query"), "w") as f:
        f.write("#!/bin/sh\nexit 1\n")
    os.chmod(os.path.join(bin_dir, "dpkg-query"), 0o755)
    quick = {"cmake", "g++", "make", "libgtest-dev", "libicu-dev", "tzdata", "python3"}
    for args, check in ((["--quick"], lambda p: p == quick),
                        # python3 only where the machine has none
                        ([], lambda p: p > quick - {"python3"} and {"lighttpd", "clang", "chromium"} <= p)):
        log = os.path.join(work, "apt-get%s.log" % "".join(args))
        fake_apt(bin_dir, log, {})
        r = sh([os.path.join(SCRIPTS, "install-deps.sh")] + args,
               env={"PATH": bin_dir + ":" + os.environ["PATH"]})
        asked = installed(log) if os.path.exists(log) else []
        if r.returncode != 0 or len(asked) != 1 or not check(set(asked[0])):
            faults.append("install-deps.sh %s asked apt-get for %s (exit %d): %s"
                          % (" ".join(args), asked, r.returncode, r.stderr.strip()[-300:]))
    return faults


CHECKS = [check_creation, check_planted_links, check_zone_file, check_quick_deps, check_fresh_machine]


def main():
    if os.geteuid() != 0:
        print("scripts_test: needs root (it runs the scripts as root for %s)" % WEB_USER, file=sys.stderr)
        return 1
    shutil.rmtree(BASE, ignore_errors=True)
    os.makedirs(BASE)
    failed = False
    for check in CHECKS:
        work = os.path.join(BASE, check.__name__)
        os.makedirs(work)
        try:
            faults = check(work)
        except Exception as e:  # a step that a site owner would see fail
            faults = ["%s: %s" % (type(e).__name__, e)]
        print("scripts_test: %s: %s" % (check.__name__, "ok" if not faults else "FAILED"))
        for f in faults:
            print("  " + f)
        failed |= bool(faults)
    if not failed:
        shutil.rmtree(BASE, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
