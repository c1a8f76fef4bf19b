#!/bin/sh
# quill-term-test.sh QUILL: "quill term --render" prints the rows, the cursor and the attribute map, and
# reports unreadable files and bad sizes with the table's messages.
set -u
quill=$1
fail() { echo "$*"; exit 1; }

expected='Hello world
lqk!
0123456789ab


cursor 12 2
attr 0 6-10 0x0012
attr 1 0-2 0x0080
attr 1 3-3 0x0200 fg #A00000
attr 2 0-11 0x0200 fg #A00000'
actual=$(printf 'Hello \033[1;4mworld\033[0m\r\n\033(0lqk\033(B\033[31m!\r\n0123456789ab' |
         "$quill" term --render - --cols 12 --rows 5 --attrs) || fail "render failed"
[ "$actual" = "$expected" ] || fail "got:
$actual"

# VT100 has no colours; without --attrs only the rows and the cursor.
actual=$(printf '\033[31mred\033[2;3Hx' | "$quill" term --render - --emulation vt100 --cols 10 --rows 5)
[ "$actual" = "$(printf 'red\n  x\n\n\n\ncursor 3 1')" ] || fail "vt100 got: $actual"

err=$("$quill" term --render /nonexistent/stream 2>&1) && fail "missing file accepted"
echo "$err" | grep -q "does not exist" || fail "missing file: $err"
err=$(printf x | "$quill" term --render - --cols 4 2>&1) && fail "4 columns accepted"
echo "$err" | grep -q "Invalid argument" || fail "bad size: $err"
"$quill" term --render - --emulation vt52 </dev/null 2>/dev/null && fail "unknown emulation accepted"

# --png draws the screen off-screen into a PNG file and says where.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
out=$(printf 'x' | "$quill" term --render - --cols 10 --rows 5 --png "$scratch/s.png") || fail "png failed: $out"
echo "$out" | grep -q "^$scratch/s.png: 10x5 cells of [0-9]*x[0-9]* pixels" || fail "png said: $out"
[ "$(head -c 4 "$scratch/s.png" | od -An -c | tr -d ' ')" = "211PNG" ] || fail "not a PNG"
err=$(printf x | "$quill" term --render - --png /nonexistent/dir/s.png 2>&1) && fail "unwritable PNG accepted"
echo "$err" | grep -q "Unable to write data" || fail "unwritable PNG: $err"
"$quill" term --render - --attrs --png "$scratch/t.png" </dev/null 2>/dev/null && fail "--attrs with --png accepted"

# The window's links: a target needs USER@HOST; rlogin takes no password (the server asks for one).
"$quill" term --ssh nohost </dev/null >/dev/null 2>&1 && fail "--ssh without a user accepted"
"$quill" term --rlogin nohost </dev/null >/dev/null 2>&1 && fail "--rlogin without a user accepted"
err=$("$quill" term --rlogin u@127.0.0.1 --password x 2>&1) && fail "--rlogin took a password"
echo "$err" | grep -q "^usage" || fail "--rlogin --password: $err"

# The Terminal control driven by name.
export QS_REGISTRY="$scratch/registry"
actual=$("$quill" do Quillstream.Terminal.6 Columns=0 'Write("hello")' 'Select(0, 0, 4, 0)' SelLength \
         Emulation=2 'KeyMap(0)' Columns=4 'Cell(80,0)' 'Cell(0,0)' 2>&1 | grep -v '^Select\|^"')
expected='Write("hello") = true
SelLength = 7
KeyMap(0) = "\x1BOP"
error 0x800A017C: Invalid property value
error 0x800A017D: Invalid property array index
Cell(0,0) = 104'
[ "$actual" = "$expected" ] || fail "quill do got:
$actual"
exit 0
