#!/usr/bin/env bash
# start-inn.sh DIR: INN on 127.0.0.1 with its whole instance in DIR/inn (through INNCONF): innd on
# QS_PEER_NNTP_PORT, handing readers to nnrpd (STARTTLS, AUTHINFO), and a second nnrpd speaking NNTPS on
# QS_PEER_NNTPS_PORT. 127.0.0.1 reads and posts without a login; QS_PEER_NNTP_USER logs in through
# ckpasswd. The groups local.test, local.general and local.binaries are seeded by inn-seed.py. PIDs in
# DIR/inn.pid (innd) and DIR/inn-nntps.pid.
# start-inn.sh DIR transit: the same set-up as INN is usually installed, in DIR/inn-transit on
# QS_PEER_NNTP_TRANSIT_PORT (start-inn-transit.sh): 127.0.0.1 is also a feed peer in incoming.conf, so
# innd answers it in transit mode and hands it to nnrpd only after MODE READER; no NNTPS reader.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/ports.sh"
variant=${2:-}
dir=$(cd "$1" && pwd); state=$dir/inn${variant:+-$variant}
port=$QS_PEER_NNTP_PORT
[ "$variant" = transit ] && port=$QS_PEER_NNTP_TRANSIT_PORT
bin=/usr/lib/news/bin
export INNCONF=$state/etc/inn.conf
fresh=0
as_news() { setpriv --reuid=news --regid=news --init-groups env INNCONF="$INNCONF" "$@"; }
# For the servers started in the background: exec, so $! is the server's own PID, which stop-peer.sh ends.
as_news_exec() { exec setpriv --reuid=news --regid=news --init-groups env INNCONF="$INNCONF" "$@"; }
if [ ! -f "$state/seeded" ]; then
  rm -rf "$state"
  fresh=1
  mkdir -p "$state"/{etc,db,run,log,tmp,http,spool/{articles,overview,incoming/bad,outgoing,archive}}
  chmod 755 "$dir"  # the servers run as news, and DIR may come from mktemp (mode 700)
  cp -a /etc/news/. "$state/etc/"
  "$here/../secure/make-certs.sh" "$state/certs"
  cat > "$INNCONF" <<CONF
mta: "/bin/true %s"
organization: "Quillstream Tests"
ovmethod: tradindexed
hismethod: hisv6
pathhost: news.test.invalid
domain: test.invalid
fromhost: test.invalid
server: 127.0.0.1
bindaddress: 127.0.0.1
port: $port
nnrpdpostport: $port
pathnews: /usr/lib/news
pathbin: $bin
pathetc: $state/etc
pathdb: $state/db
pathrun: $state/run
pathlog: $state/log
pathtmp: $state/tmp
pathhttp: $state/http
pathspool: $state/spool
patharticles: $state/spool/articles
pathoverview: $state/spool/overview
pathincoming: $state/spool/incoming
pathoutgoing: $state/spool/outgoing
patharchive: $state/spool/archive
pathfilter: /etc/news/filter
pgpverify: false
doinnwatch: false
maxartsize: 0
localmaxartsize: 0
enableoverview: true
wireformat: true
clienttimeout: 600
nnrpdloadlimit: 0
tlscafile: $state/certs/ca.pem
tlscertfile: $state/certs/good.pem
tlskeyfile: $state/certs/good.key
CONF
  # No feeding peers: innd hands every connection, 127.0.0.1's too, to nnrpd. In transit mode
  # 127.0.0.1 is a peer, and a reader must ask for MODE READER first.
  printf 'streaming: true\n' > "$state/etc/incoming.conf"
  [ "$variant" = transit ] && printf 'peer loopback {\n    hostname: "127.0.0.1"\n}\n' >> "$state/etc/incoming.conf"
  cat > "$state/etc/storage.conf" <<CONF
method tradspool {
    newsgroups: *
    class: 0
}
CONF
  openssl passwd -6 "$QS_PEER_NNTP_PASSWORD" | sed "s/^/$QS_PEER_NNTP_USER:/" > "$state/etc/passwd.test"
  cat > "$state/etc/readers.conf" <<CONF
auth "local" {
    hosts: "127.0.0.1"
    default: "<local>"
}
auth "login" {
    auth: "ckpasswd -f $state/etc/passwd.test"
}
access "local" {
    users: "<local>"
    newsgroups: "*"
    access: RPA
}
access "login" {
    users: "$QS_PEER_NNTP_USER"
    newsgroups: "*"
    access: RPA
}
CONF
  cat > "$state/db/active" <<ACTIVE
control 0000000000 0000000001 n
control.cancel 0000000000 0000000001 n
junk 0000000000 0000000001 n
local.test 0000000000 0000000001 y
local.general 0000000000 0000000001 y
local.binaries 0000000000 0000000001 y
ACTIVE
  cat > "$state/db/newsgroups" <<GROUPS
local.test	Articles the tests post and read back.
local.general	A group of ordinary articles.
local.binaries	Large articles.
GROUPS
  : > "$state/db/active.times"
  : > "$state/db/history"
  chmod 640 "$state/certs/good.key"
  chown -R news:news "$state"
  (cd "$state/db" && as_news $bin/makedbz -i -o -s 10000)
fi
as_news_exec $bin/innd -f >"$state/log/innd.stdout" 2>&1 &
echo $! > "$dir/inn${variant:+-$variant}.pid"
"$here/wait-port.sh" "$port" tcp
if [ -z "$variant" ]; then
  as_news_exec $bin/nnrpd -D -f -S -b 127.0.0.1 -p "$QS_PEER_NNTPS_PORT" \
    >"$state/log/nnrpd-nntps.stdout" 2>&1 &
  echo $! > "$dir/inn-nntps.pid"
  "$here/wait-port.sh" "$QS_PEER_NNTPS_PORT" tcp
fi
if [ "$fresh" -eq 1 ]; then
  python3 "$here/inn-seed.py" 127.0.0.1 "$port"
  touch "$state/seeded"
fi
if [ -z "$variant" ]; then
  echo "inn ready (nntp $port with STARTTLS, nntps $QS_PEER_NNTPS_PORT)"
else
  echo "inn in transit mode ready (nntp $port: MODE READER, then STARTTLS)"
fi
