#!/usr/bin/env bash
# Installs the Debian packages that building, serving and testing need;
# does nothing for packages already present.
set -euo pipefail
# clang and its runtime libraries build the fuzz targets (fuzz/run.sh).
# tzdata: the local time tests compare every zone file under /usr/share/zoneinfo.
packages=(cmake g++ make libgtest-dev curl wrk clang libclang-rt-dev lighttpd exim4-daemon-light chromium fonts-ipafont-gothic tzdata)
# The browser test runs on Node.js with npm; the machine's own are used when present.
command -v npm >/dev/null || packages+=(nodejs npm)
# The load and fault tests (tests/reliability/) are python3 with its standard library.
command -v python3 >/dev/null || packages+=(python3)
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
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi
