#!/usr/bin/env bash
# start-ssh1d.sh DIR [PORT]: a SCRIPTED SSH-1 peer (tests/peers/ssh1d, built with the project as qs_ssh1d),
# not a real server: Debian ships no SSH-1 server. It logs QS_PEER_SSH_USER in with QS_PEER_SSH_PASSWORD
# and runs commands through /bin/sh as that user (when it exists and we are root), with Blowfish, triple DES
# and DES. The binary is QS_SSH1D, else the newest build's. PID in DIR/ssh1d.pid.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/ports.sh"
dir=$1; port=${2:-$QS_PEER_SSH1_PORT}
mkdir -p "$dir/ssh1d"
bin=${QS_SSH1D:-}
if [ -z "$bin" ]; then
  bin=$(ls -t "$here"/../../build/*/bin/qs_ssh1d 2>/dev/null | head -n 1 || true)
fi
if [ -z "$bin" ] || [ ! -x "$bin" ]; then
  echo "ssh1d not started: qs_ssh1d is not built" >&2
  exit 0
fi
run_as=()
if [ "$(id -u)" = 0 ] && id "$QS_PEER_SSH_USER" >/dev/null 2>&1; then run_as=(--run-as "$QS_PEER_SSH_USER"); fi
"$bin" --port "$port" --user "$QS_PEER_SSH_USER" --password "$QS_PEER_SSH_PASSWORD" "${run_as[@]}" \
  >"$dir/ssh1d/stdout" 2>&1 &
echo $! > "$dir/ssh1d.pid"
"$here/wait-port.sh" "$port" tcp
echo "ssh1d ready (scripted SSH-1 peer on $port)"
