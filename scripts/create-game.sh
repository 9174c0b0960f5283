#!/usr/bin/env bash
# Creates the game of an installed site from the shell, before the site is
# public: whoever creates the game becomes its administrator. It posts the
# creation form ("mode=create") to game.cgi as the web server runs it: as the
# server's user, in the site directory, with a CGI environment and the site's
# time zone (zone.js, written by scripts/install-site.sh).
#
#   scripts/create-game.sh DIR --mail ADDRESS [--user USER] [options]
#   scripts/create-game.sh DIR --unlock [--user USER]
#
# --unlock forgets every count of wrong passwords and wrong mail addresses
# of the site's games (their files tries*.cgi), so that every client and
# every account may try again at once, the administrator included; the game
# itself is left as it is.
#
# The administrator's password (4 to 16 characters) is read from the
# environment variable GAME_ADMIN_PASSWORD, or else asked for twice on the
# terminal, or else read as one line from standard input; it never stands on
# the command line, where every local user could read it.
#
# --user USER         the user that game.cgi runs as (the current user by default)
# --mail ADDRESS      the administrator's mail address (required)
# --hp URL            the administrator's home page, linked from the game page
# --start 'YYYY-MM-DD HH:MM'  the first start in the site's zone; now by default
# --turn MINUTES      one turn (fractions allowed), 10 by default
# --restart MINUTES   the period on which games restart, 1440 by default
# --end HOURS         hours after a start at which a game ends by force, 72
# --max-players N     2 to 20, 20 by default
# --mines N           mines per player, 5 by default
# --mine-range N      blast radius, 2 by default
# --mine-bonus N      cells to capture in one claim for one more mine, 5
# --unlock            forget the wrong tries (see above); creates nothing
set -euo pipefail
# Out of the environment at once: every program started below would inherit
# it, and the server's user reads the environment of those that run as it
# (/proc/PID/environ).
env_password=${GAME_ADMIN_PASSWORD-}
unset GAME_ADMIN_PASSWORD
. "$(dirname "${BASH_SOURCE[0]}")/lib/site_zone.sh"
# Texts arrive in the caller's character set; game.cgi takes EUC-JP, as the
# creation page sends it.
charset=$(locale charmap 2>/dev/null || true)
case $charset in ''|ANSI_X3.4-1968|ASCII) charset=UTF-8 ;; esac
export LC_ALL=C

fail() { echo "create-game: $*" >&2; exit 1; }

dir="" user="" mail="" hp="" start="" unlock=""
turn=10 restart=1440 end=72 max_players=20 mines=5 mine_range=2 mine_bonus=5
while (($#)); do
  case $1 in
    --user) user=${2:?}; shift 2 ;;
    --mail) mail=${2:?}; shift 2 ;;
    --hp) hp=${2?}; shift 2 ;;
    --start) start=${2:?}; shift 2 ;;
    --turn) turn=${2:?}; shift 2 ;;
    --restart) restart=${2:?}; shift 2 ;;
    --end) end=${2:?}; shift 2 ;;
    --max-players) max_players=${2:?}; shift 2 ;;
    --mines) mines=${2:?}; shift 2 ;;
    --mine-range) mine_range=${2:?}; shift 2 ;;
    --mine-bonus) mine_bonus=${2:?}; shift 2 ;;
    --unlock) unlock=1; shift ;;
    -h|--help) sed -n '2,32p' "$0"; exit 0 ;;
    -*) fail "unknown option: $1 (see --help)" ;;
    *) [ -z "$dir" ] || fail "one directory only (see --help)"; dir=$1; shift ;;
  esac
done
[ -n "$dir" ] || fail "no site directory given (see --help)"
[ -n "$mail" ] || [ -n "$unlock" ] || fail "no --mail given: the administrator's address is required"
[ -d "$dir" ] || fail "no site directory $dir (install it first: scripts/install-site.sh)"
dir=$(cd "$dir" && pwd -P)

me=$(id -un)
[ -n "$user" ] || user=$me
id "$user" >/dev/null 2>&1 || fail "no such user: $user"
if [ "$user" != "$me" ] && [ "$(id -u)" -ne 0 ]; then fail "only root can run game.cgi as $user"; fi
as_user() {
  if [ "$user" = "$me" ]; then "$@"
  else setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups -- "$@"
  fi
}

# Removed by name as the server's user: a request that holds the file open
# meanwhile writes to the removed one, and the next request starts afresh.
if [ -n "$unlock" ]; then
  as_user find "$dir" -maxdepth 1 -name 'tries[0-9][0-9][0-9][0-9].cgi' ! -type d -print -delete |
    sed 's|^|create-game: forgot the wrong tries in |' >&2
  echo "create-game: every client and account of $dir may try again" >&2
  exit 0
fi

zone=$(site_zone_file "$dir" as_user 2>/dev/null | site_zone)
[ -n "$zone" ] || fail "$dir/zone.js names no time zone (install the site with scripts/install-site.sh)"

if [ -z "$start" ]; then start=$(TZ=$zone date '+%Y-%m-%d %H:%M'); fi
[[ $start =~ ^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})[\ T]([0-9]{1,2}):([0-9]{1,2})$ ]] ||
  fail "--start wants 'YYYY-MM-DD HH:MM': $start"
yy=${BASH_REMATCH[1]} md=$((10#${BASH_REMATCH[2]})) dd=$((10#${BASH_REMATCH[3]}))
hh=$((10#${BASH_REMATCH[4]})) mm=$((10#${BASH_REMATCH[5]}))
shown=$(printf '%04d-%02d-%02d %02d:%02d' "$yy" "$md" "$dd" "$hh" "$mm")
# game.cgi reads the fields as local time, with daylight saving as the zone
# has it on that date, as the settings form does. A time that the clocks
# skip in spring is carried forward by the gap (02:30 becomes 03:30), as the
# C library's mktime does: read with the offset in force before the gap.
if ! TZ=$zone date -d "$shown" +%s >/dev/null 2>&1; then
  wall=$(TZ=UTC0 date -d "$shown" +%s 2>/dev/null) || fail "no such date: $shown"
  before=$(TZ=$zone date -d "@$((wall - 86400))" +%z)
  offset=$((${before:0:1}1 * (10#${before:1:2} * 3600 + 10#${before:3:2} * 60)))
  carried=$(TZ=$zone date -d "@$((wall - offset))" '+%Y-%m-%d %H:%M')
  echo "create-game: $shown does not exist in $zone (the clocks skip it): the game starts at $carried" >&2
  shown=$carried
fi

if [ -n "$env_password" ]; then
  password=$env_password
elif [ -t 0 ]; then
  read -r -s -p "administrator's password: " password; echo >&2
  read -r -s -p "the same again: " again; echo >&2
  [ "$password" = "$again" ] || fail "the two passwords differ"
else
  IFS= read -r password || [ -n "$password" ] || fail "no password on standard input"
fi

password=$(iconv -f "$charset" -t EUC-JP <<<"$password" 2>/dev/null) || fail "the password cannot be written in EUC-JP"
hp=$(iconv -f "$charset" -t EUC-JP <<<"$hp" 2>/dev/null) || fail "--hp cannot be written in EUC-JP"

urlencode() {  # every byte but the unreserved ones as %XX
  local s=$1 out="" c i
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    case $c in
      [A-Za-z0-9._~-]) out+=$c ;;
      *) out+=$(printf '%%%02X' "'$c") ;;
    esac
  done
  printf '%s' "$out"
}
body="mode=create"
add() { body+="&$1=$(urlencode "$2")"; }
add pass1 "$password"; add pass2 "$password"; add hp "$hp"; add mail "$mail"
add yy "$yy"; add md "$md"; add dd "$dd"; add hh "$hh"; add mm "$mm"
add end_time "$end"; add turn_time "$turn"; add next_time "$restart"
add maxplayer "$max_players"; add mine "$mines"; add mine_range "$mine_range"; add mine_bonus "$mine_bonus"

out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
printf '%s' "$body" | as_user env -i -C "$dir" PATH=/usr/bin:/bin TZ="$zone" \
  GATEWAY_INTERFACE=CGI/1.1 SERVER_PROTOCOL=HTTP/1.1 SERVER_SOFTWARE=create-game.sh \
  REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded CONTENT_LENGTH=${#body} \
  SCRIPT_NAME=/game.cgi REMOTE_ADDR=127.0.0.1 ./game.cgi >"$out" || status=$?
page=$(iconv -c -f EUC-JP -t UTF-8 <"$out")
# The page's message, without its markup.
text=$(printf '%s' "$page" | sed -e '1,/^\r\{0,1\}$/d' -e 's/<[^>]*>/ /g' | tr -s ' \t\n' ' ' | sed 's/^ //')
if [ "$status" -ne 0 ] || ! [ -e "$dir/data0001.cgi" ] || ! grep -q 'ゲームを作成しました' <<<"$text"; then
  fail "game.cgi did not create the game (exit status $status): ${text:-no page}"
fi
printf "create-game: created game 1 in %s, first start %s (%s); play at .../game.cgi?log=1\n" "$dir" "$shown" "$zone" >&2
