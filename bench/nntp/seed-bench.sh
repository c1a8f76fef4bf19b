#!/usr/bin/env bash
# seed-bench.sh DIR [COUNT]: adds the group local.bench to the INN peer started into DIR and posts COUNT
# small articles to it (default 100000), unless it holds that many already.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/peers/ports.sh"
dir=$(cd "$1" && pwd); count=${2:-100000}
export INNCONF=$dir/inn/etc/inn.conf
setpriv --reuid=news --regid=news --init-groups env INNCONF="$INNCONF" /usr/lib/news/bin/ctlinnd newgroup local.bench y >/dev/null 2>&1 || true
python3 - "$QS_PEER_NNTP_PORT" "$count" <<'PY'
import socket, sys
port, count = int(sys.argv[1]), int(sys.argv[2])
s = socket.create_connection(("127.0.0.1", port), timeout=60)
f = s.makefile("rb")
def reply():
    return f.readline().decode("latin-1")
reply()
s.sendall(b"GROUP local.bench\r\n")
have = int(reply().split()[1])
batch = bytearray()
for n in range(have + 1, count + 1):
    body = b"".join(b"bench article %d line %d\r\n" % (n, k) for k in range(20))
    batch += (b"POST\r\n")
    s.sendall(bytes(batch)); batch.clear()
    if not reply().startswith("340"):
        raise SystemExit("POST refused")
    s.sendall(b"From: Bench <b@test.invalid>\r\nNewsgroups: local.bench\r\nSubject: bench %d\r\n"
              b"Message-ID: <bench-%d@test.invalid>\r\n\r\n" % (n, n) + body + b".\r\n")
    r = reply()
    if not r.startswith("240"):
        raise SystemExit("post failed: " + r)
s.close()
PY
