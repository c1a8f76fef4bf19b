#!/usr/bin/env bash
# start-pygopherd.sh DIR: PyGopherd (standalone) on 127.0.0.1:QS_PEER_PYGOPHER_PORT, serving
# gopher-content.sh's files from DIR/pygopherd/root with a copy of Debian's configuration (no chroot, no
# log). Config and state live in DIR/pygopherd/, the PID in DIR/pygopherd.pid.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/ports.sh"
dir=$1; state=$dir/pygopherd; mkdir -p "$state"
"$here/gopher-content.sh" "$state/root"
sed -e "s|^port = .*|port = $QS_PEER_PYGOPHER_PORT|" \
    -e 's|^usechroot = .*|usechroot = no|' \
    -e "s|^root = .*|root = $state/root|" \
    -e "s|^pidfile = .*|pidfile = $state/pygopherd.pid|" \
    -e 's|^detach = .*|detach = no|' \
    -e 's|^logmethod = .*|logmethod = none|' \
    -e 's|^#* *interface = .*|interface = 127.0.0.1|' \
    /etc/pygopherd/pygopherd.conf > "$state/pygopherd.conf"
grep -q '^interface = 127.0.0.1' "$state/pygopherd.conf" ||
  sed -i 's|^\[pygopherd\]|[pygopherd]\ninterface = 127.0.0.1|' "$state/pygopherd.conf"
/usr/sbin/pygopherd "$state/pygopherd.conf" >"$state/stdout" 2>&1 &
echo $! > "$dir/pygopherd.pid"
"$here/wait-port.sh" "$QS_PEER_PYGOPHER_PORT" tcp
echo "pygopherd ready (gopher $QS_PEER_PYGOPHER_PORT)"
