#!/usr/bin/env bash
# start-sshd-stock.sh DIR [PORT]: OpenSSH sshd as a current server ships, on 127.0.0.1:PORT
# (QS_PEER_SSH_STOCK_PORT). Its configuration is Debian's default /etc/ssh/sshd_config as installed, with
# only the port, the listen address, the host keys (ed25519, ecdsa, rsa made in its own dir), the PID file,
# the include directory and the log level changed, so it offers only today's algorithms and no legacy ones.
# Public keys are read from the user's ~/.ssh/authorized_keys, as by default. Config, keys and log live in
# DIR/sshd-stock/, the PID in DIR/sshd-stock.pid.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/ports.sh"
dir=$1; port=${2:-$QS_PEER_SSH_STOCK_PORT}
state=$dir/sshd-stock; mkdir -p "$state/sshd_config.d"

mkdir -p /run/sshd
id "$QS_PEER_SSH_USER" >/dev/null 2>&1 || useradd -m -s /bin/bash "$QS_PEER_SSH_USER"
echo "$QS_PEER_SSH_USER:$QS_PEER_SSH_PASSWORD" | chpasswd

for type in ed25519 ecdsa rsa; do
  [ -f "$state/ssh_host_${type}_key" ] || ssh-keygen -q -t "$type" -N '' -f "$state/ssh_host_${type}_key"
done

# The packaged default file (the same one that ships in openssh-server's share folder if /etc was edited).
stock=/usr/share/openssh/sshd_config
[ -f "$stock" ] || stock=/etc/ssh/sshd_config
{
  printf 'Port %s\nListenAddress 127.0.0.1\n' "$port"
  for type in ed25519 ecdsa rsa; do printf 'HostKey %s\n' "$state/ssh_host_${type}_key"; done
  printf 'PidFile none\nLogLevel VERBOSE\n'
  # The system's drop-in folder would import whatever this machine's admin put there.
  sed -e "s|^Include /etc/ssh/sshd_config.d/|Include $state/sshd_config.d/|" \
      -e '/^#\?\(Port\|ListenAddress\|HostKey\|PidFile\|LogLevel\) /d' "$stock"
} > "$state/sshd_config"
/usr/sbin/sshd -t -f "$state/sshd_config"
/usr/sbin/sshd -D -f "$state/sshd_config" -E "$state/sshd.log" &
echo $! > "$dir/sshd-stock.pid"
"$here/wait-port.sh" "$port" tcp
echo "sshd-stock ready (ssh 127.0.0.1:$port)"
