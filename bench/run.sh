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

# --- programs -------------------------------------------------------------
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGAME_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target game.cgi game_core >/dev/null
game_cgi=$build/game.cgi
cflags=(-O2 -Wall -Wextra -Werror)
cc "${cflags[@]}" -static -o "$work/driver" "$bench/driver.c"
cc "${cflags[@]}" -static -o "$work/baseline" "$bench/baseline.c"
c++ -std=c++20 "${cflags[@]}" -I "$root/src" -o "$work/make_fixture" "$bench/make_fixture.cpp" \
  "$build/libgame_core.a"

# --- fixtures -------------------------------------------------------------
euc() { iconv -f UTF-8 -t EUC-JP; }

# The rules section of the game page's template, repeated `copies` times in
# all: 1 is the template as a site would write it.
view_template() {  # copies
  awk -v copies="$1" '
    /<ul class="rules">/ { in_rules = 1 }
    in_rules { block = block $0 "\n"; if (/<\/ul>/) { in_rules = 0; for (i = 0; i < copies; i++) printf "%s", block }; next }
    { print }' "$bench/templates/o_view.html"
}

# A site directory: game.conf, the templates and game 1 of the scenario.
make_site() {  # dir scenario log_entries [rules_copies]
  local dir=$1 copies=${4:-1}
  mkdir -p "$dir"
  printf 'password_key = 00112233445566778899aabbccddeeff\ncredit_url = https://example.jp/\ncredit_text = game.cgi\n' \
    >"$dir/game.conf"
  view_template "$copies" | euc >"$dir/o_view.html"
  local page
  for page in put time put_error expl mine mine_error mine_nothing mine_expl; do
    sed "s/@PAGE@/$page/; s/@TEXT@/結果：$page/" "$bench/templates/o_move.html" | euc >"$dir/o_$page.html"
  done
  for page in error error2 no_start rq_pass; do
    sed "s/@PAGE@/$page/" "$bench/templates/o_message.html" | euc >"$dir/o_$page.html"
  done
  euc <"$bench/templates/o_user_s.html" >"$dir/o_user_s.html"
  euc <"$bench/templates/o_admin_s.html" >"$dir/o_admin_s.html"
  "$work/make_fixture" "$dir" "$2" "$3"
}

sites=$work/sites
make_site "$sites/view" view 1000
make_site "$sites/claim" claim 1000
make_site "$sites/mine" mine 1000
make_site "$sites/register" register 1000
for n in 100 10000; do make_site "$sites/view_log$n" view "$n"; done
for copies in 0 10 40; do make_site "$sites/view_tpl$copies" view 1000 "$copies"; done

player1=%A5%D7%A5%EC%A5%A4%A5%E4%A1%BC01   # プレイヤー01 in EUC-JP, URL-encoded
comment=%A4%E8%A4%ED%A4%B7%A4%AF          # よろしく
newcomer=%BF%B7%BF%CD                      # 新人
printf 'mode=game&log=1&name=%s&pass=pass0001&command=0&x=8&y=8&coment=%s' "$player1" "$comment" \
  >"$work/claim.body"
printf 'mode=game&log=1&name=%s&pass=pass0001&command=1&x=8&y=8&coment=%s' "$player1" "$comment" \
  >"$work/mine.body"
printf 'mode=new_user&log=1&name=%s&mail=newcomer%%40example.jp&pass1=pass2020&pass2=pass2020&icon=20' \
  "$newcomer" >"$work/register.body"
printf 'log_in=1&name=%s&pass=pass0001&command=0&x=8&y=8&coment=%s&submit=%%B7%%E8%%C4%%EA' \
  "$player1" "$comment" >"$work/dump.body"

# The environment lighttpd gives a CGI program.
server_env() {  # method query
  cat <<EOF
env GATEWAY_INTERFACE=CGI/1.1
env SERVER_SOFTWARE=lighttpd/1.4.69
env SERVER_NAME=127.0.0.1
env SERVER_ADDR=127.0.0.1
env SERVER_PORT=8080
env SERVER_PROTOCOL=HTTP/1.1
env REDIRECT_STATUS=200
env REQUEST_METHOD=$1
env QUERY_STRING=$2
env REQUEST_URI=/game.cgi${2:+?$2}
env SCRIPT_NAME=/game.cgi
env DOCUMENT_ROOT=/srv/game
env SCRIPT_FILENAME=/srv/game/game.cgi
env REMOTE_ADDR=192.0.2.44
env REMOTE_PORT=51514
env HTTP_HOST=127.0.0.1:8080
env HTTP_USER_AGENT=Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0
env HTTP_ACCEPT=text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8
env HTTP_ACCEPT_LANGUAGE=ja,en-US;q=0.7,en;q=0.3
env HTTP_ACCEPT_ENCODING=gzip, deflate
env HTTP_CONNECTION=keep-alive
env HTTP_REFERER=http://127.0.0.1:8080/game.cgi?log=1
EOF
  if [ "$1" = POST ]; then echo "env CONTENT_TYPE=application/x-www-form-urlencoded"; fi
}

view_case() {  # name site
  printf 'case %s\ndir %s\n' "$1" "$2"
  server_env GET log=1
  echo "expect page:view"
}

post_case() {  # name site body expected...
  printf 'case %s\ndir %s\nstdin %s\n' "$1" "$2" "$3"
  server_env POST ""
  printf 'restore data0001.cgi\nrestore bbsd0001.log\n'
  shift 3
  local text
  for text in "$@"; do echo "expect $text"; done
}

{
  view_case game_page "$sites/view"
  post_case claim "$sites/claim" "$work/claim.body" "page:put" "奪取数：16"
  post_case mine_explodes "$sites/mine" "$work/mine.body" "page:mine_expl" "プレイヤー02"
  post_case registration "$sites/register" "$work/register.body" "page:error" "登録完了しました"
  printf 'case settings_form\ndir %s\n' "$sites/view"
  server_env GET "mode=admin_s&log=1&admin_pass=adminpass"
  echo "expect page:admin_s"
  printf 'case form_dump\ndir %s\nstdin %s\n' "$sites/view" "$work/dump.body"
  server_env POST ""
  echo "expect FORM VARIABLES"
} | euc >"$work/requests.cases"

{
  for n in 100 10000; do view_case "game_page_log$n" "$sites/view_log$n"; done
  view_case game_page_log1000 "$sites/view"
  for copies in 0 10 40; do view_case "game_page_rules$copies" "$sites/view_tpl$copies"; done
} | euc >"$work/growth.cases"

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
