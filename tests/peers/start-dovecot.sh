#!/usr/bin/env bash
# start-dovecot.sh DIR: two Dovecot IMAP servers with a passwd-file user (QS_PEER_IMAP_USER) whose
# Maildir lives in DIR/dovecot/mail (tests seed it themselves). The first allows LOGIN in clear (plain and
# STARTTLS on QS_PEER_IMAP_PORT, TLS from the first byte on QS_PEER_IMAPS_PORT); the second keeps
# Dovecot's defaults disable_plaintext_auth = yes and mail_max_userip_connections = 10 and is reached
# over TLS (STARTTLS on QS_PEER_IMAP_STRICT_PORT, implicit on QS_PEER_IMAPS_STRICT_PORT). A second user,
# QS_PEER_IMAP_SECOND_USER, has the same password. The certificate (CN and SAN localhost, 127.0.0.1) is
# DIR/dovecot/cert.pem; the PIDs are DIR/dovecot.pid and DIR/dovecot-strict.pid.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/ports.sh"
dir=$1; state=$dir/dovecot; mkdir -p "$state/mail"
user=$QS_PEER_IMAP_USER
id "$user" >/dev/null 2>&1 || useradd --no-create-home --shell /usr/sbin/nologin "$user"
chmod 755 "$dir" "$state"
chown "$user:" "$state/mail"
if [ ! -f "$state/cert.pem" ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Quillstream test mail CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$state/ca.key" -out "$state/ca.pem" >/dev/null 2>&1
  openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout "$state/key.pem" -out "$state/cert.csr" \
    >/dev/null 2>&1
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' > "$state/cert.ext"
  openssl x509 -req -in "$state/cert.csr" -CA "$state/ca.pem" -CAkey "$state/ca.key" -CAcreateserial \
    -days 3650 -extfile "$state/cert.ext" -out "$state/cert.pem" >/dev/null 2>&1
fi
# A second account with the same password, for tests that hold connections up to the strict server's
# limit, so that they take none from the first account's.
printf '%s:{PLAIN}%s\n' "$user" "$QS_PEER_IMAP_PASSWORD" "$QS_PEER_IMAP_SECOND_USER" "$QS_PEER_IMAP_PASSWORD" \
  > "$state/passwd"

instance() {  # NAME PLAIN-PORT TLS-PORT DISABLE-PLAINTEXT-AUTH CONNECTIONS-PER-USER-AND-ADDRESS
  local name=$1 run=$state/$1
  mkdir -p "$run/base" "$run/state"
  cat > "$run/dovecot.conf" <<CONF
protocols = imap
listen = 127.0.0.1
base_dir = $run/base
state_dir = $run/state
instance_name = qs-$name
log_path = $run/dovecot.log
ssl = yes
ssl_cert = <$state/cert.pem
ssl_key = <$state/key.pem
ssl_dh = </usr/share/dovecot/dh.pem
disable_plaintext_auth = $4
auth_mechanisms = plain login
mail_max_userip_connections = $5
# One login and one mail process per session: room for the hundreds a test opens at once.
default_process_limit = 1000
passdb {
  driver = passwd-file
  args = scheme=PLAIN $state/passwd
}
userdb {
  driver = static
  args = uid=$user gid=$user home=$state/mail/%u
}
mail_location = maildir:$state/mail/%u/Maildir
namespace inbox {
  inbox = yes
  separator = /
  mailbox Sent {
    auto = create
    special_use = \\Sent
  }
  mailbox Trash {
    auto = create
    special_use = \\Trash
  }
}
service imap-login {
  inet_listener imap {
    address = 127.0.0.1
    port = $2
  }
  inet_listener imaps {
    address = 127.0.0.1
    port = $3
    ssl = yes
  }
}
service anvil {
  chroot =
}
service imap-login {
  chroot =
}
default_internal_user = dovecot
default_login_user = dovenull
CONF
  /usr/sbin/dovecot -F -c "$run/dovecot.conf" >"$run/stdout" 2>&1 &
  echo $! > "$dir/$name.pid"
  "$here/wait-port.sh" "$2" tcp
  "$here/wait-port.sh" "$3" tcp
}
# Tests open hundreds of sessions side by side on the first; the second keeps Dovecot's default limit.
instance dovecot "$QS_PEER_IMAP_PORT" "$QS_PEER_IMAPS_PORT" no 1000
instance dovecot-strict "$QS_PEER_IMAP_STRICT_PORT" "$QS_PEER_IMAPS_STRICT_PORT" yes 10
echo "dovecot ready (imap $QS_PEER_IMAP_PORT, imaps $QS_PEER_IMAPS_PORT; strict $QS_PEER_IMAP_STRICT_PORT, $QS_PEER_IMAPS_STRICT_PORT)"
