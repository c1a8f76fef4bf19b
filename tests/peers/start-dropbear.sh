#!/usr/bin/env bash
# start-dropbear.sh DIR [PORT]: Debian's dropbear with its default algorithms on 127.0.0.1:PORT
# (QS_PEER_DROPBEAR_PORT), a second SSH-2 server written independently of OpenSSH, with password logins
# for QS_PEER_SSH_USER. Its rsa, ecdsa and ed25519 host keys (what the Debian package makes when it is
# installed) and log live in DIR/dropbear/, the PID in DIR/dropbear.pid.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/ports.sh"
dir=$1; port=${2:-$QS_PEER_DROPBEAR_PORT}
state=$dir/dropbear; mkdir -p "$state"

id "$QS_PEER_SSH_USER" >/dev/null 2>&1 || useradd -m -s /bin/bash "$QS_PEER_SSH_USER"
echo "$QS_PEER_SSH_USER:$QS_PEER_SSH_PASSWORD" | chpasswd

keys=()
for type in rsa ecdsa ed25519; do
  key=$state/dropbear_${type}_host_key
  [ -f "$key" ] || dropbearkey -t "$type" -f "$key" >/dev/null 2>&1
  keys+=(-r "$key")
done

# -F keeps it in the foreground so that its PID is the one stop-peer.sh ends; -E logs to the file.
/usr/sbin/dropbear -F -E -p "127.0.0.1:$port" "${keys[@]}" -P "$state/dropbear.run.pid" 2>>"$state/dropbear.log" &
echo $! > "$dir/dropbear.pid"
"$here/wait-port.sh" "$port" tcp
echo "dropbear ready (ssh 127.0.0.1:$port)"
