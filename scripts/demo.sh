#!/usr/bin/env bash
# The main job: install what is missing, build, start the local test servers (unless they already run)
# and drive every component built so far against them through the quill host, printing what each does.
# QS_DEMO_NO_BUILD=1 skips the installing and building (quill demo sets it; QS_QUILL names that quill).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${QS_DEMO_NO_BUILD:-}" ]; then
  "$top/scripts/install-deps.sh"
  "$top/scripts/build.sh" "$top/build/test"
fi
quill=${QS_QUILL:-$top/build/test/bin/quill}
. "$top/tests/peers/ports.sh"

# The servers of the tests, on loopback and in a network namespace of their own; when a run of the tests
# (or an earlier demo) already holds their ports, those are used as they are.
if ! ss -Hlun "sport = :$QS_PEER_TIME_PORT" | grep -q .; then
  peers=$(mktemp -d /tmp/quill-demo.XXXXXX)
  trap '"$top/tests/peers/stop-peer.sh" "$peers"; rm -rf "$peers"' EXIT
  echo "starting the local servers ..."
  . "$top/tests/peers/start-all.sh" "$peers" >/dev/null
fi

step() { printf '\n== %s\n$ %s\n' "$1" "${*:2}"; "${@:2}" || echo "(exit status $?)"; }

# The TimeClient control by name; quill registers the control modules of its lib folder on first use.
step "RFC 868 time through the TimeClient control" \
  "$quill" do Quillstream.TimeClient.6 RemotePort="$QS_PEER_TIME_PORT" Timeout=2 \
  'GetTime(127.0.0.1)' LastError SystemDate SystemTime
step "DNS: the mail exchangers of example.test from NSD" \
  "$quill" dns mx example.test --server 127.0.0.1 --port "$QS_PEER_DNS_PORT"
step "DNS through the DnsClient control" \
  "$quill" do Quillstream.DnsClient.6 RemotePort="$QS_PEER_DNS_PORT" 'NameServer(0)=127.0.0.1' \
  HostName=first.example.test HostAddress
step "finger, asynchronous, through the FingerClient control" \
  "$quill" finger fingertest@127.0.0.1 --port "$QS_PEER_FINGER_PORT"
step "whois, blocking, through the WhoisClient control" \
  "$quill" whois example.test --host 127.0.0.1 --port "$QS_PEER_WHOIS_PORT"
step "gopher: the root menu of Gophernicus through the GopherClient control" \
  "$quill" gopher "gopher://127.0.0.1:$QS_PEER_GOPHER_PORT/"
gopher_file="${TMPDIR:-/tmp}/quill-demo-gopher.$$"
step "gopher: a binary item (every octet value) into a file" \
  "$quill" gopher "gopher://127.0.0.1:$QS_PEER_GOPHER_PORT/9/bytes.bin" --out "$gopher_file"
od -An -tx1 "$gopher_file" 2>/dev/null | sed -n '1p;$p' || true
rm -f "$gopher_file"
news_ca="${QS_PEERS_DIR:-/tmp/qpeers}/inn/certs/ca.pem"
step "news: the overview of local.general from INN over NNTPS" \
  "$quill" news "nntps://localhost:$QS_PEER_NNTPS_PORT" over local.general 1-5 --ca-file "$news_ca"
step "news: an article with body lines \".\" and \"..\" over NNTPS, byte for byte" \
  "$quill" news "nntps://localhost:$QS_PEER_NNTPS_PORT" article local.test 1 --ca-file "$news_ca"
mail_ca="${QS_PEERS_DIR:-/tmp/qpeers}/dovecot/ca.pem"
mail_url="imaps://$QS_PEER_IMAP_USER@localhost:$QS_PEER_IMAPS_PORT"
mail_file="${TMPDIR:-/tmp}/quill-demo-mail.$$"
printf 'From: demo@example.test\r\nSubject: Quillstream demo\r\n\r\nA0001 OK this line is mail, not a reply\r\n' > "$mail_file"
step "mail: a message appended to INBOX on Dovecot over IMAPS" \
  env QUILL_PASSWORD="$QS_PEER_IMAP_PASSWORD" "$quill" mail "$mail_url" append INBOX "$mail_file" --ca-file "$mail_ca"
rm -f "$mail_file"
step "mail: the mailboxes, over IMAPS" \
  env QUILL_PASSWORD="$QS_PEER_IMAP_PASSWORD" "$quill" mail "$mail_url" list --ca-file "$mail_ca"
step "mail: the first message of INBOX byte for byte, over IMAPS" \
  env QUILL_PASSWORD="$QS_PEER_IMAP_PASSWORD" "$quill" mail "$mail_url" fetch INBOX 1 --ca-file "$mail_ca"
step "SSH-2: key exchange and the server's host key" \
  "$quill" ssh-probe 127.0.0.1 --port "$QS_PEER_SSH_PORT"
step "SSH-2: password login and a command through the SshClient control" \
  "$quill" do Quillstream.SshClient.6 RemotePort="$QS_PEER_SSH_PORT" UserName="$QS_PEER_SSH_USER" \
  Password="$QS_PEER_SSH_PASSWORD" 'Execute(127.0.0.1, , , , "echo hello from $(whoami); exit 3")' ExitCode
step "SSH-1: password login and a command on the scripted SSH-1 server (quill ssh -1)" \
  "$quill" ssh -1 "$QS_PEER_SSH_USER@127.0.0.1" --port "$QS_PEER_SSH1_PORT" --password "$QS_PEER_SSH_PASSWORD" \
  'echo hello from $(id -un) over SSH-1'
step "rsh: a command from a reserved port, its standard error on a second connection" \
  "$quill" rsh "$QS_PEER_RSH_USER@127.0.0.1" --port "$QS_PEER_RSH_PORT" 'echo hello from $(id -un) via rsh; echo and its error output >&2'
printf 'plain \033[1mbold\033[0m \033[7mreverse\033[0m\r\n\033[2;10Hmoved\033[1;31m red\033[0m' > "${TMPDIR:-/tmp}/quill-demo-term.$$"
step "VT100 terminal interpreter: a screen rendered from escape sequences" \
  "$quill" term --render "${TMPDIR:-/tmp}/quill-demo-term.$$" --emulation vt100 --cols 80 --rows 5
printf '\r\n\r\n\033(0lqqqqqqqqqqqqqqqqqqqqqqqk\033(B\r\n\033(0x\033(B \033[1;31mbold red\033[0m \033[7mreverse\033[0m \033[4mline\033[0m \033(0x\033(B\r\n\033(0mqqqqqqqqqqqqqqqqqqqqqqqj\033(B\r\n\033[42;30m ANSI colours \033[0m $ ' >> "${TMPDIR:-/tmp}/quill-demo-term.$$"
step "Terminal display: the same screen with a frame and colours drawn as the Terminal control shows it" \
  "$quill" term --render "${TMPDIR:-/tmp}/quill-demo-term.$$" --cols 40 --rows 8 --png "${TMPDIR:-/tmp}/quill-demo-terminal.png"
rm -f "${TMPDIR:-/tmp}/quill-demo-term.$$"
