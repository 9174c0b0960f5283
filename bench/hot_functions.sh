#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Writes src/hot_functions.txt: every function that the benchmark's requests
# run in game.cgi, start-up and exit included, as callgrind names them. The
# build hands the list to lld, which lays those functions side by side: the
# kernel maps a program's code in blocks of 64 KiB as it is first touched,
# and a request then touches a few blocks instead of nearly all of them.
# Run it again after a change that adds or renames much of a request's code.
#
#   bench/hot_functions.sh [--build DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/bench
build=$root/build-bench
if [ "${1:-}" = --build ]; then build=$(cd "$2" && pwd); shift 2; fi

work=$(mktemp -d /tmp/game-hot.XXXXXX)
trap 'rm -rf "$work"' EXIT
# shellcheck source=fixtures.sh
source "$bench/fixtures.sh"

for cases in "$work/requests.cases" "$work/growth.cases"; do
  while read -r name; do
    mapfile -d '' parts < <("$work/driver" -e "$name" -g "$game_cgi" -b "$work/baseline" "$cases")
    dir=${parts[0]} input=${parts[1]} envs=("${parts[@]:2}")
    cp "$dir/pristine/"* "$dir/"
    (cd "$dir" && env -i "${envs[@]}" valgrind --tool=callgrind --demangle=no \
      --callgrind-out-file="$work/callgrind.$name" "$game_cgi" <"$input" >/dev/null 2>&1)
  done < <(awk '/^case / { print $2 }' "$cases")
done
# "fn=(id) name" and "cfn=(id) name" name a function where it first appears;
# callgrind marks recursion levels with 'N and has no name for a few stubs.
# The C library's start also sets up the vDSO, which valgrind does not give
# a program: these functions run at every real start and never under
# callgrind (found by stepping through the start in gdb).
vdso_setup=(_dl_new_object _dl_setup_hash _dl_add_to_namespace_list pthread_mutex_lock
  pthread_mutex_unlock __pthread_mutex_unlock_usercnt _dl_lookup_symbol_x do_lookup_x check_match)
{
  sed -nE 's/^c?fn=\([0-9]+\) //p' "$work"/callgrind.* | sed -E "s/'[0-9]+$//" |
    grep -v -e '^0x' -e '^(below main)'
  printf '%s\n' "${vdso_setup[@]}"
} | LC_ALL=C sort -u >"$root/src/hot_functions.txt"
echo "$(wc -l <"$root/src/hot_functions.txt") functions in src/hot_functions.txt"
