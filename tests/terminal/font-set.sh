#!/bin/sh
# font-set.sh SET HOME: writes HOME/fonts.conf, a fontconfig configuration that sees only the fonts of
# SET, with its cache under HOME, so what the display tests draw does not hang on the machine's fonts.
# The system's rules (conf.d) still apply, so a family is picked as a desktop with those fonts picks it.
#   dejavu-fonts  DejaVu alone (Debian's fonts-dejavu-core)
#   noto-fonts    a usual desktop: DejaVu with fonts-noto-mono, fonts-noto-cjk and fonts-noto-color-emoji,
#                 where monospace is Noto Sans Mono
# Fails when a font of the set is not installed (scripts/packages.txt lists them).
set -eu
set_name=$1
home=$2
dejavu=/usr/share/fonts/truetype/dejavu
case $set_name in
  dejavu-fonts)
    dirs=$dejavu
    needed=$dejavu/DejaVuSansMono.ttf ;;
  noto-fonts)
    dirs="$dejavu /usr/share/fonts/truetype/noto /usr/share/fonts/opentype/noto"
    needed="$dejavu/DejaVuSansMono.ttf /usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf
      /usr/share/fonts/truetype/noto/NotoColorEmoji.ttf /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc" ;;
  *)
    echo "font-set.sh: no font set $set_name" >&2
    exit 2 ;;
esac
for file in $needed; do
  [ -f "$file" ] || { echo "font-set.sh: $file of $set_name is not installed" >&2; exit 1; }
done
{
  echo '<?xml version="1.0"?>'
  echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
  echo '<fontconfig>'
  for dir in $dirs; do
    echo "  <dir>$dir</dir>"
  done
  echo "  <cachedir>$home/.cache/fontconfig</cachedir>"
  echo '  <include ignore_missing="yes">/etc/fonts/conf.d</include>'
  echo '</fontconfig>'
} >"$home/fonts.conf"
