#!/usr/bin/env bash
# The benchmark: game.cgi against a minimal static program that writes the
# same number of bytes, per request type, through lighttpd, and as the log
# and the template grow. Prints Markdown tables.
#
#   bench/run.sh [--quick] [--build DIR] [--runs N] [--keep]
#
# --quick    a few runs of everything: shows that the benchmark works
# --build    a CMake build directory to take game.cgi and libgame_core.a
#            from (default build-bench, configured Release here)
# --runs     runs of each program per request (default 400)
# --keep     leave the working directory (fixtures, pages, server log)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/bench
build=$root/build-bench
runs=400
quick=0
keep=0
while (($#)); do
  case $1 in
    --quick) quick=1 ;;
    --build) build=$(cd "$2" 2>/dev/null && pwd || echo "$2"); shift ;;
    --runs) runs=$2; shift ;;
    --keep) keep=1 ;;
    *) echo "usage: bench/run.sh [--quick] [--build DIR] [--runs N] [--keep]" >&2; exit 2 ;;
  esac
  shift
done
if ((quick)); then runs=5; fi

work=$(mktemp -d /tmp/game-bench.XXXXXX)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  if ((keep)); then echo "working directory kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

source "$bench/fixtures.sh"

# --- per request ----------------------------------------------------------
mkdir -p "$work/pages"
echo "## Per request ($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs)"
echo
"$work/driver" -n "$runs" -o "$work/pages" -g "$game_cgi" -b "$work/baseline" "$work/requests.cases"
echo
echo "## Cost as the log and the template grow"
echo
for copies in 0 1 10 40; do
  site=$sites/view_tpl$copies
  if ((copies == 1)); then site=$sites/view; fi
  printf 'o_view.html with the rules section %d times: %d bytes\n' "$copies" "$(wc -c <"$site/o_view.html")"
done
for n in 100 1000 10000; do
  site=$sites/view_log$n
  if ((n == 1000)); then site=$sites/view; fi
  printf 'log of %d entries: %d bytes\n' "$n" "$(wc -c <"$site/bbsd0001.log")"
done
echo
"$work/driver" -n "$runs" -o "$work/pages" -g "$game_cgi" -b "$work/baseline" "$work/growth.cases"

# --- through the web server ---------------------------------------------
echo
echo "## Through lighttpd"
echo
if ! command -v wrk >/dev/null || ! command -v lighttpd >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q wrk lighttpd >/dev/null
  else
    echo "wrk or lighttpd missing (install them as root): skipped"
    exit 0
  fi
fi
docroot=$sites/view
cp "$game_cgi" "$docroot/game.cgi"
cp "$work/baseline" "$docroot/baseline.cgi"
page_bytes=$(wc -c <"$work/pages/game_page")
port=$((20000 + RANDOM % 20000))
cat >"$work/lighttpd.conf" <<EOF
server.document-root = "$docroot"
server.bind = "127.0.0.1"
server.port = $port
server.pid-file = "$work/lighttpd.pid"
server.errorlog = "$work/lighttpd.err"
server.max-worker = 0
server.modules = ("mod_cgi", "mod_setenv")
cgi.assign = (".cgi" => "")
setenv.add-environment = ("BASELINE_BYTES" => "$page_bytes")
EOF
lighttpd -D -f "$work/lighttpd.conf" &
server_pid=$!
for _ in $(seq 50); do
  if curl -fs -o /dev/null "http://127.0.0.1:$port/baseline.cgi" 2>/dev/null; then break; fi
  sleep 0.1
done
game_url="http://127.0.0.1:$port/game.cgi?log=1"
base_url="http://127.0.0.1:$port/baseline.cgi"
got=$(curl -fs "$game_url" | wc -c)
want=$((page_bytes - $(printf 'Content-type: text/html\n\n' | wc -c)))
if [ "$got" -ne "$want" ]; then
  echo "the game page through lighttpd has $got body bytes, expected $want" >&2
  exit 1
fi

duration=5s rounds=3 connections=8 threads=2
if ((quick)); then duration=1s rounds=1; fi
rate() {  # url
  wrk -t"$threads" -c"$connections" -d"$duration" "$1" | awk '/^Requests\/sec:/ { print $2 }'
}
game_rates=() base_rates=()
for _ in $(seq "$rounds"); do
  game_rates+=("$(rate "$game_url")")
  base_rates+=("$(rate "$base_url")")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
game_rate=$(median "${game_rates[@]}")
base_rate=$(median "${base_rates[@]}")
echo "wrk, $threads threads, $connections connections, $rounds rounds of $duration each, alternating; median requests/s."
echo
echo "| program | requests/s | all rounds |"
echo "|---|---:|---|"
echo "| game.cgi?log=1 | $game_rate | ${game_rates[*]} |"
echo "| baseline.cgi ($page_bytes bytes) | $base_rate | ${base_rates[*]} |"
echo "| ratio | $(awk -v g="$game_rate" -v b="$base_rate" 'BEGIN { printf "%.2f", g / b }') | |"
errors=$(grep -c . "$work/lighttpd.err" || true)
if grep -qi 'error\|fail' "$work/lighttpd.err"; then
  echo
  echo "lighttpd reported problems ($errors lines in its error log)" >&2
  grep -i 'error\|fail' "$work/lighttpd.err" | head -5 >&2
fi
