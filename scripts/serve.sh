#!/usr/bin/env bash
# Installs the game (scripts/install-site.sh) and serves it with lighttpd on
# 127.0.0.1, in the foreground; Ctrl-C stops it. Running it again keeps the
# game: game.conf and the game's data and log files are never overwritten.
# As root, it first installs what it lacks of a compiler, make, CMake and lighttpd.
#
#   scripts/serve.sh [--port N] [--dir DIR] [--tz ZONE]
#
# --port (or GAME_PORT): the port, 8080 by default.
# --dir  (or GAME_SITE_DIR): the site directory, site-run/ of the checkout by
#        default. DIR/htdocs holds game.cgi, its templates, images, game.conf
#        and the game's files; DIR holds the server's configuration and the
#        program's error output (cgi-stderr.log). The site is the current
#        user's; create the game at /create.html.
# --tz   (or GAME_TZ): the time zone of the game's times, the host's by default.
# --write-config: only writes DIR/lighttpd.conf for the site installed in
#        DIR/htdocs, for a running lighttpd to read at its graceful restart
#        (kill -USR1): scripts/upgrade-site.sh runs it so.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/site_zone.sh"
. "$(dirname "${BASH_SOURCE[0]}")/lib/site_config.sh"
cd "$(dirname "$0")/.."
repo=$(pwd)

port=${GAME_PORT:-8080}
dir=${GAME_SITE_DIR:-$repo/site-run}
tz=${GAME_TZ:-}
config_only=""

fail() { echo "serve: $*" >&2; exit 1; }

while (($#)); do
  case $1 in
    --port) port=${2:?}; shift 2 ;;
    --dir) dir=${2:?}; shift 2 ;;
    --tz) tz=${2:?}; shift 2 ;;
    --write-config) config_only=1; shift ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    *) fail "unknown argument: $1 (see --help)" ;;
  esac
done
if ! [[ $port =~ ^[0-9]{1,5}$ ]] || ((10#$port < 1 || 10#$port > 65535)); then fail "not a port number: $port"; fi
port=$((10#$port))

# What the install step and the server need, each as a command and the
# Debian package that brings it: a compiler, make and CMake build game.cgi.
needs=(c++:g++ cc:gcc make:make cmake:cmake lighttpd:lighttpd)

install_missing() {
  local need missing=()
  for need in "${needs[@]}"; do
    command -v "${need%%:*}" >/dev/null || missing+=("${need#*:}")
  done
  ((${#missing[@]})) || return 0
  if [ "$(id -u)" -ne 0 ]; then
    fail "${missing[*]} not installed; run this as root to install them, or install these Debian packages first"
  fi
  echo "serve: installing ${missing[*]}" >&2
  if ! { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"; } >&2; then
    fail "could not install ${missing[*]} (are these Debian packages available?)"
  fi
  for need in "${needs[@]}"; do
    command -v "${need%%:*}" >/dev/null || fail "${need#*:} was installed but ${need%%:*} cannot be found on PATH"
  done
}

write_lighttpd_conf() {  # file, htdocs, error log
  cat >"$1" <<EOF
# Written by scripts/serve.sh; rewritten on every start.
$(site_config_line)
server.document-root = "$2"
server.bind = "127.0.0.1"
server.port = $port
server.modules += ( "mod_setenv", "mod_access", "mod_deflate", "mod_cgi" )
# Slow clients. Each connection holds a descriptor and a CGI request three
# more: lighttpd keeps half of its descriptors for connections. A connection
# that sends nothing for 10 s, or reads nothing of its page for 30 s, is
# closed, and so is a kept-alive one idle for 5 s; the game's forms and
# pages are small. lighttpd has no limit per client address (mod_evasive
# is gone since 1.4.68); docs/DEPLOY.md says what a firewall adds.
server.max-fds = $fds
server.max-connections = $((fds / 2))
server.max-read-idle = 10
server.max-write-idle = 30
server.max-keep-alive-idle = 5
server.max-keep-alive-requests = 100
# game.cgi writes one line to stderr for each fatal error ("game.cgi: game 1:
# game data open : Permission denied"); the breakage log keeps them.
server.breakagelog = "$3"
index-file.names = ( "index.html" )
# The static pages are EUC-JP like the templates. The game's own pages carry
# their charset in a meta tag; lighttpd adds nothing to a CGI program's header.
mimetype.assign = (
  ".html" => "text/html; charset=EUC-JP",
  ".css" => "text/css; charset=EUC-JP",
  ".js" => "text/javascript; charset=EUC-JP",
  ".txt" => "text/plain; charset=EUC-JP",
  ".gif" => "image/gif",
  ".png" => "image/png",
  ".ico" => "image/vnd.microsoft.icon",
  ".svg" => "image/svg+xml",
  ".webmanifest" => "application/manifest+json",
)
# Only the programs, the static pages and the images are served, by their
# patterns, so that a new program, page or template needs no change here:
# the programs are named by lower-case letters alone (every file of the
# game's .cgi names holds its number), and the templates' names start with
# one letter and "_" (o_*.html, h_*.html). Everything else in the directory
# (game.conf, data*.cgi, tries*.cgi, the logs and archives bbsd*, bbsd*_tmp,
# the templates, backups and editors' files) is refused.
\$HTTP["url"] !~ "^/((?![a-z]_)[a-z][-a-z0-9_]*\\.(html|css|js|txt|gif|png|ico|svg|webmanifest)|[a-z]+\\.cgi|gifs/[-0-9a-z]+\\.gif)?\$" {
  url.access-deny = ( "" )
}
# No sniffing of types, no framing by other sites, no address sent away.
setenv.add-response-header = (
  "X-Content-Type-Options" => "nosniff",
  "Content-Security-Policy" => "frame-ancestors 'none'",
  "X-Frame-Options" => "DENY",
  "Referrer-Policy" => "same-origin",
)
# Caching. The programs' pages, their error pages too, are the player's own
# and change with every move: no shared cache keeps them, a browser asks
# again. The static pages are asked again too, answered 304 while unchanged.
# The stylesheets and scripts go with the pages' markup: an hour, so that an
# upgrade reaches every browser within the hour; the images, named by the
# programs and seldom changed, a week. Then the ETag and Last-Modified that
# lighttpd sends make a return cost a 304 and no body.
\$HTTP["url"] =~ "\\.(html|txt|webmanifest)\$|/\$" {
  setenv.add-response-header += ( "Cache-Control" => "no-cache" )
}
\$HTTP["url"] =~ "\\.(css|js)\$" {
  setenv.add-response-header += ( "Cache-Control" => "public, max-age=3600" )
}
\$HTTP["url"] =~ "\\.(gif|png|ico|svg)\$" {
  setenv.add-response-header += ( "Cache-Control" => "public, max-age=604800" )
}
\$HTTP["url"] =~ "^/[a-z]+\\.cgi\$" {
  setenv.add-response-header += ( "Cache-Control" => "private, no-cache" )
}
# The pages, the game's too (25 KB of table), are sent compressed.
deflate.mimetypes = ( "text/html", "text/css", "text/javascript", "text/plain" )
deflate.allowed-encodings = ( "gzip", "deflate" )
# Only the programs run as CGI programs. lighttpd passes none of its own
# environment to them, so the time zone is set here.
\$HTTP["url"] =~ "^/[a-z]+\\.cgi\$" {
  cgi.assign = ( "" => "" )
  setenv.add-environment = ( "TZ" => "$tz" )
}
EOF
}

# The descriptors lighttpd may open: as many as the hard limit allows, up to
# 65536; the soft limit is raised to that for lighttpd.
descriptor_limit() {
  local hard
  hard=$(ulimit -Hn)
  if [ "$hard" = unlimited ] || ((hard > 65536)); then hard=65536; fi
  echo "$hard"
}

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

if [ -n "$config_only" ]; then
  dir=$(cd "$dir" && pwd)
  [ -x "$dir/htdocs/game.cgi" ] || fail "$dir/htdocs holds no installed site"
  tz=$(site_zone_file "$dir/htdocs" | site_zone)
  fds=$(descriptor_limit)
  write_lighttpd_conf "$dir/lighttpd.conf.new" "$dir/htdocs" "$dir/cgi-stderr.log"
  lighttpd -tt -f "$dir/lighttpd.conf.new" >/dev/null || fail "lighttpd refused its configuration $dir/lighttpd.conf.new"
  mv -f "$dir/lighttpd.conf.new" "$dir/lighttpd.conf"
  echo "serve: wrote $dir/lighttpd.conf" >&2
  exit 0
fi
install_missing
port_in_use "$port" && fail "port $port on 127.0.0.1 is already in use; choose another with --port"
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
scripts/install-site.sh "$dir/htdocs" ${tz:+--tz "$tz"} || fail "the installation in $dir/htdocs failed"
# The zone that the install step settled on (the host's unless --tz).
tz=$(site_zone_file "$dir/htdocs" | site_zone)
fds=$(descriptor_limit)
ulimit -n "$fds" || fail "could not raise the limit of open files to $fds"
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
