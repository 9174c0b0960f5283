#!/usr/bin/env bash
# Installs the Debian packages that building, serving and testing need;
# does nothing for packages already present.
#
#   scripts/install-deps.sh [--quick]
#
# --quick: only what the quick loop needs (README): the compiler, make,
#          CMake and GoogleTest, and what its tests read: ICU, the zone files
#          and Python's list of HTML's named references.
set -euo pipefail
quick=false
case ${1:-} in
  "") ;;
  --quick) quick=true ;;
  -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
  *) echo "install-deps: unknown argument: $1 (see --help)" >&2; exit 1 ;;
esac
# clang and its runtime libraries build the fuzz targets (fuzz/run.sh).
# tzdata: the local time tests compare every zone file under /usr/share/zoneinfo.
# strace: tests hold a creation at its lock, and kill a restart at each of
# its system calls in turn, with strace's fault injection.
# libicu-dev: the tests check the generated character tables against ICU.
packages=(cmake g++ make libgtest-dev libicu-dev curl wrk clang libclang-rt-dev lighttpd exim4-daemon-light chromium fonts-ipafont-gothic tzdata strace)
# The deployment tests (tests/deploy/) install the site under Debian's Apache
# and nginx with fcgiwrap, as docs/DEPLOY.md shows; spawn-fcgi starts fcgiwrap
# where systemd does not. The tests start the servers themselves on ports of
# their own: the packages must not start them on port 80 (where the second
# of Apache and nginx would fail to start, and its installation with it).
servers=(apache2 nginx fcgiwrap spawn-fcgi)
# The browser test runs the site in Firefox ESR and in WebKitGTK's MiniBrowser
# as well (tests/browser/site.mjs): MiniBrowser under Xvfb, where
# matchbox-window-manager lets its window take a phone-sized screen whole.
packages+=(firefox-esr webkit2gtk-driver xvfb matchbox-window-manager)
packages+=("${servers[@]}")
# The browser test runs on Node.js with npm; the machine's own are used when present.
command -v npm >/dev/null || packages+=(nodejs npm)
# The load and fault tests (tests/reliability/) are python3 with its standard library.
command -v python3 >/dev/null || packages+=(python3)
if $quick; then packages=(cmake g++ make libgtest-dev libicu-dev tzdata python3); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages: ${missing[*]}; run as root or install them first" >&2
    exit 1
  fi
  apt-get update -q
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    # Debian's way of keeping package scripts from starting a service: 101.
    printf '#!/bin/sh\ncase "$1" in apache2*|apache-htcacheclean*|nginx*|fcgiwrap*) exit 101 ;; esac\nexit 0\n' >"$policy"
    chmod 0755 "$policy"
    trap 'rm -f "$policy"' EXIT
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi
