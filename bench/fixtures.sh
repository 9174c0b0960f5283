# shellcheck shell=bash
# shellcheck disable=SC2154,SC2034  # the sourcing script sets the inputs and uses the outputs
# Sourced by run.sh and profile.sh with $root, $bench, $build and $work set:
# builds game.cgi, the driver, the baseline and the fixture generator, and
# makes the fixture sites and the case files in $work.

# --- programs -------------------------------------------------------------
quietly() {  # command...: its output only when it fails
  if ! "$@" >"$work/command.log" 2>&1; then cat "$work/command.log" >&2; exit 1; fi
}
if [ ! -f "$build/CMakeCache.txt" ]; then
  quietly cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGAME_TESTS=OFF
fi
quietly cmake --build "$build" -j "$(nproc)" --target game.cgi game_core history.cgi
# Every measured program runs from a copy, as a site installs game.cgi
# (scripts/serve.sh copies it). A file that a linker has just written stays
# in the page cache in the small pieces it was written in, and starting it
# costs more page faults than starting a copy: up to a tenth of a request
# here, for game.cgi and the baseline alike.
install_copy() {  # from to
  cp "$1" "$2.new" && mv -f "$2.new" "$2"
}
install_copy "$build/game.cgi" "$work/game.cgi"
game_cgi=$work/game.cgi
install_copy "$build/history.cgi" "$work/history.cgi"
history_cgi=$work/history.cgi
cflags=(-O2 -Wall -Wextra -Werror)
cc "${cflags[@]}" -static -o "$work/driver" "$bench/driver.c"
for program in baseline floor; do
  cc "${cflags[@]}" -static -o "$work/$program.linked" "$bench/$program.c"
  install_copy "$work/$program.linked" "$work/$program"
done
c++ -std=c++20 "${cflags[@]}" -I "$root/src" -o "$work/make_fixture" "$bench/make_fixture.cpp" \
  "$build/libgame_core.a"
c++ -std=c++20 "${cflags[@]}" -I "$root/src" -o "$work/make_history_fixture" \
  "$bench/make_history_fixture.cpp" "$build/libgame_core.a"
c++ -std=c++20 "${cflags[@]}" -I "$root/src" -o "$work/replay_rules" "$bench/replay_rules.cpp" \
  "$build/libhistory_core.a" "$build/libgame_core.a"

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
  mkdir -p "$dir/pristine"  # what the driver restores before every run
  cp "$dir/data0001.cgi" "$dir/bbsd0001.log" "$dir/pristine/"
}

sites=$work/sites
# The sites of the growth runs; the busy game itself is the middle of both.
log_site() { if (($1 == 1000)); then echo "$sites/view"; else echo "$sites/view_log$1"; fi; }
template_site() { if (($1 == 1)); then echo "$sites/view"; else echo "$sites/view_tpl$1"; fi; }
make_site "$sites/view" view 1000
make_site "$sites/claim" claim 1000
make_site "$sites/mine" mine 1000
make_site "$sites/register" register 1000
for n in 100 10000; do make_site "$sites/view_log$n" view "$n"; done
for copies in 0 10 40; do make_site "$sites/view_tpl$copies" view 1000 "$copies"; done
# The history's sites: game 1 with its current log and ARCHIVES archives of
# ENTRIES entries each, played by the rules, and the site's own templates.
history_site() {  # dir entries archives
  mkdir -p "$1"
  cp "$root"/site/h_*.html "$1/"
  "$work/make_history_fixture" "$1" "$2" "$3"
  # Files of some age, as a site has them: a page's Last-Modified is sent
  # only once its files have settled, and every run is to send the same bytes.
  touch -d '1 hour ago' "$1"/*
}
history_site "$sites/history" 2000 9
for n in 200 20000; do history_site "$sites/history_log$n" "$n" 0; done
history_log_site() { if (($1 == 2000)); then echo "$sites/history"; else echo "$sites/history_log$1"; fi; }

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

history_case() {  # name site query expected [header...]
  printf 'case %s\nprogram %s\ndir %s\n' "$1" "$history_cgi" "$2"
  server_env GET "$3"
  echo "expect $4"
  local header
  for header in "${@:5}"; do echo "env $header"; done
}

# The ETag of a history page, as a browser keeps it for its next request.
history_tag() {  # site query
  (cd "$1" && env -i REQUEST_METHOD=GET QUERY_STRING="$2" "$history_cgi" | sed -n 's/^ETag: //p')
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
  post_case claim "$sites/claim" "$work/claim.body" "page:put" "奪取数：14"
  post_case mine_explodes "$sites/mine" "$work/mine.body" "page:mine_expl" "プレイヤー02"
  post_case registration "$sites/register" "$work/register.body" "page:error" "登録完了しました"
  printf 'case settings_form\ndir %s\n' "$sites/view"
  server_env GET "mode=admin_s&log=1&admin_pass=adminpass"
  echo "expect page:admin_s"
  printf 'case form_dump\ndir %s\nstdin %s\n' "$sites/view" "$work/dump.body"
  server_env POST ""
  echo "expect FORM VARIABLES"
  history_case history_list "$sites/history" "log=1" "9つ前の対局"
  history_case history_replay "$sites/history" "log=1&game=0" "最後の盤面はゲームのデータと一致しています"
  # A repeat view: the browser's copy is current, and no page is sent.
  history_case history_list_304 "$sites/history" "log=1" "304 Not Modified" \
    "HTTP_IF_NONE_MATCH=$(history_tag "$sites/history" "log=1")"
  history_case history_replay_304 "$sites/history" "log=1&game=0" "304 Not Modified" \
    "HTTP_IF_NONE_MATCH=$(history_tag "$sites/history" "log=1&game=0")"
} | euc >"$work/requests.cases"

# After each request that reads files, its floor (bench/floor.c): the same
# directory, environment and body, the same files restored, and the size of
# game.cgi's page for it.
page_bytes() {  # case
  local parts program=$game_cgi
  if [[ $1 == history_* ]]; then program=$history_cgi; fi
  mapfile -d '' parts < <("$work/driver" -e "$1" -g "$game_cgi" -b "$work/baseline" "$work/requests.cases")
  (cd "${parts[0]}" && env -i "${parts[@]:2}" "$program" <"${parts[1]}" | wc -c)
  # The files that the request changed, as they were.
  "$work/driver" -e "$1" -g "$game_cgi" -b "$work/baseline" "$work/requests.cases" >/dev/null
}
floors=(game_page:view claim:claim mine_explodes:mine registration:registration settings_form:settings
        history_list:history_list history_replay:history_replay)
floor_args=()
for floor in "${floors[@]}"; do floor_args+=("${floor%%:*}" "${floor#*:}" "$(page_bytes "${floor%%:*}")"); done
LC_ALL=C awk -v program="$work/floor" -v list="${floor_args[*]}" '
  BEGIN { n = split(list, f, " "); for (i = 1; i < n; i += 3) { request[f[i]] = f[i + 1]; bytes[f[i]] = f[i + 2] } }
  function emit() {
    if (name == "") return
    printf "%s", block
    if (!(name in request)) return
    printf "case %s_floor\nprogram %s\nenv FLOOR_REQUEST=%s\nenv FLOOR_BYTES=%s\n%s", name, program,
      request[name], bytes[name], rest
  }
  /^case / { emit(); name = substr($0, 6); block = $0 "\n"; rest = ""; next }
  { block = block $0 "\n"; if ($1 != "expect" && $1 != "program") rest = rest $0 "\n" }
  END { emit() }' "$work/requests.cases" >"$work/requests.cases.floors"
mv "$work/requests.cases.floors" "$work/requests.cases"

{
  for n in 100 1000 10000; do view_case "game_page_log$n" "$(log_site "$n")"; done
  for copies in 0 1 10 40; do view_case "game_page_rules$copies" "$(template_site "$copies")"; done
  for n in 200 2000 20000; do
    history_case "history_replay_log$n" "$(history_log_site "$n")" "log=1&game=0" "全$((n - 1))手"
  done
} | euc >"$work/growth.cases"
