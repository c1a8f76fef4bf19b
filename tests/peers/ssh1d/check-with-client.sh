#!/usr/bin/env bash
# check-with-client.sh ssh1|plink PORT USER PASSWORD: drives the scripted SSH-1 peer with an independent
# SSH-1 client and prints "N passed, N failed". Checked for each cipher the client offers: login, output
# and standard error, exit status, 3000 bytes of standard input, a shell on a terminal; and a refused
# password. Debian's ssh1 (openssh-client-ssh1) covers triple DES and DES: its Blowfish crashes inside
# its own cipher set-up under OpenSSL 3, before any byte of the server is used. PuTTY's plink
# (putty-tools) covers Blowfish, triple DES and DES.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
client=$1; port=$2; user=$3; password=$4
passed=0; failed=0
case $client in
  ssh1)
    export OPENSSL_CONF=$here/legacy-openssl.cnf
    ciphers="3des des"
    client_run() {  # PASSWORD CIPHER ARGS...
      local pw=$1 cipher=$2; shift 2
      local tty=(); [ "$1" = -t ] && { tty=(-tt); shift; }
      timeout 20 sshpass -p "$pw" ssh1 -1 -F /dev/null -p "$port" -c "$cipher" -o StrictHostKeyChecking=no \
        -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -o NumberOfPasswordPrompts=1 "${tty[@]}" \
        -l "$user" 127.0.0.1 "$@"
    }
    ;;
  plink)
    # plink takes its cipher order from a saved session, in a home of its own.
    putty_home=$(mktemp -d)
    trap 'rm -rf "$putty_home"' EXIT
    mkdir -p "$putty_home/.putty/sessions"
    ciphers="blowfish 3des des"
    # The key is accepted by its fingerprint, as plink prints it for a host it does not know.
    hostkey=$(HOME=$putty_home timeout 20 plink -1 -batch -P "$port" -l "$user" 127.0.0.1 true </dev/null 2>&1 |
      grep -o '[0-9a-f][0-9a-f]\(:[0-9a-f][0-9a-f]\)\{15\}' | head -n 1)
    client_run() {  # PASSWORD CIPHER ARGS...
      local pw=$1 cipher=$2; shift 2
      local tty=(-T); [ "$1" = -t ] && { tty=(-t); shift; }
      printf 'Cipher=%s,WARN,aes,blowfish,3des,des\nSshProt=0\n' "$cipher" > "$putty_home/.putty/sessions/qs"
      HOME=$putty_home timeout 20 plink -load qs -1 -batch -hostkey "$hostkey" -pw "$pw" -P "$port" \
        "${tty[@]}" -l "$user" 127.0.0.1 "$@"
    }
    ;;
  *) echo "usage: $0 ssh1|plink PORT USER PASSWORD" >&2; exit 2 ;;
esac
check() {  # NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED $client $1: expected [$2], got [$3]"; fi
}
for cipher in $ciphers; do
  out=$(client_run "$password" "$cipher" 'echo out; echo err >&2; exit 7' 2>&1 </dev/null); rc=$?
  check "$cipher output" "$(printf 'out\nerr')" "$(printf '%s' "$out" | grep -v '^Warning')"
  check "$cipher exit status" 7 $rc
  check "$cipher stdin" 3000 "$(head -c 3000 /dev/zero | client_run "$password" "$cipher" 'wc -c' 2>/dev/null)"
  check "$cipher terminal" "/dev/pts" "$(printf 'tty; exit 0\n' | client_run "$password" "$cipher" -t 2>/dev/null | grep -o '/dev/pts' | head -n 1)"
done
client_run wrong-password 3des true </dev/null >/dev/null 2>&1; rc=$?
check "refused password" 1 $((rc != 0))
echo "$client: $passed passed, $failed failed"
[ "$failed" = 0 ]
