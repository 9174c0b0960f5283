# shellcheck shell=bash
# The version of the server configurations that deploy-apache.sh,
# deploy-nginx.sh and serve.sh write, on a line of its own in each:
#   # game.cgi configuration N
# scripts/upgrade-site.sh rewrites a configuration whose line differs (or
# that has none) and reloads its server. Raise N with every change of what
# these scripts write (tests/deploy/deploy_test.py fails when they write
# otherwise than the oldest commit of the same N); a release that adds a program, a page or a template
# of the known kinds changes nothing here (the configurations allow and
# refuse names by their patterns).
site_config_version=2

site_config_line() { echo "# game.cgi configuration $site_config_version"; }

# The version that the configuration FILE names, or nothing.
site_config_version_of() {
  [ -f "$1" ] || return 0
  sed -n 's/^# game\.cgi configuration \([0-9][0-9]*\)$/\1/p' "$1" | head -n 1
}

# The Apache and nginx configurations on disk that serve the site directory
# DIR (a resolved path), one a line: Apache's game-cgi.conf by its Alias,
# nginx's game-cgi site by its root. APACHE_CONFDIR and NGINX_CONFDIR name
# other instances, as for the deploy scripts.
site_configs_serving() {
  local conf
  conf=${APACHE_CONFDIR:-/etc/apache2}/conf-available/game-cgi.conf
  if [ -f "$conf" ] && [ "$(sed -n 's|^Alias "/[^"]*/" "\(.*\)/"$|\1|p' "$conf" | head -n 1)" = "$1" ]; then
    echo "$conf"
  fi
  conf=${NGINX_CONFDIR:-/etc/nginx}/sites-available/game-cgi
  if [ -f "$conf" ] && [ "$(sed -n 's|^ *root \([^;]*\);$|\1|p' "$conf" | head -n 1)" = "$1" ]; then
    echo "$conf"
  fi
}
