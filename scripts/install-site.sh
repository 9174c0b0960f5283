#!/usr/bin/env bash
# Installs or upgrades the game in a site directory: builds game.cgi (release,
# static, no tests), lays out the program, its templates, images and static
# pages, writes the site's time zone into zone.js and, on the first install
# only, game.conf with a fresh password_key. An existing game.conf and the
# game's files (data*.cgi, tries*.cgi, bbsd*.log*) are kept. Safe to run on a live site.
# A site that an Apache or nginx configuration of an earlier version serves
# is refused: scripts/upgrade-site.sh upgrades it.
#
#   scripts/install-site.sh DIR [--user USER] [--group GROUP] [--tz ZONE]
#
# --user  the user that game.cgi runs as (www-data for Debian's Apache and
#         fcgiwrap); root may name any user. The current user by default.
#         The directory, game.conf and the game's files belong to this user.
# --group the group of the directory (0750), through which the web server
#         reads the static files: USER's own group by default.
# --tz    the time zone of the game's times (a name under /usr/share/zoneinfo
#         such as Asia/Tokyo, or a rule such as JST-9); the host's by default.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

fail() { echo "install-site: $*" >&2; exit 1; }

dir="" user="" group="" tz=""
while (($#)); do
  case $1 in
    --user) user=${2:?}; shift 2 ;;
    --group) group=${2:?}; shift 2 ;;
    --tz) tz=${2:?}; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    -*) fail "unknown option: $1 (see --help)" ;;
    *) [ -z "$dir" ] || fail "one directory only (see --help)"; dir=$1; shift ;;
  esac
done
[ -n "$dir" ] || fail "no site directory given (see --help)"

host_zone() {
  if [ -n "${TZ:-}" ]; then echo "${TZ#:}"
  elif [ -s /etc/timezone ]; then head -n1 /etc/timezone
  elif [ -L /etc/localtime ]; then readlink /etc/localtime | sed 's|.*/zoneinfo/||'
  else echo UTC
  fi
}
[ -n "$tz" ] || tz=$(host_zone)
# The zone is written into a script and into server configurations: plain
# characters only, and a zone file that exists or a rule with an offset.
if ! [[ $tz =~ ^[A-Za-z0-9_+:,./-]+$ ]] || [[ $tz == *..* ]]; then fail "not a time zone: $tz"; fi
if ! [ -f "/usr/share/zoneinfo/$tz" ] && ! [[ $tz =~ ^[A-Za-z]{3,}[-+]?[0-9] ]]; then
  fail "unknown time zone: $tz (no /usr/share/zoneinfo/$tz)"
fi

me=$(id -un)
[ -n "$user" ] || user=$me
id "$user" >/dev/null 2>&1 || fail "no such user: $user"
[ -n "$group" ] || group=$(id -gn "$user")
getent group "$group" >/dev/null || fail "no such group: $group"
if [ "$user" != "$me" ] && [ "$(id -u)" -ne 0 ]; then fail "only root can install for the user $user"; fi

# Everything inside the directory is written by the server's user itself:
# that user can rename and replace any entry there, so root must never open
# or change a path inside it by name (a planted link would lead it elsewhere).
as_user() {
  if [ "$user" = "$me" ]; then "$@"
  else setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups -- "$@"
  fi
}

# A site served by a server configuration of another version than this
# checkout's is upgraded by scripts/upgrade-site.sh, which writes the
# configuration first: new files under an earlier configuration may be
# served where they must be refused, or refused where they must be served.
. scripts/lib/site_config.sh
resolved=$(cd "$dir" 2>/dev/null && pwd -P) || resolved=""
if [ -n "$resolved" ]; then
  while read -r served_by; do
    if [ "$(site_config_version_of "$served_by")" != "$site_config_version" ]; then
      fail "$served_by is not of this checkout's configuration ($site_config_version); upgrade with scripts/upgrade-site.sh $resolved, which writes it again, reloads the server and then installs"
    fi
  done < <(site_configs_serving "$resolved")
fi

build=$repo/build-site
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGAME_TESTS=OFF >/dev/null || fail "cmake failed; see its messages above"
# The programs: game.cgi, and the history of past games beside it where the
# checkout builds it.
programs=(game.cgi)
targets=$(cmake --build "$build" --target help 2>/dev/null || true)
if grep -qw 'history\.cgi' <<<"$targets"; then programs+=(history.cgi); fi
echo "install-site: building ${programs[*]}" >&2
if ! cmake --build "$build" -j "$(nproc)" --target "${programs[@]}" >/dev/null; then
  fail "the build failed; see the compiler's messages above"
fi

# The directory: 0750, the server's user and the server's reading group.
if [ ! -d "$dir" ]; then mkdir -p "$dir"; fi
dir=$(cd "$dir" && pwd -P)
[ "$(stat -c %G "$dir")" = "$group" ] || chgrp "$group" "$dir"
chmod 0750 "$dir"
[ "$(stat -c %U "$dir")" = "$user" ] || chown "$user" "$dir"

# What an earlier install by another user left, the user takes over: only
# the entries this install writes or keeps for the game, one by one, each
# opened without following a link and changed through that descriptor. A
# regular file with a second link is left alone: the server's user may have
# linked a file from outside the directory under one of these names.
# Arguments: "private" (also take the other users' rights off) or "shared",
# then the paths. Needs perl (essential on Debian) for fchown and fchmod.
take_over() {
  perl -e 'use Fcntl;
    my ($uid, $private, @paths) = @ARGV;
    for my $path (@paths) {
      sysopen(my $f, $path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK) or next;
      my @st = stat($f) or next;
      my $file = -f _;
      next unless ($file && $st[3] == 1) || -d _;
      chown($uid, -1, $f) or die "install-site: cannot hand $path over: $!\n" if $st[4] != $uid;
      chmod($st[2] & 07700, $f) or die "install-site: cannot restrict $path: $!\n"
        if $file && $private eq "private" && ($st[2] & 077);
    }' -- "$(id -u "$user")" "$@"
}
take_over shared "$dir/gifs"

# What is installed is staged where only the installer writes, readable by
# the server's user.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
chmod 0755 "$stage"
mkdir "$stage/gifs"
for f in site/*; do [ -f "$f" ] && install -m 0644 "$f" "$stage/"; done
install -m 0644 site/gifs/*.gif "$stage/gifs/"
for p in "${programs[@]}"; do install -m 0755 "$build/$p" "$stage/$p"; done
# The pages read the server's zone from here, to show and take times in it.
printf 'window.GAME_ZONE = "%s";\n' "$tz" >"$stage/zone.js"
chmod 0644 "$stage/zone.js"

# Each file is copied under a temporary name and renamed over the old one, so
# that a request never reads a half-copied template or runs a half-copied
# program (copying over a running program fails with "Text file busy").
put() {  # source, name in the site directory
  local tmp
  tmp=$(dirname "$2")/.$(basename "$2").new.$$
  as_user cp "$1" "$dir/$tmp"
  as_user mv -f -T "$dir/$tmp" "$dir/$2"
}
as_user mkdir -p "$dir/gifs"
as_user chmod 0755 "$dir/gifs"
for f in "$stage"/*; do
  [ -f "$f" ] && ! [ -x "$f" ] && put "$f" "${f##*/}"
done
for f in "$stage"/gifs/*.gif; do put "$f" "gifs/${f##*/}"; done
# The programs last, once the templates they read are in place.
for p in "${programs[@]}"; do put "$stage/$p" "$p"; done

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

conf=$dir/game.conf
if [ -e "$conf" ] || [ -L "$conf" ]; then
  echo "install-site: kept $conf" >&2
else
  # Written 0600 by the server's user and linked into place only if no
  # game.conf appeared meanwhile.
  as_user sh -c 'umask 077 && cat >"$1" && ln "$1" "$2" && rm -f "$1"' sh "$dir/.game.conf.new.$$" "$conf" <<EOF
# Settings of this game.cgi installation. Secret: readable by the web
# server's user only, never served. Never change password_key while a game
# runs: every stored password would stop working.
password_key = $(new_password_key)
trusted_forwarder_address =
# credit_url = ./
# credit_text = game.cgi
EOF
  echo "install-site: wrote $conf with a new password_key" >&2
fi

# game.conf and the game's files are the server's user's, and read by
# nobody else.
shopt -s nullglob
take_over private "$conf" "$dir"/data*.cgi "$dir"/tries*.cgi "$dir"/bbsd*.log "$dir"/bbsd*.log.[0-9]* "$dir"/bbsd*_tmp

echo "install-site: installed in $dir (user $user, group $group, time zone $tz)" >&2
