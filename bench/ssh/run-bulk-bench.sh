#!/usr/bin/env bash
# run-bulk-bench.sh BENCH [MB]: for each cipher and MAC pair, an sshd of its own that offers only that pair
# (tests/peers/start-sshd.sh's configuration, without the tests' small RekeyLimit) on ports from 10122 up
# and, in front of each, the delay_relay built next to BENCH holding every chunk 10 ms each way; lets
# OpenSSH's client in with a fresh key, runs the bulk benchmark BENCH directly and through the relays
# (build both with QS_SANITIZE=OFF QS_BUILD_TYPE=Release scripts/build.sh build/bench) and stops the sshds
# and relays again, by their PIDs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
peers=$here/../../tests/peers
bench=$1; mb=${2:-32}
# A MAC of "-" stands for the authenticated cipher's own tag: no MAC is named to either side. QS_BENCH_PAIRS
# picks other rows.
pairs=${QS_BENCH_PAIRS:-"aes128-gcm@openssh.com,- aes256-gcm@openssh.com,- chacha20-poly1305@openssh.com,-
  aes128-ctr,hmac-sha1 aes256-ctr,hmac-sha1 aes128-cbc,hmac-md5 3des-cbc,hmac-sha1"}
dir=$(mktemp -d /tmp/quill-bench.XXXXXX)
chmod 755 "$dir"  # sshd reads the authorized key as the logged-in user
trap '"$peers/stop-peer.sh" "$dir"; rm -rf "$dir"' EXIT
delay_ms=10
export QS_PEER_SSH_REKEY_LIMIT="default none"
. "$peers/ports.sh"
# The first sshd writes the configuration, host keys and user the others share; it serves no row.
"$peers/start-sshd.sh" "$dir" 10121 127.0.0.1 sshd-bench >/dev/null
state=$dir/sshd-bench
ssh-keygen -q -t ed25519 -N '' -f "$dir/client_key"
cp "$dir/client_key.pub" "$state/authorized_keys/$QS_PEER_SSH_USER"
port=10122; targets=()
for pair in $pairs; do
  cipher=${pair%,*}; mac=${pair#*,}
  # Options given to sshd itself take precedence over its configuration file.
  macs=(); [ "$mac" = - ] || macs=(-o "MACs=$mac")
  /usr/sbin/sshd -D -f "$state/sshd_config" -E "$state/sshd-$port.log" -p "$port" \
    -o "Ciphers=$cipher" "${macs[@]}" &
  echo $! > "$dir/sshd-$port.pid"
  "$(dirname "$bench")/delay_relay" $((port + 1)) "$port" "$delay_ms" &
  echo $! > "$dir/delay-relay-$port.pid"
  "$peers/wait-port.sh" "$port" tcp; "$peers/wait-port.sh" $((port + 1)) tcp
  targets+=("$cipher,$mac,$port,$((port + 1))")
  port=$((port + 2))
done
"$bench" "$QS_PEER_SSH_USER" "$QS_PEER_SSH_PASSWORD" "$dir/client_key" "$mb" "$delay_ms" "${targets[@]}"
