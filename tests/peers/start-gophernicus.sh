#!/usr/bin/env bash
# start-gophernicus.sh DIR: Gophernicus (one process per connection) under a private xinetd on
# 127.0.0.1:QS_PEER_GOPHER_PORT, serving gopher-content.sh's files from DIR/gophernicus/root. Config and
# state live in DIR/gophernicus/, the PID in DIR/gophernicus.pid.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/ports.sh"
dir=$1; state=$dir/gophernicus; mkdir -p "$state"
"$here/gopher-content.sh" "$state/root"
conf=$state/xinetd.conf
cat > "$conf" <<CONF
defaults
{
    instances  = 60
    per_source = UNLIMITED
    cps        = 10000 1
    log_type   = FILE $state/xinetd.log
}
service gopher
{
    id          = gopher-test
    type        = UNLISTED
    socket_type = stream
    protocol    = tcp
    port        = $QS_PEER_GOPHER_PORT
    wait        = no
    user        = nobody
    server      = /usr/sbin/gophernicus
    server_args = -h 127.0.0.1 -p $QS_PEER_GOPHER_PORT -r $state/root -nv -nu -ns -nx
    bind        = 127.0.0.1
}
CONF
chmod 755 "$dir" "$state"
/usr/sbin/xinetd -f "$conf" -dontfork -pidfile "$state/xinetd.pid" >"$state/stdout" 2>&1 &
echo $! > "$dir/gophernicus.pid"
"$here/wait-port.sh" "$QS_PEER_GOPHER_PORT" tcp
echo "gophernicus ready (gopher $QS_PEER_GOPHER_PORT)"
