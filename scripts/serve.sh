#!/usr/bin/env bash
# Builds game.cgi and serves the game with lighttpd on 127.0.0.1, in the
# foreground; Ctrl-C stops it. Running it again keeps the game: game.conf and
# the game's data and log files are never overwritten.
#
#   scripts/serve.sh [--port N] [--dir DIR] [--tz ZONE]
#
# --port (or GAME_PORT): the port, 8080 by default.
# --dir  (or GAME_SITE_DIR): the site directory, site-run/ of the checkout by
#        default. DIR/htdocs holds game.cgi, its templates, images, game.conf
#        and the game's files; DIR holds the server's configuration and the
#        program's error output (cgi-stderr.log).
# --tz   (or GAME_TZ): the time zone of the game's times, the host's by default.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

port=${GAME_PORT:-8080}
dir=${GAME_SITE_DIR:-$repo/site-run}
tz=${GAME_TZ:-}

fail() { echo "serve: $*" >&2; exit 1; }

while (($#)); do
  case $1 in
    --port) port=${2:?}; shift 2 ;;
    --dir) dir=${2:?}; shift 2 ;;
    --tz) tz=${2:?}; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) fail "unknown argument: $1 (see --help)" ;;
  esac
done
if ! [[ $port =~ ^[0-9]{1,5}$ ]] || ((10#$port < 1 || 10#$port > 65535)); then fail "not a port number: $port"; fi
port=$((10#$port))

host_zone() {
  if [ -n "${TZ:-}" ]; then echo "$TZ"
  elif [ -s /etc/timezone ]; then head -n1 /etc/timezone
  elif [ -L /etc/localtime ]; then readlink /etc/localtime | sed 's|.*/zoneinfo/||'
  else echo UTC
  fi
}
[ -n "$tz" ] || tz=$(host_zone)

install_lighttpd() {
  command -v lighttpd >/dev/null && return
  if [ "$(id -u)" -ne 0 ]; then
    fail "lighttpd is not installed; run this as root to install it, or install the Debian package lighttpd first"
  fi
  echo "serve: installing lighttpd" >&2
  if ! { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q lighttpd; } >&2; then
    fail "could not install lighttpd (is the Debian package lighttpd available?)"
  fi
  command -v lighttpd >/dev/null || fail "lighttpd was installed but cannot be found on PATH"
}

build() {
  echo "serve: building the release binary" >&2
  if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j "$(nproc)"; } >&2; then
    fail "the build failed; see the compiler's messages above"
  fi
}

# Every byte of the key lies in 0x80-0x8D or 0x90-0xA0, where no byte of an
# ASCII or EUC-JP text lies: a password byte equal to its key byte would
# scramble to a zero and cut the stored password short.
new_password_key() {
  local key="" b v
  while ((${#key} < 32)); do
    for b in $(od -An -tu1 -N64 /dev/urandom); do
      v=$((b % 32))
      ((v == 31)) && continue
      ((v < 14)) && b=$((0x80 + v)) || b=$((0x90 + v - 14))
      key+=$(printf '%02x' "$b")
      ((${#key} == 32)) && break
    done
  done
  echo "$key"
}

write_conf() {  # the settings file, only when there is none yet
  local conf=$1
  if [ -e "$conf" ]; then
    [ -z "$(find "$conf" -perm /077)" ] || echo "serve: warning: $conf is readable by others; chmod 600 it" >&2
    return
  fi
  (
    umask 077
    set -o noclobber
    cat >"$conf" <<EOF
# Settings of this game.cgi installation. Secret: readable by the web
# server's user only, never served. Never change password_key while a game
# runs: every stored password would stop working.
password_key = $(new_password_key)
trusted_forwarder_address =
# credit_url = ./
# credit_text = game.cgi
EOF
  )
  echo "serve: wrote $conf with a new password_key" >&2
}

lay_out_site() {  # htdocs directory
  local htdocs=$1
  mkdir -p "$htdocs/gifs"
  cp site/o_*.html site/index.html site/create.html site/game.css site/game.js site/favicon.ico "$htdocs/"
  # The pages show their times in the zone that game.cgi runs in.
  printf 'window.GAME_ZONE = "%s";\n' "${tz//[\"\\]/}" >"$htdocs/zone.js"
  cp site/gifs/*.gif "$htdocs/gifs/"
  # Replaced in one step, so that a request never runs a half-copied program.
  cp build/game.cgi "$htdocs/.game.cgi.new"
  mv -f "$htdocs/.game.cgi.new" "$htdocs/game.cgi"
  write_conf "$htdocs/game.conf"
}

write_lighttpd_conf() {  # file, htdocs, error log
  cat >"$1" <<EOF
# Written by scripts/serve.sh; rewritten on every start.
server.document-root = "$2"
server.bind = "127.0.0.1"
server.port = $port
server.modules += ( "mod_access", "mod_setenv", "mod_cgi" )
# game.cgi writes its diagnostics to stderr.
server.breakagelog = "$3"
index-file.names = ( "index.html" )
# The static pages are EUC-JP like the templates. The game's own pages carry
# their charset in a meta tag; lighttpd adds nothing to a CGI program's header.
mimetype.assign = (
  ".html" => "text/html; charset=EUC-JP",
  ".css" => "text/css; charset=EUC-JP",
  ".js" => "text/javascript; charset=EUC-JP",
  ".gif" => "image/gif",
  ".ico" => "image/vnd.microsoft.icon",
)
# Only the program, the static pages and the images are served. Everything
# else in the directory (game.conf, data*.cgi, the logs bbsd*, bbsd_tmp, the
# o_*.html templates) is refused.
\$HTTP["url"] !~ "^/(index\\.html|create\\.html|game\\.css|game\\.js|zone\\.js|favicon\\.ico|game\\.cgi|gifs/[-0-9a-z]+\\.gif)?\$" {
  url.access-deny = ( "" )
}
# game.cgi is the only CGI program. lighttpd passes none of its own
# environment to it, so the time zone is set here.
\$HTTP["url"] == "/game.cgi" {
  cgi.assign = ( "" => "" )
  setenv.add-environment = ( "TZ" => "$tz" )
}
EOF
}

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

install_lighttpd
port_in_use "$port" && fail "port $port on 127.0.0.1 is already in use; choose another with --port"
build
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
lay_out_site "$dir/htdocs"
write_lighttpd_conf "$dir/lighttpd.conf" "$dir/htdocs" "$dir/cgi-stderr.log"
lighttpd -tt -f "$dir/lighttpd.conf" >/dev/null || fail "lighttpd refused its configuration $dir/lighttpd.conf"
port_in_use "$port" && fail "port $port on 127.0.0.1 is already in use; choose another with --port"

cat <<EOF
serve: site directory $dir/htdocs (time zone $tz)
serve: creation page  http://127.0.0.1:$port/create.html
serve: game page      http://127.0.0.1:$port/game.cgi?log=1
serve: Ctrl-C stops the server
EOF
exec lighttpd -D -f "$dir/lighttpd.conf"
