#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Where the time of one benchmark request goes: perf stat, strace -c and
# callgrind on game.cgi and the baseline, with the request's own directory,
# environment and body.
#
#   bench/profile.sh [--build DIR] CASE [perf|strace|callgrind|all]
#
# CASE is a request of run.sh: game_page, claim, mine_explodes, registration,
# settings_form, form_dump, history_list, history_replay, or one of
# game_page_log100, game_page_log10000, game_page_rules0 .. game_page_rules40,
# history_replay_log200 .. history_replay_log20000. A case that names its
# own program (history.cgi) is profiled with it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/bench
build=$root/build-bench
if [ "${1:-}" = --build ]; then build=$(cd "$2" && pwd); shift 2; fi
name=${1:?usage: bench/profile.sh [--build DIR] CASE [perf|strace|callgrind|all]}
tool=${2:-all}

work=$(mktemp -d /tmp/game-profile.XXXXXX)
trap 'rm -rf "$work"' EXIT
# shellcheck source=fixtures.sh
source "$bench/fixtures.sh"

cases=$work/requests.cases
if ! grep -qx "case $name" "$cases"; then cases=$work/growth.cases; fi
program=$(awk -v name="$name" '/^case / { here = substr($0, 6) == name; next }
                               here && /^program / { print substr($0, 9); exit }' "$cases")
if [ -n "$program" ]; then game_cgi=$program; fi
# The request as the driver sees it: directory, stdin, environment.
request() {
  mapfile -d '' parts < <("$work/driver" -e "$name" -g "$game_cgi" -b "$work/baseline" "$cases")
  dir=${parts[0]} input=${parts[1]} envs=("${parts[@]:2}")
}
run_game() {  # tool prefix...
  request
  (cd "$dir" && env -i "${envs[@]}" "$@" "$game_cgi" <"$input")
}
request
bytes=$(cd "$dir" && env -i "${envs[@]}" "$game_cgi" <"$input" | wc -c)
run_base() { "$@" "$work/baseline" "$bytes"; }

# Medians of perf stat's software counters over 100 runs; the files are
# restored before every run, as the driver does (this machine may have no
# hardware counters).
perf_medians() {  # label run-function
  local out=$work/perf-$1.csv
  rm -f "$out"
  for _ in $(seq 100); do
    "$2" perf stat -x, -e task-clock,page-faults,context-switches -o "$out" --append \
      >/dev/null 2>&1
  done
  echo "## perf stat, median of 100 runs: $1"
  local event
  for event in task-clock page-faults context-switches; do
    awk -F, -v e="$event" '$3 == e { print $1 }' "$out" | sort -g |
      awk -v e="$event" '{ v[NR] = $1 } END { printf "%-18s %12.3f\n", e, v[int((NR + 1) / 2)] }'
  done
}
if [ "$tool" = perf ] || [ "$tool" = all ]; then
  perf_medians "game.cgi-$name" run_game
  perf_medians "baseline-$bytes-bytes" run_base
fi
if [ "$tool" = strace ] || [ "$tool" = all ]; then
  echo "## strace: game.cgi ($name)"
  run_game strace -f -o "$work/strace.txt" >/dev/null
  grep -v '^[0-9]* +++' "$work/strace.txt" | sed 's/^[0-9]* *//' | cut -c1-140
  echo "## strace -c: game.cgi ($name)"
  run_game strace -c -f -o "$work/strace-c.txt" >/dev/null
  cat "$work/strace-c.txt"
  echo "## strace -c: baseline"
  run_base strace -c -o "$work/strace-base.txt" >/dev/null
  cat "$work/strace-base.txt"
fi
if [ "$tool" = callgrind ] || [ "$tool" = all ]; then
  echo "## callgrind: game.cgi ($name), inclusive cost of the top functions"
  run_game valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" >/dev/null 2>&1
  callgrind_annotate --inclusive=yes "$work/callgrind.out" 2>/dev/null | head -45
  echo "## callgrind: baseline"
  run_base valgrind --tool=callgrind --callgrind-out-file="$work/callgrind-base.out" \
    >/dev/null 2>&1
  callgrind_annotate "$work/callgrind-base.out" 2>/dev/null | grep -m1 'PROGRAM TOTALS' || true
fi
