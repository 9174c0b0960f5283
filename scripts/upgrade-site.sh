#!/usr/bin/env bash
# Upgrades an installed site after git pull, files and server configuration
# together: each configuration that serves DIR (Apache's game-cgi.conf,
# nginx's game-cgi site, serve.sh's lighttpd.conf beside DIR) is checked
# against this checkout's version; one of another version is written again
# by its deploy script, as it was deployed, and the server reloaded
# gracefully. Then the install step lays out the programs, templates, images
# and pages, as the user, group and time zone that the site has. A release
# that adds a program, a page or a template needs no reload: the
# configurations allow and refuse names by their patterns.
#
#   scripts/upgrade-site.sh DIR
#
# serve.sh's lighttpd, found running by its command line, gets its
# configuration from serve.sh --write-config and a graceful restart
# (SIGUSR1). When a configuration is not current and cannot be written
# here (Apache's or nginx's but not as root; serve.sh's as another user),
# nothing is changed: the command says what to run instead.
# APACHE_CONFDIR and NGINX_CONFDIR name other configurations, as for the
# deploy scripts.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/site_zone.sh
. scripts/lib/site_config.sh

fail() { echo "upgrade-site: $*" >&2; exit 1; }

dir=""
while (($#)); do
  case $1 in
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    -*) fail "unknown option: $1 (see --help)" ;;
    *) [ -z "$dir" ] || fail "one directory only (see --help)"; dir=$1; shift ;;
  esac
done
[ -n "$dir" ] || fail "no site directory given (see --help)"
[ -x "$dir/game.cgi" ] && [ -f "$dir/zone.js" ] || fail "$dir holds no installed site (scripts/install-site.sh)"
dir=$(cd "$dir" && pwd -P)
user=$(stat -c %U "$dir")
group=$(stat -c %G "$dir")
zone=$(site_zone_file "$dir" | site_zone)
[ -n "$zone" ] || fail "$dir/zone.js names no time zone (or is no regular file of at most 4 KiB)"

# The first value of a directive line "    NAME VALUE;" of a configuration.
directive() { sed -n "s|^ *$2 \\([^ ;]*\\);\$|\\1|p" "$1" | head -n 1; }
stale() { [ "$(site_config_version_of "$1")" != "$site_config_version" ]; }

# The commands to run, as text, each word quoted for the shell.
deploys=() reloads=() refusals=()

apache_confdir=${APACHE_CONFDIR:-/etc/apache2}
nginx_confdir=${NGINX_CONFDIR:-/etc/nginx}
serving=$(site_configs_serving "$dir")
conf=$apache_confdir/conf-available/game-cgi.conf
if grep -qxF "$conf" <<<"$serving" && stale "$conf"; then
  path=$(sed -n 's|^Alias "\(/[^"]*\)/" .*|\1|p' "$conf" | head -n 1)
  deploys+=("scripts/deploy-apache.sh $(printf %q "$dir") --path $(printf %q "$path")")
  reloads+=("apache2ctl graceful")
fi

conf=$nginx_confdir/sites-available/game-cgi
if grep -qxF "$conf" <<<"$serving" && stale "$conf"; then
  deploy="scripts/deploy-nginx.sh $(printf %q "$dir") --server-name $(directive "$conf" server_name) --port $(directive "$conf" listen)"
  socket=$(directive "$conf" fastcgi_pass)
  socket=${socket#unix:}
  if [ "$socket" != /run/fcgiwrap.socket ]; then
    deploy+=" --socket $(printf %q "$socket")"
  else
    # The children that fcgiwrap runs now: the same again, so that it needs no restart.
    if [ "$nginx_confdir" = /etc/nginx ]; then defaults=/etc/default/fcgiwrap; else defaults=$nginx_confdir/fcgiwrap.default; fi
    children=$(sed -n 's/^FCGI_CHILDREN=["'\'']\{0,1\}\([0-9]*\).*/\1/p' "$defaults" 2>/dev/null | tail -n 1)
    deploy+=" --children ${children:-1}"
  fi
  deploys+=("$deploy")
  if [ "$nginx_confdir" = /etc/nginx ]; then reloads+=("nginx -s reload"); else reloads+=("nginx -c $(printf %q "$nginx_confdir/nginx.conf") -s reload"); fi
fi

# serve.sh's lighttpd, which runs as "lighttpd -D -f DIR/../lighttpd.conf"
# and reads its configuration again at a graceful restart (SIGUSR1); one
# that does not run writes it when it starts.
lighttpd_pid() {
  local p
  for p in /proc/[0-9]*; do
    if [ "$(tr '\0' '\n' <"$p/cmdline" 2>/dev/null)" = "lighttpd"$'\n'"-D"$'\n'"-f"$'\n'"$1" ]; then
      echo "${p#/proc/}"
      return 0
    fi
  done
}
conf=$(dirname "$dir")/lighttpd.conf
if [ -f "$conf" ] && grep -qxF "server.document-root = \"$dir\"" "$conf" && stale "$conf"; then
  pid=$(lighttpd_pid "$conf")
  port=$(sed -n 's/^server\.port = \([0-9]*\)$/\1/p' "$conf" | head -n 1)
  if [ -n "$pid" ]; then
    if [ -w "$conf" ] && kill -0 "$pid" 2>/dev/null && [ "$(basename "$dir")" = htdocs ]; then
      deploys+=("scripts/serve.sh --dir $(printf %q "$(dirname "$dir")") --port $port --write-config")
      reloads+=("kill -USR1 $pid")
    else
      refusals+=("as the user of scripts/serve.sh: stop it (Ctrl-C) and start it again with the same options")
    fi
  fi
fi

root_needed=""
for d in "${deploys[@]}"; do [[ $d == scripts/serve.sh* ]] || root_needed=1; done
if ((${#refusals[@]})) || { [ -n "$root_needed" ] && [ "$(id -u)" -ne 0 ]; }; then
  echo "upgrade-site: the server configuration is not the current one (configuration $site_config_version); nothing was changed. Run instead:" >&2
  for r in "${refusals[@]}"; do echo "  $r" >&2; done
  for i in "${!deploys[@]}"; do
    if [[ ${deploys[$i]} == scripts/serve.sh* ]]; then echo "  ${deploys[$i]} && ${reloads[$i]}" >&2
    else echo "  as root: scripts/upgrade-site.sh $(printf %q "$dir") (or ${deploys[$i]} && ${reloads[$i]}, then this again)" >&2
    fi
  done
  exit 1
fi

# The configuration first: a configuration of an earlier version may serve
# what the new files make private (a template of a new program).
for i in "${!deploys[@]}"; do
  eval "${deploys[$i]}" >&2 || fail "${deploys[$i]} failed"
  eval "${reloads[$i]}" >&2 || fail "${reloads[$i]} failed; the configuration is written, reload the server"
  echo "upgrade-site: rewrote the configuration ($site_config_version) and ran ${reloads[$i]}" >&2
done
scripts/install-site.sh "$dir" --user "$user" --group "$group" --tz "$zone" || fail "the install step failed"
echo "upgrade-site: $dir upgraded$( ((${#deploys[@]})) || echo '; its server configuration was current')" >&2
