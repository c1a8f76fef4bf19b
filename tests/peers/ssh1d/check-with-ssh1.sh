#!/usr/bin/env bash
# check-with-ssh1.sh PORT USER PASSWORD: drives the scripted SSH-1 peer with Debian's independent SSH-1
# client (ssh1 from openssh-client-ssh1) and prints "N passed, N failed". Checked: login, output and
# standard error, exit status, 3000 bytes of standard input, a refused password, a shell on a terminal,
# with Blowfish, triple DES and DES. That client's Blowfish needs blowfish-key-room.c preloaded under
# OpenSSL 3 (see there); it changes nothing of the client's cipher but the memory it reserves.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
port=$1; user=$2; password=$3
export OPENSSL_CONF=$here/legacy-openssl.cnf
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
"${CC:-cc}" -shared -fPIC -o "$work/blowfish-key-room.so" "$here/blowfish-key-room.c" -lcrypto -ldl || exit 1
export LD_PRELOAD=$work/blowfish-key-room.so
passed=0; failed=0
ssh1_run() {  # PASSWORD CIPHER ARGS...
  local pw=$1 cipher=$2; shift 2
  timeout 20 sshpass -p "$pw" ssh1 -1 -F /dev/null -p "$port" -c "$cipher" -o StrictHostKeyChecking=no \
    -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -o NumberOfPasswordPrompts=1 -l "$user" 127.0.0.1 "$@"
}
check() {  # NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED $1: expected [$2], got [$3]"; fi
}
for cipher in blowfish 3des des; do
  out=$(ssh1_run "$password" $cipher 'echo out; echo err >&2; exit 7' 2>&1 </dev/null); rc=$?
  check "$cipher output" "$(printf 'out\nerr')" "$(printf '%s' "$out" | grep -v '^Warning')"
  check "$cipher exit status" 7 $rc
  check "$cipher stdin" 3000 "$(head -c 3000 /dev/zero | ssh1_run "$password" $cipher 'wc -c' 2>/dev/null)"
  check "$cipher terminal" "/dev/pts" "$(printf 'tty; exit 0\n' | ssh1_run "$password" $cipher -tt 2>/dev/null | grep -o '/dev/pts' | head -n 1)"
done
ssh1_run wrong-password 3des true </dev/null >/dev/null 2>&1; rc=$?
check "refused password" 255 $rc
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
