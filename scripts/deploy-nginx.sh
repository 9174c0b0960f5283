#!/usr/bin/env bash
# Serves an installed site (scripts/install-site.sh) under Debian's nginx as
# a site of its own, http://NAME/, with game.cgi run by fcgiwrap: writes
# sites-available/game-cgi, enables it, sets the number of fcgiwrap's
# children and checks the configuration. Then reload nginx, and restart
# fcgiwrap where its children changed, as the last line printed says.
#
#   scripts/deploy-nginx.sh DIR --server-name NAME [--port 80] [--children N]
#   scripts/deploy-nginx.sh --remove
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
# --remove      takes the game out again: deletes the site and gives
#               fcgiwrap's settings back as they were before the game.
# NGINX_CONFDIR names another configuration than /etc/nginx; the host's
# fcgiwrap is then left alone, and its number of children goes into
# $NGINX_CONFDIR/fcgiwrap.default (FCGI_CHILDREN=N) instead.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/site_zone.sh"
. "$(dirname "${BASH_SOURCE[0]}")/lib/site_config.sh"

fail() { echo "deploy-nginx: $*" >&2; exit 1; }

dir="" name="" port=80 children=$((2 * $(nproc))) remove=""
debian_socket=/run/fcgiwrap.socket  # under systemd and the init script alike
socket=$debian_socket
while (($#)); do
  case $1 in
    --server-name) name=${2:?}; shift 2 ;;
    --port) port=${2:?}; shift 2 ;;
    --children) children=${2:?}; shift 2 ;;
    --socket) socket=${2:?}; shift 2 ;;
    --remove) remove=1; shift ;;
    -h|--help) sed -n '2,24p' "$0"; exit 0 ;;
    -*) fail "unknown option: $1 (see --help)" ;;
    *) [ -z "$dir" ] || fail "one directory only (see --help)"; dir=$1; shift ;;
  esac
done
confdir=${NGINX_CONFDIR:-/etc/nginx}
[ -d "$confdir/sites-available" ] || fail "no $confdir/sites-available: is Debian's nginx installed?"
# fcgiwrap's settings: the host's, or for another configuration directory
# those of the fcgiwrap that goes with it (the host's is then left alone).
if [ "$confdir" = /etc/nginx ]; then defaults=/etc/default/fcgiwrap; else defaults=$confdir/fcgiwrap.default; fi
dropin_dir=/etc/systemd/system/fcgiwrap.service.d
dropin=$dropin_dir/children.conf

# The script's FCGI_CHILDREN line stands under a comment of its own, and
# one of the owner's is kept as a comment, so that --remove gives the file
# back as it was (Debian's package has none: then it is deleted).
mark="# fcgiwrap's children, set by scripts/deploy-nginx.sh (--remove takes them out):"
kept="#deploy-nginx.sh kept: "
defaults_children() {  # the number of children that the file sets (1: fcgiwrap's default)
  local n=1
  if [ -f "$1" ]; then n=$(sed -n 's/^FCGI_CHILDREN=["'\'']\{0,1\}\([0-9]*\).*/\1/p' "$1" | tail -n 1); fi
  echo "${n:-1}"
}
set_defaults_children() {  # file, number
  local text=""
  if [ -f "$1" ]; then text=$(awk -v mark="$mark" -v kept="$kept" '
    $0 == mark { skip = 1; next }
    skip { skip = 0; next }
    /^FCGI_CHILDREN=/ { print kept $0; next }
    { print }' "$1"); fi
  printf '%s%s\n%s\n' "${text:+$text$'\n'}" "$mark" "FCGI_CHILDREN=$2" >"$1"
}
unset_defaults_children() {  # file
  [ -f "$1" ] || return 0
  local text
  text=$(awk -v mark="$mark" -v kept="$kept" '
    $0 == mark { skip = 1; next }
    skip { skip = 0; next }
    index($0, kept) == 1 { print substr($0, length(kept) + 1); next }
    { print }' "$1")
  if [ -z "$text" ]; then rm -f "$1"; else printf '%s\n' "$text" >"$1"; fi
}

if [ -n "$remove" ]; then
  [ -z "$dir" ] || fail "--remove takes no directory (see --help)"
  rm -f "$confdir/sites-enabled/game-cgi" "$confdir/sites-available/game-cgi"
  echo "deploy-nginx: disabled and deleted $confdir/sites-available/game-cgi" >&2
  unset_defaults_children "$defaults"
  restart="nginx -s reload; restart fcgiwrap, or stop it if nothing else uses it"
  if [ "$confdir" = /etc/nginx ] && [ -e "$dropin" ]; then
    rm -f "$dropin"
    rmdir --ignore-fail-on-non-empty "$dropin_dir"
    if [ -d /run/systemd/system ]; then systemctl daemon-reload; fi
    restart="systemctl reload nginx; systemctl restart fcgiwrap.service, or systemctl disable --now fcgiwrap.socket fcgiwrap.service if nothing else uses it"
  fi
  echo "deploy-nginx: $defaults: fcgiwrap's children as before the game" >&2
  if [ "$confdir" = /etc/nginx ]; then nginx -t -q; else nginx -t -q -c "$confdir/nginx.conf"; fi ||
    fail "nginx refuses its configuration without the game"
  echo "deploy-nginx: removed; now: $restart" >&2
  exit 0
fi

[ -n "$dir" ] || fail "no site directory given (see --help)"
[[ $name =~ ^[A-Za-z0-9.-]+$ ]] || fail "--server-name wants a host name: '$name'"
[[ $port =~ ^[0-9]{1,5}$ ]] && ((port >= 1 && port <= 65535)) || fail "not a port number: $port"
[[ $children =~ ^[0-9]+$ ]] && ((children >= 1)) || fail "not a number of children: $children"
[[ $socket =~ ^/[A-Za-z0-9._/-]+$ ]] || fail "not a socket path: $socket"
[ -x "$dir/game.cgi" ] && [ -f "$dir/zone.js" ] || fail "$dir holds no installed site (scripts/install-site.sh)"
dir=$(cd "$dir" && pwd -P)
zone=$(site_zone_file "$dir" | site_zone)
[ -n "$zone" ] || fail "$dir/zone.js names no time zone (or is no regular file of at most 4 KiB)"

listen="    listen $port;"
[ -e /proc/net/if_inet6 ] && listen+=$'\n'"    listen [::]:$port;"

cat >"$confdir/sites-available/game-cgi" <<EOF
# game.cgi at http://$name/, written by scripts/deploy-nginx.sh.
$(site_config_line)
# Caching. The programs' pages, their error pages too, are the player's own
# and change with every move: no shared cache keeps them, a browser asks
# again. The static pages are asked again too, answered 304 while unchanged.
# The stylesheets and scripts go with the pages' markup: an hour, so that an
# upgrade reaches every browser within the hour; the images, named by the
# programs and seldom changed, a week. Then the ETag and Last-Modified that
# nginx sends make a return cost a 304 and no body.
map \$uri \$game_cgi_cache_control {
    "~^/[a-z]+\\.cgi\$" "private, no-cache";
    "~\\.(css|js)\$" "public, max-age=3600";
    "~\\.(gif|png|ico|svg)\$" "public, max-age=604800";
    default "no-cache";
}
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
    add_header Cache-Control \$game_cgi_cache_control always;
    # The pages, the game's too (text/html is always compressed).
    gzip on;
    gzip_types text/css application/javascript text/plain;

    # EUC-JP on the static pages (text/html is always among charset_types);
    # the game's pages get no charset: their meta tag says EUC-JP.
    charset_types text/css application/javascript text/plain;

    # Only the programs, the static pages and the images are served, by
    # their patterns: a new program, page or template needs no change here.
    # The templates' names start with one letter and "_".
    location = / { }
    location ~ "^/(?![a-z]_)[a-z][-a-z0-9_]*\\.(html|css|js|txt|gif|png|ico|svg|webmanifest)\$" {
        charset EUC-JP;
    }
    location ~ "^/gifs/[-0-9a-z]+\\.gif\$" { }
    # The programs, named by lower-case letters alone (every file of the
    # game's .cgi names holds its number): game.cgi/game.conf is refused.
    location ~ "^/[a-z]+\\.cgi\$" {
        include fastcgi_params;
        fastcgi_param SCRIPT_FILENAME \$document_root\$fastcgi_script_name;
        # The times of the game; fcgiwrap hands the program these parameters only.
        fastcgi_param TZ $zone;
        # 16 KB buffers: with the default 4 KB ones, a reload of nginx under
        # load now and then cuts a page off in the worker it stops.
        fastcgi_buffers 8 16k;
        fastcgi_pass unix:$socket;
    }
    # game.conf, data*.cgi, tries*.cgi, the logs and archives bbsd*, bbsd*_tmp, the
    # templates (o_*.html, h_*.html), backups and editors' files.
    location / { return 403; }
}
EOF
ln -sfn ../sites-available/game-cgi "$confdir/sites-enabled/game-cgi"
echo "deploy-nginx: wrote and enabled $confdir/sites-available/game-cgi" >&2

# fcgiwrap's children: the init script (no systemd) starts FCGI_CHILDREN
# through spawn-fcgi; under systemd one fcgiwrap forks them (-c). fcgiwrap
# reads its settings only when it starts: it needs a restart when they
# change, and not otherwise (nginx reads the site at its reload, game.cgi
# its files at every request), unless it does not run yet.
if [ "$socket" != "$debian_socket" ]; then
  restart="start your fcgiwrap on $socket, then nginx -s reload"
else
  old=$(defaults_children "$defaults")
  set_defaults_children "$defaults" "$children"
  echo "deploy-nginx: $defaults: fcgiwrap runs $children children" >&2
  if [ "$confdir" != /etc/nginx ]; then
    restart="start fcgiwrap with the settings of $defaults, then nginx -s reload"
    [ "$old" != "$children" ] || [ ! -S "$socket" ] || restart="nginx -s reload"
  elif [ -d /run/systemd/system ]; then
    mkdir -p "$dropin_dir"
    printf '[Service]\nEnvironment=DAEMON_OPTS="-f -c %s"\n' "$children" >"$dropin"
    systemctl daemon-reload
    # The socket unit holds the listening socket: a restart of the service
    # leaves it open, and new requests wait in its queue meanwhile.
    restart="systemctl enable --now fcgiwrap.socket && systemctl restart fcgiwrap.service && systemctl reload nginx"
    [ "$old" != "$children" ] || restart="systemctl enable --now fcgiwrap.socket && systemctl reload nginx"
  else
    restart="/etc/init.d/fcgiwrap restart && { nginx -s reload 2>/dev/null || /etc/init.d/nginx start; }"
    [ "$old" != "$children" ] || [ ! -S "$socket" ] || restart="nginx -s reload"
  fi
fi

if [ "$confdir" = /etc/nginx ]; then nginx -t -q; else nginx -t -q -c "$confdir/nginx.conf"; fi ||
  fail "nginx refused its configuration"
echo "deploy-nginx: done; now: $restart" >&2
