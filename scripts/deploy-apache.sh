#!/usr/bin/env bash
# Serves an installed site (scripts/install-site.sh) under Debian's Apache 2.4
# at http://HOST/game/: writes conf-available/game-cgi.conf, enables it and
# the modules it needs, and checks the configuration. Reload Apache after it
# (systemctl reload apache2, or apache2ctl graceful without systemd).
#
#   scripts/deploy-apache.sh DIR [--path /game]
#
# DIR    the site directory, as installed with --user www-data.
# --path the address of the game on the server, /game by default.
# APACHE_CONFDIR names another instance of Apache than /etc/apache2 (see
# /usr/share/doc/apache2/README.multiple-instances).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/site_zone.sh"

fail() { echo "deploy-apache: $*" >&2; exit 1; }

dir="" path=/game
while (($#)); do
  case $1 in
    --path) path=${2:?}; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    -*) fail "unknown option: $1 (see --help)" ;;
    *) [ -z "$dir" ] || fail "one directory only (see --help)"; dir=$1; shift ;;
  esac
done
[ -n "$dir" ] || fail "no site directory given (see --help)"
[[ $path =~ ^(/[A-Za-z0-9._-]+)+$ ]] || fail "not an address path: $path"
[ -x "$dir/game.cgi" ] && [ -f "$dir/zone.js" ] || fail "$dir holds no installed site (scripts/install-site.sh)"
dir=$(cd "$dir" && pwd -P)
zone=$(site_zone_file "$dir" | site_zone)
[ -n "$zone" ] || fail "$dir/zone.js names no time zone (or is no regular file of at most 4 KiB)"
confdir=${APACHE_CONFDIR:-/etc/apache2}
[ -d "$confdir/conf-available" ] || fail "no $confdir/conf-available: is Debian's apache2 installed?"

# The names that are served; everything else in the directory is refused:
# game.conf, data*.cgi, tries*.cgi, the logs and archives bbsd*, bbsd*_tmp, the
# templates o_*.html (game.cgi's) and h_*.html (history.cgi's), backups and
# editors' files. The empty name is the directory
# itself, so that DirectoryIndex can answer /game/ with index.html.
allowed='^((?![oh]_)[a-z][-a-z0-9_]*\.(html|css|js|txt|gif|png|ico|svg|webmanifest)|(game|history)\.cgi|[-0-9a-z]+\.gif)?$'

cat >"$confdir/conf-available/game-cgi.conf" <<EOF
# game.cgi at $path/, written by scripts/deploy-apache.sh.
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
    # The two programs, without path info: game.cgi/game.conf is refused,
    # not game.cgi run with PATH_INFO.
    <FilesMatch "^(game|history)\.cgi\$">
        SetHandler cgi-script
        AcceptPathInfo Off
    </FilesMatch>
</Directory>
EOF
echo "deploy-apache: wrote $confdir/conf-available/game-cgi.conf" >&2

# cgid runs CGI programs under the threaded MPMs (Debian's default, event),
# and under prefork too.
a2enmod -q cgid alias dir env mime headers deflate >&2
a2enconf -q game-cgi >&2
apache2ctl configtest >&2 || fail "Apache refused its configuration"
echo "deploy-apache: done; now reload Apache (systemctl reload apache2, or apache2ctl graceful)" >&2
