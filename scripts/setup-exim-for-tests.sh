#!/usr/bin/env bash
# Prepares the host's exim for the mail test (tests/account/real_mail_test.cpp):
# mail to the test domain stays in exim's queue, where the test reads it back
# and removes it, and the host's own name resolves without the network.
# Safe to run again; changes nothing that is already in place.
set -euo pipefail

TEST_DOMAIN=game-cgi.test
MARK="# game.cgi tests: keep mail for ${TEST_DOMAIN} in the queue"
SETTING="hold_domains = ${TEST_DOMAIN}"
LOCALMACROS=/etc/exim4/exim4.conf.localmacros
SPLIT_PART=/etc/exim4/conf.d/main/000_game_cgi_tests

if ! command -v exim4 >/dev/null; then
  echo "setup-exim-for-tests: exim4 is not installed (scripts/install-deps.sh)" >&2
  exit 1
fi
name=$(hostname)
# True when /etc/hosts names this host at the address.
hosts_line() {
  awk -v a="$1" -v n="$name" \
    '$1 == a { for (i = 2; i <= NF; i++) if ($i == n) found = 1 } END { exit !found }' /etc/hosts
}
if exim4 -bP hold_domains 2>/dev/null | grep -qw "${TEST_DOMAIN}" \
   && hosts_line 127.0.0.1 && hosts_line ::1; then
  exit 0  # already prepared
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "setup-exim-for-tests: run as root once to prepare exim" >&2
  exit 1
fi

# exim looks up its own name at every start; without an answer from
# /etc/hosts (IPv4 and IPv6) it waits for the resolver, about 10 s offline.
for address in 127.0.0.1 ::1; do
  hosts_line "$address" || echo "$address $name" >>/etc/hosts
done

# The local settings are read by the unsplit configuration (the default) and
# the split one alike.
for file in "$LOCALMACROS" "$SPLIT_PART"; do
  [ -d "$(dirname "$file")" ] || continue
  if ! grep -qxF "$SETTING" "$file" 2>/dev/null; then
    printf '%s\n%s\n' "$MARK" "$SETTING" >>"$file"
  fi
done
if [ -e /etc/exim4/exim4.conf ]; then
  echo "setup-exim-for-tests: /etc/exim4/exim4.conf is hand-written; add '$SETTING' to it" >&2
  exit 1
fi
update-exim4.conf
exim4 -bP hold_domains | grep -qw "${TEST_DOMAIN}"
