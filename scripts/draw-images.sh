#!/usr/bin/env bash
# Draws the board's images and the 20 player icons into site/gifs/ (32x32 GIFs),
# and the site's icon site/favicon.ico. The images are committed; run this again only after changing a drawing here.
# Needs Debian's ImageMagick (package imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
out=site/gifs
convert_bin=${CONVERT:-/usr/bin/convert}
if ! "$convert_bin" -version 2>/dev/null | grep -q '^Version: ImageMagick'; then
  echo "draw-images: $convert_bin is not ImageMagick; install the package imagemagick" >&2
  exit 1
fi
mkdir -p "$out"

# Points of a regular polygon or star around (16,16): sides, outer radius,
# inner radius (equal to the outer one for a plain polygon), start angle.
points() {
  awk -v n="$1" -v r="$2" -v ri="$3" -v a0="$4" 'BEGIN {
    pi = atan2(0, -1); k = (r == ri) ? n : 2 * n; s = ""
    for (i = 0; i < k; i++) {
      rr = (r == ri || i % 2 == 0) ? r : ri
      a = (a0 + 360 * i / k) * pi / 180
      s = s sprintf("%.1f,%.1f ", 16 + rr * cos(a), 16 + rr * sin(a))
    }
    print s
  }'
}

# Each helper appends ImageMagick arguments to the array a.
# The cell every image starts from: a flat tile with a light top-left edge
# and a dark bottom-right edge, so that the board reads as a grid.
tile() {  # face colour, light edge, dark edge
  a+=(-size 32x32 "xc:$1" -fill none -strokewidth 1
      -stroke "$2" -draw "line 0,0 31,0" -draw "line 0,0 0,31"
      -stroke "$3" -draw "line 31,0 31,31" -draw "line 0,31 31,31")
}

hover() {  # the blue frame of a claimable cell under the mouse
  a+=(-fill none -stroke '#1d5fd0' -strokewidth 2 -draw "rectangle 2,2 29,29")
}

start_mark() {  # a gold ring with a red centre: anybody may claim here
  a+=(-fill '#f2c230' -stroke '#8a6400' -strokewidth 1.5 -draw "circle 16,16 16,5"
      -fill '#fff6d0' -stroke '#8a6400' -strokewidth 1 -draw "circle 16,16 16,10"
      -fill '#c0392b' -stroke none -draw "circle 16,16 16,13.5")
}

crater_mark() {  # a dark, ragged pit with a pale rim of thrown-up earth
  a+=(-fill '#c9b48a' -stroke none
      -draw "polygon 4,15 7,7 15,4 24,6 28,13 27,22 21,28 11,27 5,22"
      -fill '#3b2c1c' -stroke '#6e5536' -strokewidth 1
      -draw "polygon 8,15 10,10 16,8 22,10 24,15 22,21 16,24 10,21"
      -fill '#5b4630' -stroke none -draw "circle 14,13 14,11")
}

draw() {  # file name; draws the arguments collected in a
  "$convert_bin" "${a[@]}" +dither -colors 64 -strip "GIF:$out/$1"
  a=()
}

empty_tile() { tile '#e9e4cf' '#f7f4e6' '#b5ae92'; }
hover_tile() { tile '#cfe0fa' '#eef4ff' '#8aa6d6'; }
crater_tile() { tile '#b49f78' '#cdbb96' '#7f6b48'; }

a=()
empty_tile; draw 00.gif
empty_tile; start_mark; draw -1.gif
crater_tile; crater_mark; draw -2.gif
hover_tile; hover; draw c.gif
hover_tile; start_mark; hover; draw c2.gif
crater_tile; crater_mark; hover; draw c3.gif

# Player icons: each has its own shape and its own colour, so that players
# can be told apart by either alone.
shape() {  # icon number -> the ImageMagick draw primitive of its shape
  case $1 in
    1) echo "circle 16,16 16,5" ;;
    2) echo "rectangle 6,6 26,26" ;;
    3) echo "polygon $(points 3 13 13 -90)" ;;
    4) echo "polygon 16,3 29,16 16,29 3,16" ;;
    5) echo "polygon $(points 5 14 6 -90)" ;;
    6) echo "polygon 12,4 20,4 20,12 28,12 28,20 20,20 20,28 12,28 12,20 4,20 4,12 12,12" ;;
    7) echo "polygon $(points 4 15 5.5 -45)" ;;
    8) echo "polygon $(points 6 13 13 0)" ;;
    9) echo "polygon $(points 3 13 13 90)" ;;
    10) echo "path 'M 16,27 C 4,19 3,12 6,8 C 9,4 14,5 16,10 C 18,5 23,4 26,8 C 29,12 28,19 16,27 Z'" ;;
    11) echo "path 'M 16,4 A 12,12 0 1,0 16.01,4 Z M 16,10 A 6,6 0 1,1 15.99,10 Z'" ;;
    12) echo "polygon $(points 5 13 13 -90)" ;;
    13) echo "path 'M 20,4 A 12,12 0 1,0 28,22 A 9,9 0 1,1 20,4 Z'" ;;
    14) echo "polygon 4,12 16,12 16,5 28,16 16,27 16,20 4,20" ;;
    15) echo "polygon $(points 6 14 7.5 -90)" ;;
    16) echo "polygon 6,5 26,5 18,16 26,27 6,27 14,16" ;;
    17) echo "polygon 4,8 16,20 28,8 28,16 16,28 4,16" ;;
    18) echo "path 'M 4,21 A 12,12 0 0,1 28,21 Z'" ;;
    19) echo "path 'M 5,5 L 27,5 L 27,27 L 5,27 Z M 11,11 L 11,21 L 21,21 L 21,11 Z'" ;;
    20) echo "polygon 19,3 7,18 15,18 12,29 25,13 17,13" ;;
  esac
}
colours=('' '#e6194b' '#3cb44b' '#ffe119' '#4363d8' '#f58231' '#911eb4' '#42d4f4'
         '#f032e6' '#bfef45' '#fabed4' '#469990' '#dcbeff' '#9a6324' '#fffac8'
         '#800000' '#aaffc3' '#808000' '#ffd8b1' '#000075' '#a9a9a9')
for i in $(seq 1 20); do
  tile '#fbfaf5' '#ffffff' '#9c9888'
  a+=(-fill "${colours[$i]}" -stroke '#1a1a1a' -strokewidth 1.5
      -draw "fill-rule evenodd $(shape "$i")")
  draw "$(printf '%02d' "$i").gif"
done
# The browser tab's icon: a start cell, at the two sizes that tabs use.
empty_tile; start_mark
"$convert_bin" "${a[@]}" +dither -colors 64 -define icon:auto-resize=32,16 -strip "ICO:site/favicon.ico"
a=()

echo "draw-images: wrote $(ls "$out" | wc -l) images to $out"
