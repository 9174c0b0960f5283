#!/usr/bin/env bash
# Runs every test: the release build (the static game.cgi that is served),
# a second build under AddressSanitizer and UndefinedBehaviorSanitizer, the
# browser end-to-end test (tests/browser/), the deployments under Apache,
# nginx and lighttpd (tests/deploy/), the load and fault tests
# (tests/reliability/run.sh) and the fuzz targets (fuzz/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-deps.sh
# The reminder's end-to-end test needs exim holding its mail; CI must run it,
# elsewhere it is skipped when exim cannot be prepared.
scripts/setup-exim-for-tests.sh || [ "${CI:-}" != true ]

run_build() {  # dir, cmake options...
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 900
}

run_build build -DCMAKE_BUILD_TYPE=Release
run_build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DGAME_SANITIZE=ON

# The browser end-to-end test: Debian's chromium against the real server,
# which the test starts with scripts/serve.sh on a free port; the site's pages
# also in firefox-esr and WebKitGTK's MiniBrowser.
(cd tests/browser && npm ci --no-audit --no-fund --silent && npm test --silent)

# The site deployed as docs/DEPLOY.md shows, under Debian's Apache, nginx with
# fcgiwrap and serve.sh's lighttpd, each on a port of its own, and the
# scripts run as root against what the server's user plants. They install
# into /etc and add a local user: CI must run them, elsewhere only root does.
if [ "$(id -u)" -eq 0 ]; then
  python3 tests/deploy/deploy_test.py
  python3 tests/deploy/scripts_test.py
elif [ "${CI:-}" = true ]; then
  echo "run-tests: the deployment test needs root" >&2; exit 1
else
  echo "run-tests: skipping the deployment test (needs root)" >&2
fi

# Load through the served site, killed requests, a full disk, missing files.
tests/reliability/run.sh

# The fuzz targets, a minute each on CI, a short run otherwise.
if [ "${CI:-}" = true ]; then fuzz/run.sh 60; else fuzz/run.sh 10; fi

# The benchmark, a few runs only: shows that it still runs (figures: bench/run.sh).
bench/run.sh --quick --build build >/dev/null
