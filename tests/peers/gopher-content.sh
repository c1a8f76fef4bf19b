#!/usr/bin/env bash
# gopher-content.sh ROOT: the content both gopher servers serve: a gophermap with i/0/9/g/1/h items,
# hello.txt (with a lone "." line inside), bytes.bin (0x00..0xff), dots.bin (octets that would end or
# change a text: LF "." CR LF, LF "." "A"), pixel.gif and the directory docs/ (listed by the server).
set -euo pipefail
root=$1; mkdir -p "$root/docs"
cat > "$root/gophermap" <<'MAP'
Quillstream gopher test root
0Hello text	hello.txt
9Every byte value	bytes.bin
9Dot sequences	dots.bin
gA pixel	pixel.gif
1Documents	docs
hA web page	URL:http://example.test/
MAP
printf 'Hello from the Quillstream gopher tests.\n.\nThe line above holds a single period.\n..two periods start this line\n' \
  > "$root/hello.txt"
printf "$(printf '\\%03o' $(seq 0 255))" > "$root/bytes.bin"
printf 'head\n.\r\nmiddle\n.A\n..\r\n.\r\n' > "$root/dots.bin"
printf 'GIF89a\001\000\001\000\200\000\000\000\000\000\377\377\377!\371\004\001\000\000\000\000,\000\000\000\000\001\000\001\000\000\002\002D\001\000;' \
  > "$root/pixel.gif"
printf 'First document of the docs directory.\n' > "$root/docs/first.txt"
printf 'Second document of the docs directory.\n' > "$root/docs/second.txt"
chmod -R a+rX "$root"
