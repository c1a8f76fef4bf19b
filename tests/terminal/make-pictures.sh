#!/bin/sh
# make-pictures.sh QUILL: draws the corpus streams listed in pictures/cases.txt off-screen with
# "quill term --render --png" into pictures/NAME.png, the references the window test compares its
# screenshots with. Run again only when the drawing changes on purpose. They are drawn with font-set.sh's
# dejavu-fonts set, whatever fonts the machine has: the window test compares them only in that font.
set -eu
quill=$1
here=$(cd "$(dirname "$0")" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
"$here/font-set.sh" dejavu-fonts "$home"
export FONTCONFIG_FILE="$home/fonts.conf" HOME="$home" XDG_CONFIG_HOME="$home" XDG_DATA_HOME="$home" XDG_CACHE_HOME="$home"
grep -v '^#' "$here/pictures/cases.txt" | while read -r name cols rows emulation; do
  # Corpus files are escaped text: drop the comment lines and line breaks, then decode.
  python3 -c '
import re, sys
text = "".join(l.rstrip("\n") for l in open(sys.argv[1]) if not l.startswith("# "))
names = {"e": b"\x1b", "r": b"\r", "n": b"\n", "t": b"\t", "b": b"\b", "a": b"\a", "\\": b"\\", "\"": b"\""}
out = re.sub(rb"\\(x[0-9A-Fa-f]{2}|.)", lambda m: bytes([int(m.group(1)[1:], 16)]) if m.group(1)[:1] == b"x" and len(m.group(1)) == 3 else names[m.group(1).decode()], text.encode("latin-1"))
sys.stdout.buffer.write(out)' "$here/corpus/$name.vt" |
    "$quill" term --render - --emulation "$emulation" --cols "$cols" --rows "$rows" --png "$here/pictures/$name.png"
done
