# shellcheck shell=bash
# The site's time zone, as the install step writes it into zone.js:
#   window.GAME_ZONE = "ZONE";
# Sourced by the scripts that read it back.

# The zone named by the zone.js text on standard input; nothing when the
# text is not such a line or names something that is no zone's name.
site_zone() { sed -n 's/^window\.GAME_ZONE = "\([A-Za-z0-9_+:,.\/-]*\)";$/\1/p'; }
