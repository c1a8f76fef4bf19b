#!/usr/bin/env bash
# start-rsh.sh DIR: netkit in.rexecd, in.rshd (-a) and in.rlogind under a private xinetd on 127.0.0.1
# (QS_PEER_REXEC_PORT, QS_PEER_RSH_PORT, QS_PEER_RLOGIN_PORT), run as root. Creates the test users when
# missing: QS_PEER_RSH_USER with a password and ~/.rhosts trusting root and itself on this host, and
# QS_PEER_RSH_USER2 with a password and no ~/.rhosts (rlogin asks it for the password).
# Config and state live in DIR/rsh/, the PID in DIR/rsh.pid.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/ports.sh"
dir=$1; state=$dir/rsh; mkdir -p "$state"

add_user() {  # name password
  id "$1" >/dev/null 2>&1 || useradd --create-home --shell /bin/sh "$1"
  echo "$1:$2" | chpasswd
}
add_user "$QS_PEER_RSH_USER" "$QS_PEER_RSH_PASSWORD"
add_user "$QS_PEER_RSH_USER2" "$QS_PEER_RSH_PASSWORD2"
home=$(getent passwd "$QS_PEER_RSH_USER" | cut -d: -f6)
# rsh names the user twice (local and remote), netkit-rsh as root names root first.
printf 'localhost root\n127.0.0.1 root\nlocalhost %s\n127.0.0.1 %s\n' "$QS_PEER_RSH_USER" "$QS_PEER_RSH_USER" > "$home/.rhosts"
chown "$QS_PEER_RSH_USER:" "$home/.rhosts"
chmod 600 "$home/.rhosts"
home2=$(getent passwd "$QS_PEER_RSH_USER2" | cut -d: -f6)
rm -f "$home2/.rhosts"

conf=$state/xinetd.conf
service() {  # name port server [args]
  cat <<CONF
service $1
{
    id          = $1-test
    type        = UNLISTED
    socket_type = stream
    protocol    = tcp
    port        = $2
    wait        = no
    user        = root
    server      = $3
    bind        = 127.0.0.1
CONF
  # xinetd rejects an empty server_args line.
  [ -n "${4:-}" ] && echo "    server_args = $4"
  echo "}"
}
{
  echo "defaults
{
    instances  = 60
    per_source = UNLIMITED
    cps        = 10000 1
    log_type   = FILE $state/xinetd.log
}"
  service exec "$QS_PEER_REXEC_PORT" /usr/sbin/in.rexecd
  service login "$QS_PEER_RLOGIN_PORT" /usr/sbin/in.rlogind
  service shell "$QS_PEER_RSH_PORT" /usr/sbin/in.rshd -a
} > "$conf"
/usr/sbin/xinetd -f "$conf" -dontfork -pidfile "$state/xinetd.pid" >"$state/stdout" 2>&1 &
echo $! > "$dir/rsh.pid"
for port in "$QS_PEER_REXEC_PORT" "$QS_PEER_RLOGIN_PORT" "$QS_PEER_RSH_PORT"; do
  "$here/wait-port.sh" "$port" tcp
done
echo "rsh ready (rexec $QS_PEER_REXEC_PORT, rlogin $QS_PEER_RLOGIN_PORT, rsh $QS_PEER_RSH_PORT)"
