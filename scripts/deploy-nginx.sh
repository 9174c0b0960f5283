#!/usr/bin/env bash
# Serves an installed site (scripts/install-site.sh) under Debian's nginx as
# a site of its own, http://NAME/, with game.cgi run by fcgiwrap: writes
# sites-available/game-cgi, enables it, sets the number of fcgiwrap's
# children and checks the configuration. Then (re)start fcgiwrap and reload
# nginx, as the last lines printed say.
#
#   scripts/deploy-nginx.sh DIR --server-name NAME [--port 80] [--children N]
#
# DIR           the site directory, as installed with --user www-data.
# --server-name the site's host name. A request for another name goes to
#               the default server: Debian's default site, if it is enabled.
# --port        the port, 80 by default.
# --children    fcgiwrap's processes, each running one request at a time;
#               twice the processors by default.
# --socket      the socket of an fcgiwrap of your own (for instance one that
#               runs as the game's own user); Debian's fcgiwrap is then left
#               alone.
# NGINX_CONFDIR names another configuration than /etc/nginx; the host's
# fcgiwrap is then left alone, and its number of children goes into
# $NGINX_CONFDIR/fcgiwrap.default (FCGI_CHILDREN=N) instead.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/site_zone.sh"

fail() { echo "deploy-nginx: $*" >&2; exit 1; }

dir="" name="" port=80 children=$((2 * $(nproc)))
debian_socket=/run/fcgiwrap.socket  # under systemd and the init script alike
socket=$debian_socket
while (($#)); do
  case $1 in
    --server-name) name=${2:?}; shift 2 ;;
    --port) port=${2:?}; shift 2 ;;
    --children) children=${2:?}; shift 2 ;;
    --socket) socket=${2:?}; shift 2 ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    -*) fail "unknown option: $1 (see --help)" ;;
    *) [ -z "$dir" ] || fail "one directory only (see --help)"; dir=$1; shift ;;
  esac
done
[ -n "$dir" ] || fail "no site directory given (see --help)"
[[ $name =~ ^[A-Za-z0-9.-]+$ ]] || fail "--server-name wants a host name: '$name'"
[[ $port =~ ^[0-9]{1,5}$ ]] && ((port >= 1 && port <= 65535)) || fail "not a port number: $port"
[[ $children =~ ^[0-9]+$ ]] && ((children >= 1)) || fail "not a number of children: $children"
[[ $socket =~ ^/[A-Za-z0-9._/-]+$ ]] || fail "not a socket path: $socket"
[ -x "$dir/game.cgi" ] && [ -f "$dir/zone.js" ] || fail "$dir holds no installed site (scripts/install-site.sh)"
dir=$(cd "$dir" && pwd -P)
zone=$(site_zone_file "$dir" | site_zone)
[ -n "$zone" ] || fail "$dir/zone.js names no time zone (or is no regular file of at most 4 KiB)"
confdir=${NGINX_CONFDIR:-/etc/nginx}
[ -d "$confdir/sites-available" ] || fail "no $confdir/sites-available: is Debian's nginx installed?"

listen="    listen $port;"
[ -e /proc/net/if_inet6 ] && listen+=$'\n'"    listen [::]:$port;"

cat >"$confdir/sites-available/game-cgi" <<EOF
# game.cgi at http://$name/, written by scripts/deploy-nginx.sh.
server {
$listen
    server_name $name;
    root $dir;
    index index.html;

    # No sniffing of types, no framing by other sites, no address sent away.
    add_header X-Content-Type-Options "nosniff" always;
    add_header Content-Security-Policy "frame-ancestors 'none'" always;
    add_header X-Frame-Options "DENY" always;
    add_header Referrer-Policy "same-origin" always;
    # The pages, the game's too (text/html is always compressed).
    gzip on;
    gzip_types text/css application/javascript text/plain;

    # EUC-JP on the static pages (text/html is always among charset_types);
    # the game's pages get no charset: their meta tag says EUC-JP.
    charset_types text/css application/javascript text/plain;

    # Only the programs, the static pages and the images are served.
    location = / { }
    location ~ "^/(?![oh]_)[a-z][-a-z0-9_]*\\.(html|css|js|txt|gif|png|ico|svg|webmanifest)\$" {
        charset EUC-JP;
    }
    location ~ "^/gifs/[-0-9a-z]+\\.gif\$" { }
    # The two programs, by their exact names: game.cgi/game.conf is refused.
    location ~ "^/(game|history)\\.cgi\$" {
        include fastcgi_params;
        fastcgi_param SCRIPT_FILENAME \$document_root\$fastcgi_script_name;
        # The times of the game; fcgiwrap hands the program these parameters only.
        fastcgi_param TZ $zone;
        fastcgi_pass unix:$socket;
    }
    # game.conf, data*.cgi, tries*.cgi, the logs and archives bbsd*, bbsd*_tmp, the
    # templates o_*.html and h_*.html, backups and editors' files.
    location / { return 403; }
}
EOF
ln -sfn ../sites-available/game-cgi "$confdir/sites-enabled/game-cgi"
echo "deploy-nginx: wrote and enabled $confdir/sites-available/game-cgi" >&2

# fcgiwrap's children: the init script (no systemd) starts FCGI_CHILDREN
# through spawn-fcgi; under systemd one fcgiwrap forks them (-c). For
# another configuration directory the host's fcgiwrap is left alone: the
# setting goes into that directory's fcgiwrap.default, for the fcgiwrap
# that goes with it.
if [ "$socket" != "$debian_socket" ]; then
  restart="start your fcgiwrap on $socket, then nginx -s reload"
elif [ "$confdir" != /etc/nginx ]; then
  defaults=$confdir/fcgiwrap.default
  printf 'FCGI_CHILDREN=%s\n' "$children" >"$defaults"
  restart="start fcgiwrap with the settings of $defaults, then nginx -s reload"
  echo "deploy-nginx: wrote $defaults: fcgiwrap runs $children children" >&2
else
  defaults=/etc/default/fcgiwrap
  touch "$defaults"
  sed -i '/^FCGI_CHILDREN=/d' "$defaults"
  echo "FCGI_CHILDREN=$children" >>"$defaults"
  if [ -d /run/systemd/system ]; then
    mkdir -p /etc/systemd/system/fcgiwrap.service.d
    printf '[Service]\nEnvironment=DAEMON_OPTS="-f -c %s"\n' "$children" >/etc/systemd/system/fcgiwrap.service.d/children.conf
    systemctl daemon-reload
    restart="systemctl enable fcgiwrap.socket && systemctl restart fcgiwrap.socket fcgiwrap.service && systemctl reload nginx"
  else
    restart="/etc/init.d/fcgiwrap restart && { nginx -s reload 2>/dev/null || /etc/init.d/nginx start; }"
  fi
  echo "deploy-nginx: fcgiwrap runs $children children" >&2
fi

if [ "$confdir" = /etc/nginx ]; then nginx -t -q; else nginx -t -q -c "$confdir/nginx.conf"; fi ||
  fail "nginx refused its configuration"
echo "deploy-nginx: done; now: $restart" >&2
