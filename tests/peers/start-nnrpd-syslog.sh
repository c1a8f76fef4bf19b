#!/usr/bin/env bash
# start-nnrpd-syslog.sh DIR: one more NNTPS nnrpd over the INN instance of start-inn.sh (run first), on
# QS_PEER_NNTPS_LOGGED_PORT, whose syslog lines are written to DIR/inn/log/nnrpd-syslog.log, so a test
# can see what the server was sent (nnrpd logs each login). nnrpd runs in a mount namespace of its own
# where /dev/log is this script's socket: the machine's /dev is left as it is. PIDs in
# DIR/nnrpd-syslog.pid (nnrpd) and DIR/nnrpd-syslog-reader.pid (the socket's reader).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/ports.sh"
dir=$(cd "$1" && pwd); state=$dir/inn
[ -f "$state/seeded" ] || { echo "start-nnrpd-syslog.sh: start-inn.sh has not set up $state" >&2; exit 1; }
export INNCONF=$state/etc/inn.conf
socket=$dir/nnrpd-syslog.sock log=$state/log/nnrpd-syslog.log
rm -f "$socket"
: > "$log"
# The reader: every datagram one line of the log, as it comes.
python3 - "$socket" "$log" <<'PY' &
import os, socket, sys
path, log = sys.argv[1], sys.argv[2]
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(path)
os.chmod(path, 0o666)
with open(log, "ab", buffering=0) as out:
    while True:
        out.write(s.recv(8192).rstrip(b"\n") + b"\n")
PY
echo $! > "$dir/nnrpd-syslog-reader.pid"
for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.1; done
devices=$dir/nnrpd-syslog-dev
mkdir -p "$devices"
# unshare execs (no fork) down to nnrpd, so $! is the server's PID.
unshare --mount --propagation private bash -c '
  set -e
  mount -t tmpfs -o mode=755 qsdev "$1"
  for n in null zero random urandom; do touch "$1/$n"; mount --bind "/dev/$n" "$1/$n"; done
  touch "$1/log"; mount --bind "$2" "$1/log"
  mount --rbind "$1" /dev
  exec setpriv --reuid=news --regid=news --init-groups env INNCONF="$INNCONF" \
    /usr/lib/news/bin/nnrpd -D -f -S -b 127.0.0.1 -p "$3"
' qsdev "$devices" "$socket" "$QS_PEER_NNTPS_LOGGED_PORT" >"$state/log/nnrpd-syslog.stdout" 2>&1 &
echo $! > "$dir/nnrpd-syslog.pid"
"$here/wait-port.sh" "$QS_PEER_NNTPS_LOGGED_PORT" tcp
echo "nnrpd with its syslog ready (nntps $QS_PEER_NNTPS_LOGGED_PORT, log $log)"
