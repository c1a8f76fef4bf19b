#!/usr/bin/env bash
# seed-bench.sh DIR [COUNT]: fills the mailbox "bench" of the Dovecot peer started into DIR with COUNT
# multipart messages (default 10000), written straight into its Maildir, unless it holds them already.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/peers/ports.sh"
dir=$(cd "$1" && pwd); count=${2:-10000}
box=$dir/dovecot/mail/$QS_PEER_IMAP_USER/Maildir/.bench
mkdir -p "$box/new" "$box/cur" "$box/tmp"
have=$(find "$box/new" "$box/cur" -type f | wc -l)
python3 - "$box/new" "$have" "$count" <<'PY'
import sys
where, have, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for n in range(have + 1, count + 1):
    text = ("From: Bench <b@example.test>\r\nTo: c@example.test\r\nSubject: bench %d\r\nMessage-ID: <b%d@example.test>\r\n"
            "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\nContent-Type: text/plain\r\n\r\n"
            % (n, n)) + "".join("bench message %d line %d\r\n" % (n, k) for k in range(40)) + \
           "--x\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n" + \
           "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=\r\n" * 20 + "--x--\r\n"
    with open("%s/bench%06d.example" % (where, n), "w", newline="") as f:
        f.write(text)
PY
chown -R "$QS_PEER_IMAP_USER:" "$box"
echo "mailbox bench holds $(find "$box/new" "$box/cur" -type f | wc -l) messages"
