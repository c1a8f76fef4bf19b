#!/usr/bin/env bash
# run-gopher-bench.sh BENCH [MB]: a Gophernicus of its own (tests/peers/start-gophernicus.sh on port 10170)
# serving a binary item of MB MiB (default 100) of random octets, then the benchmark BENCH against it (build
# it with QS_SANITIZE=OFF QS_BUILD_TYPE=Release scripts/build.sh build/bench), and the server stopped again
# by its PID.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
peers=$here/../../tests/peers
bench=$1; mb=${2:-100}
dir=$(mktemp -d /tmp/quill-gopher-bench.XXXXXX)
trap '"$peers/stop-peer.sh" "$dir"; rm -rf "$dir"' EXIT
export QS_PEER_GOPHER_PORT=10170
# The socket library module sits in the lib folder beside the benchmark's bin folder.
export QS_MODULE_PATH=${QS_MODULE_PATH:-$(cd "$(dirname "$bench")/../lib" && pwd)}
"$peers/start-gophernicus.sh" "$dir" >/dev/null
head -c "$((mb << 20))" /dev/urandom > "$dir/gophernicus/root/big.bin"
chmod 644 "$dir/gophernicus/root/big.bin"
"$bench" "$QS_PEER_GOPHER_PORT" /big.bin "$((mb << 20))"
