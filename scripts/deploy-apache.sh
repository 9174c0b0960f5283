#!/usr/bin/env bash
# Serves an installed site (scripts/install-site.sh) under Debian's Apache 2.4
# at http://HOST/game/: writes conf-available/game-cgi.conf, enables it and
# the modules it needs, and checks the configuration. Reload Apache after it
# (systemctl reload apache2, or apache2ctl graceful without systemd).
#
#   scripts/deploy-apache.sh DIR [--path /game]
#   scripts/deploy-apache.sh --remove
#
# DIR      the site directory, as installed with --user www-data.
# --path   the address of the game on the server, /game by default.
# --remove takes the game out again: disables and deletes game-cgi.conf and
#          disables the modules that this script enabled for it (those that
#          were enabled before stay), leaving Apache as it was before the
#          game. Reload Apache after it too.
# APACHE_CONFDIR names another instance of Apache than /etc/apache2 (see
# /usr/share/doc/apache2/README.multiple-instances).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/site_zone.sh"
. "$(dirname "${BASH_SOURCE[0]}")/lib/site_config.sh"

fail() { echo "deploy-apache: $*" >&2; exit 1; }

dir="" path=/game remove=""
while (($#)); do
  case $1 in
    --path) path=${2:?}; shift 2 ;;
    --remove) remove=1; shift ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    -*) fail "unknown option: $1 (see --help)" ;;
    *) [ -z "$dir" ] || fail "one directory only (see --help)"; dir=$1; shift ;;
  esac
done
confdir=${APACHE_CONFDIR:-/etc/apache2}
[ -d "$confdir/conf-available" ] || fail "no $confdir/conf-available: is Debian's apache2 installed?"
conf=$confdir/conf-available/game-cgi.conf

# The modules that the game's configuration uses (cgid runs CGI programs
# under the threaded MPMs, Debian's default event, and under prefork too),
# and the line of game-cgi.conf that names those of them this script
# enabled itself, so that --remove disables these and no others.
modules="cgid alias dir env mime headers deflate"
enabled_mark="# Enabled for it by scripts/deploy-apache.sh (--remove disables them):"
enabled_before() {  # the modules named by an existing game-cgi.conf
  if [ -f "$conf" ]; then sed -n "s|^$enabled_mark ||p" "$conf" | head -n 1 | sed 's/(none)//'; fi
}

if [ -n "$remove" ]; then
  [ -z "$dir" ] || fail "--remove takes no directory (see --help)"
  [ -f "$conf" ] || fail "no $conf: the game is not deployed here"
  ours=$(enabled_before)
  a2disconf -q game-cgi >&2
  rm -f "$conf"
  echo "deploy-apache: disabled and deleted $conf" >&2
  if [ -n "$ours" ]; then
    # shellcheck disable=SC2086  # a list of module names
    a2dismod -q $ours >&2
    echo "deploy-apache: disabled the modules it had enabled: $ours" >&2
  fi
  apache2ctl configtest >&2 || fail "Apache refuses its configuration without the game"
  echo "deploy-apache: removed; now reload Apache (systemctl reload apache2, or apache2ctl graceful)" >&2
  exit 0
fi

[ -n "$dir" ] || fail "no site directory given (see --help)"
[[ $path =~ ^(/[A-Za-z0-9._-]+)+$ ]] || fail "not an address path: $path"
[ -x "$dir/game.cgi" ] && [ -f "$dir/zone.js" ] || fail "$dir holds no installed site (scripts/install-site.sh)"
dir=$(cd "$dir" && pwd -P)
zone=$(site_zone_file "$dir" | site_zone)
[ -n "$zone" ] || fail "$dir/zone.js names no time zone (or is no regular file of at most 4 KiB)"
ours=$(enabled_before)
for m in $modules; do
  [ -e "$confdir/mods-enabled/$m.load" ] || [[ " $ours " == *" $m "* ]] || ours+=" $m"
done
ours=${ours# }

# The names that are served, by their patterns, so that a release that adds
# a program, a page or a template needs no change here: the programs, named
# by lower-case letters alone (every file of the game's .cgi names holds its
# number); pages, style sheets, scripts and images, except the templates,
# whose names start with one letter and "_" (o_*.html are game.cgi's,
# h_*.html history.cgi's). Everything else in the directory is refused:
# game.conf, data*.cgi, tries*.cgi, the logs and archives bbsd*, bbsd*_tmp,
# backups and editors' files. The empty name is the directory itself, so
# that DirectoryIndex can answer /game/ with index.html.
allowed='^((?![a-z]_)[a-z][-a-z0-9_]*\.(html|css|js|txt|gif|png|ico|svg|webmanifest)|[a-z]+\.cgi|[-0-9a-z]+\.gif)?$'

cat >"$conf" <<EOF
# game.cgi at $path/, written by scripts/deploy-apache.sh.
$(site_config_line)
$enabled_mark ${ours:-(none)}
# $path without its slash would be refused by the allow-list below before
# mod_dir could add the slash: redirect it first.
RedirectMatch 301 ^$path\$ $path/
Alias "$path/" "$dir/"
# No sniffing of types, no framing by other sites, no address sent away: on
# every answer under $path, the redirect and the refusals too.
<Location "$path">
    Header always set X-Content-Type-Options "nosniff"
    Header always set Content-Security-Policy "frame-ancestors 'none'"
    Header always set X-Frame-Options "DENY"
    Header always set Referrer-Policy "same-origin"
</Location>
# Caching. The programs' pages, their error pages too, are the player's own
# and change with every move: no shared cache keeps them, a browser asks
# again. The static pages are asked again too, answered 304 while unchanged.
# The stylesheets and scripts go with the pages' markup: an hour, so that an
# upgrade reaches every browser within the hour; the images, named by the
# programs and seldom changed, a week. Then the ETag and Last-Modified that
# Apache sends make a return cost a 304 and no body. mod_deflate marks the
# ETag of a compressed answer with "-gzip", which Apache's own comparison
# does not know: the mark comes off the browser's If-None-Match first.
<Directory "$dir">
    RequestHeader edit* If-None-Match "-gzip\"" "\""
    <FilesMatch "\.(html|txt|webmanifest)\$">
        Header set Cache-Control "no-cache"
    </FilesMatch>
    <FilesMatch "\.(css|js)\$">
        Header set Cache-Control "public, max-age=3600"
    </FilesMatch>
    <FilesMatch "\.(gif|png|ico|svg)\$">
        Header set Cache-Control "public, max-age=604800"
    </FilesMatch>
    <FilesMatch "^[a-z]+\.cgi\$">
        Header always set Cache-Control "private, no-cache"
    </FilesMatch>
</Directory>
<Directory "$dir">
    Options +ExecCGI -Indexes -MultiViews
    AllowOverride None
    DirectoryIndex index.html
    # No charset on the game's pages (their meta tag says EUC-JP); EUC-JP
    # on the static ones.
    AddDefaultCharset Off
    AddCharset EUC-JP .html .css .js .txt
    # mod_deflate (enabled by Debian) compresses text/html, the game's pages too.
    # The times of the game, whatever Apache's own environment holds.
    SetEnv TZ $zone
    Require all denied
    <FilesMatch "$allowed">
        Require all granted
    </FilesMatch>
    # The programs, without path info: game.cgi/game.conf is refused,
    # not game.cgi run with PATH_INFO.
    <FilesMatch "^[a-z]+\.cgi\$">
        SetHandler cgi-script
        AcceptPathInfo Off
    </FilesMatch>
</Directory>
EOF
echo "deploy-apache: wrote $conf" >&2

# shellcheck disable=SC2086  # a list of module names
a2enmod -q $modules >&2
a2enconf -q game-cgi >&2
apache2ctl configtest >&2 || fail "Apache refused its configuration"
echo "deploy-apache: done; now reload Apache (systemctl reload apache2, or apache2ctl graceful)" >&2
