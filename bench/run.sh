#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# The benchmark: game.cgi against a minimal static program that writes the
# same number of bytes, per request type, through lighttpd, and as the log
# and the template grow. Prints Markdown tables.
#
#   bench/run.sh [--quick] [--build DIR] [--runs N] [--keep] [--compare GAME_CGI]
#
# --quick    a few runs of everything: shows that the benchmark works
# --build    a CMake build directory to take game.cgi and libgame_core.a
#            from (default build-bench, configured Release here)
# --runs     runs of each program per request (default 400)
# --keep     leave the working directory (fixtures, pages, server log)
# --compare  also run another build of game.cgi, interleaved in the same
#            rounds, as the requests named NAME+cmp (before and after a change)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/bench
build=$root/build-bench
runs=400
quick=0
keep=0
compare=
while (($#)); do
  case $1 in
    --quick) quick=1 ;;
    --build) build=$(cd "$2" 2>/dev/null && pwd || echo "$2"); shift ;;
    --runs) runs=$2; shift ;;
    --keep) keep=1 ;;
    --compare) compare=$(realpath "$2"); shift ;;
    *) echo "usage: bench/run.sh [--quick] [--build DIR] [--runs N] [--keep] [--compare GAME_CGI]" >&2
       exit 2 ;;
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

# shellcheck source=fixtures.sh
source "$bench/fixtures.sh"

# Each case of game.cgi once more with the other build, right after it.
if [ -n "$compare" ]; then
  install_copy "$compare" "$work/compare.cgi"
  compare=$work/compare.cgi
  for cases in "$work/requests.cases" "$work/growth.cases"; do
    awk -v program="$compare" '
      function emit() { if (block == "") return; printf "%s", block
                        if (rest !~ /(^|\n)program /) printf "case %s+cmp\nprogram %s\n%s", name, program, rest }
      /^case / { emit(); name = substr($0, 6); block = $0 "\n"; rest = ""; next }
      { block = block $0 "\n"; rest = rest $0 "\n" }
      END { emit() }' "$cases" >"$cases.both"
    mv "$cases.both" "$cases"
  done
fi

# --- per request ----------------------------------------------------------
mkdir -p "$work/pages"
echo "## Per request ($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs)"
echo
"$work/driver" -n "$runs" -o "$work/pages" -g "$game_cgi" -b "$work/baseline" "$work/requests.cases" |
  tee "$work/requests.table"
echo
# A repeat view answered "304 Not Modified" against the game page's floor,
# both in wall time of the same rounds.
awk -F' *[|] *' '$2 == "game_page_floor" { floor = $4 } $2 ~ /_304$/ { wall[$2] = $4 }
  END { printf "A 304 against the game page'"'"'s floor (%s µs):", floor
        sep = " "; for (n in wall) { printf "%s%s %.2f", sep, n, wall[n] / floor; sep = ", " }; print "" }' "$work/requests.table"
echo
echo "## Cost as the log and the template grow"
echo
for n in 100 1000 10000; do
  printf -- '- game_page_log%d: a log of %d entries, %d bytes\n' "$n" "$n" \
    "$(wc -c <"$(log_site "$n")/bbsd0001.log")"
done
for n in 200 2000 20000; do
  printf -- '- history_replay_log%d: the replay of a game of %d entries, %d bytes of log\n' "$n" "$n" \
    "$(wc -c <"$(history_log_site "$n")/bbsd0001.log")"
done
for copies in 0 1 10 40; do
  printf -- '- game_page_rules%d: o_view.html with its rules section %d times, %d bytes\n' \
    "$copies" "$copies" "$(wc -c <"$(template_site "$copies")/o_view.html")"
done
echo
"$work/driver" -n "$runs" -o "$work/pages" -g "$game_cgi" -b "$work/baseline" "$work/growth.cases"

# --- the history list's replay alone ---------------------------------------
echo
echo "## The history list's replay alone"
echo
echo "The list's logs parsed once and replayed from the parsed entries, in one"
echo "process: the rules and the replay's bookkeeping, no reading, parsing or page."
echo "Median of $runs replays:"
echo
(cd "$sites/history" && "$work/replay_rules" "$runs")

# --- through the web server ---------------------------------------------
echo
echo "## Through lighttpd"
echo
missing=()
for tool in wrk lighttpd curl; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing: ${missing[*]} (install them as root); skipped"
    exit 0
  fi
  apt_install() { DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null; }
  apt_install 2>/dev/null || { apt-get update -q >/dev/null && apt_install; }
fi
docroot=$sites/view
cp "$game_cgi" "$docroot/game.cgi"
cp "$work/baseline" "$docroot/baseline.cgi"
if [ -n "$compare" ]; then cp "$compare" "$docroot/game_cmp.cgi"; fi
page_bytes=$(wc -c <"$work/pages/game_page")
port=$((20000 + RANDOM % 20000))
cat >"$work/lighttpd.conf" <<EOF
server.document-root = "$docroot"
server.bind = "127.0.0.1"
server.port = $port
server.pid-file = "$work/lighttpd.pid"
server.errorlog = "$work/lighttpd.err"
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
# The programs as lighttpd serves them; each must send the game page's
# number of body bytes.
names=(game.cgi baseline.cgi)
urls=("http://127.0.0.1:$port/game.cgi?log=1" "http://127.0.0.1:$port/baseline.cgi")
if [ -n "$compare" ]; then
  names+=(game.cgi+cmp)
  urls+=("http://127.0.0.1:$port/game_cmp.cgi?log=1")
fi
want=$((page_bytes - $(printf 'Content-type: text/html\n\n' | wc -c)))
for url in "${urls[@]}"; do
  got=$(curl -fs "$url" | wc -c)
  if [ "$got" -ne "$want" ]; then
    echo "$url through lighttpd gave $got body bytes, expected $want" >&2
    exit 1
  fi
done

duration=3s rounds=5 connections=8 threads=2
if ((quick)); then duration=1s rounds=1; fi
rate() {  # url
  wrk -t"$threads" -c"$connections" -d"$duration" "$1" | awk '/^Requests\/sec:/ { print $2 }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
rates=()
for _ in $(seq "$rounds"); do
  for i in "${!urls[@]}"; do rates[i]+="$(rate "${urls[i]}") "; done
done
echo "wrk, $threads threads, $connections connections, $rounds rounds of $duration each, the programs"
echo "in turn in every round; median requests/s; the baseline writes $page_bytes bytes."
echo
echo "| program | requests/s | ratio to baseline | all rounds |"
echo "|---|---:|---:|---|"
# shellcheck disable=SC2086 # each entry is a list of rates
base_rate=$(median ${rates[1]})
for i in "${!urls[@]}"; do
  # shellcheck disable=SC2086
  r=$(median ${rates[i]})
  echo "| ${names[i]} | $r | $(awk -v g="$r" -v b="$base_rate" 'BEGIN { printf "%.2f", g / b }') | ${rates[i]}|"
done
if grep -qi 'error\|fail' "$work/lighttpd.err"; then
  echo "lighttpd reported problems:" >&2
  grep -i 'error\|fail' "$work/lighttpd.err" | head -5 >&2
  exit 1
fi
