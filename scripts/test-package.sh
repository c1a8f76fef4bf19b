#!/usr/bin/env bash
# The package stage: what a user of the released suite gets. Builds an optimised tree with GCC, makes
# the Debian package, installs it (as root, or through sudo), then works only with what it installed:
# the example program built through the CMake package and through pkg-config and run against the local
# time server, the pytest tests against the installed Python package, and `quill do` of the installed
# DnsClient against the local NSD. The package is removed again at the end.
#
# scripts/test-package.sh [DIR] (default build/package). The local test servers must run and their
# ports be exported (scripts/test.sh does both; alone: . tests/peers/ports.sh first).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$(realpath -m "${1:-$top/build/package}")
# shellcheck source=/dev/null
. "$top/tests/peers/ports.sh"

as_root=()
if [ "$(id -u)" != 0 ]; then
  as_root=(sudo)
fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths relative to the tree, so another clone's objects serve this one.
  export CCACHE_BASEDIR=$top
fi

# Only what the package holds: no tests, fuzz targets or benchmarks.
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX=/usr -DQS_SANITIZE=OFF -DQS_TSAN=OFF -DQS_TESTS=OFF -DQS_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
rm -f "$dir"/quillstream_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(echo "$dir"/quillstream_*.deb)

work=$(mktemp -d /tmp/quill-package.XXXXXX)
cleanup() {
  "${as_root[@]}" apt-get remove -y -qq quillstream >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
echo "test-package: installed $(dpkg-query -W -f '${Package} ${Version}' quillstream)"

# Nothing of the source or build trees may stand in for the installed files.
cd "$work"
unset QS_MODULE_PATH PYTHONPATH LD_LIBRARY_PATH

# The installation registered the controls (for root, who ran it): quill need not do it first.
if [ "$(id -u)" = 0 ]; then
  grep -q "$(realpath "$(pkg-config --variable=libdir quillstream)")/libdnsclient6.so" \
    "${QS_REGISTRY:-$HOME/.config/quillstream/registry}"
fi
quill "do" Quillstream.DnsClient.6 RemotePort="$QS_PEER_DNS_PORT" 'NameServer(0)=127.0.0.1' HostName=example.test \
  MailExchanges 'MailExchange(0)' | tee dns.out
grep -q '^MailExchange(0) = ' dns.out

# The manual page is where man looks, compressed, and is quill's own.
zcat /usr/share/man/man1/quill.1.gz | grep -q '^\.TH QUILL 1'

# The examples, built both ways against the installed tree.
cmake -S "$top/examples" -B "$work/example" -G Ninja >/dev/null
cmake --build "$work/example"
make -s -f "$top/examples/Makefile"
for built in "$work/example" "$work"; do
  "$built/time_check" 127.0.0.1 "$QS_PEER_TIME_PORT"
  status=0
  QUILL_PASSWORD=$QS_PEER_SSH_PASSWORD "$built/ssh_run" 127.0.0.1 "$QS_PEER_SSH_PORT" "$QS_PEER_SSH_USER" \
    'echo ssh-example; exit 3' >ssh.out || status=$?
  [ "$status" = 3 ] && grep -q '^ssh-example' ssh.out ||
    { echo "test-package: ssh_run gave status $status: $(cat ssh.out)" >&2; exit 1; }
done
echo "test-package: the SSH example ran its command both ways"

# The installed headers stand alone: each compiles by itself against the installed include folder.
include=$(pkg-config --variable=includedir quillstream)
(cd "$include" && find . -name '*.h' | sed 's|^\./||' | sort) >headers
# shellcheck disable=SC2016
xargs -P "$(nproc)" -I{} sh -c 'echo "#include \"$1\"" | g++ -std=c++20 -fsyntax-only -I"$2" -x c++ - ||
  { echo "test-package: $1 does not compile alone" >&2; exit 255; }' sh {} "$include" <headers
echo "test-package: $(wc -l <headers) installed headers compile alone"

# The Python tests with the interpreter's own package, in a registry of their own.
/usr/bin/python3 -c 'import quillstream, sys; sys.exit(not quillstream.__file__.startswith("/usr/lib/python3/"))'
QS_REGISTRY=$work/registry LC_ALL=C PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m pytest -q -p no:cacheprovider -rs "$top/tests/python"
