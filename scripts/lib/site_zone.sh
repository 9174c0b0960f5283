# shellcheck shell=bash
# The site's time zone, as the install step writes it into zone.js:
#   window.GAME_ZONE = "ZONE";
# Sourced by the scripts that read it back.

# The zone named by the zone.js text on standard input; nothing when the
# text is not such a line or names something that is no zone's name.
site_zone() { sed -n 's/^window\.GAME_ZONE = "\([A-Za-z0-9_+:,.\/-]*\)";$/\1/p'; }

# The text of DIR/zone.js, or nothing. The directory is the server's user's,
# who may have put a FIFO, a device's link or a huge file there: the file is
# opened without following a link and without waiting for a writer, and read
# only when it is a regular file of at most 4 KiB (perl is essential on
# Debian; the shell cannot open a file that way); otherwise nothing, and
# success. Any further arguments are a command that the reading runs under
# (as_user, to read as that user).
site_zone_file() {
  "${@:2}" perl -e 'use Fcntl;
    sysopen(my $f, $ARGV[0], O_RDONLY | O_NOFOLLOW | O_NONBLOCK) or exit;
    (-f $f && -s _ <= 4096) or exit;
    defined(sysread($f, my $text, 4096)) or exit;
    print $text;' -- "$1/zone.js"
}
