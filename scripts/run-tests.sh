#!/usr/bin/env bash
# Runs every test: the release build (the static game.cgi that is served),
# a second build under AddressSanitizer and UndefinedBehaviorSanitizer, the
# browser end-to-end test (tests/browser/), the deployments under Apache,
# nginx and lighttpd (tests/deploy/), the load and fault tests
# (tests/reliability/run.sh), the fuzz targets (fuzz/run.sh) and a quick
# run of the benchmark (bench/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# Each stage under a heading, then its result on one line; the stages after
# a failed one still run, and the summary at the end lists every result.
results=()
failed=0
stage() {  # name, command...
  local name=$1 start=$SECONDS rc
  shift
  printf '\n==== run-tests: %s\n' "$name"
  set +e
  (set -e; "$@")
  rc=$?
  set -e
  local line
  if ((rc == 0)); then line="ok      $name ($((SECONDS - start)) s)"
  else line="FAILED  $name (exit $rc after $((SECONDS - start)) s)"; failed=1
  fi
  echo "run-tests: $line"
  results+=("$line")
}
skipped() {  # name, why
  printf '\n==== run-tests: %s\n' "$1"
  echo "run-tests: skipped $1 ($2)"
  results+=("skipped $1 ($2)")
}

# The reminder's end-to-end test needs exim holding its mail; CI must run it,
# elsewhere it is skipped when exim cannot be prepared.
mail_agent() { scripts/setup-exim-for-tests.sh || [ "${CI:-}" != true ]; }

run_build() {  # dir, cmake options...
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 900
}

# The browser end-to-end test: Debian's chromium against the real server,
# which the test starts with scripts/serve.sh on a free port; the site's pages
# also in firefox-esr and WebKitGTK's MiniBrowser.
browser() { cd tests/browser && npm ci --no-audit --no-fund --silent && npm test --silent; }

# The site deployed as docs/DEPLOY.md shows, under Debian's Apache, nginx with
# fcgiwrap and serve.sh's lighttpd, each on a port of its own, and the
# scripts run as root against what the server's user plants. They install
# into /etc and add a local user: CI must run them, elsewhere only root does.
deployments() {
  python3 tests/deploy/deploy_test.py
  python3 tests/deploy/scripts_test.py
}
needs_root() { echo "run-tests: the deployment test needs root" >&2; return 1; }

# The fuzz targets, a minute each on CI, a short run otherwise.
fuzz() { if [ "${CI:-}" = true ]; then fuzz/run.sh 60; else fuzz/run.sh 10; fi; }

stage "packages" scripts/install-deps.sh
stage "mail agent for the reminder test" mail_agent
stage "release build and its tests" run_build build -DCMAKE_BUILD_TYPE=Release
stage "sanitizer build and its tests" run_build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DGAME_SANITIZE=ON
stage "browser test" browser
if [ "$(id -u)" -eq 0 ]; then
  stage "deployments and install scripts" deployments
elif [ "${CI:-}" = true ]; then
  stage "deployments and install scripts" needs_root
else
  skipped "deployments and install scripts" "needs root"
fi
# Load through the served site, killed requests, a full disk, missing files.
stage "load and fault tests" tests/reliability/run.sh
stage "fuzz targets" fuzz
# A few runs only: shows that it still runs (figures: bench/run.sh).
stage "benchmark, quick run" bench/run.sh --quick --build build

printf '\n==== run-tests: results\n'
printf '%s\n' "${results[@]}"
exit "$failed"
