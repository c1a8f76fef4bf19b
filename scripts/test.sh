#!/usr/bin/env bash
# The whole test run on a fresh Debian 12 machine: install what is missing, build two trees (ASan with
# UBSan, and ThreadSanitizer), start the local servers, run every test in both trees, then build, install
# and try the Debian package (scripts/test-package.sh), stop the servers.
# Every server a test may wait for has been started, so a test that skips fails the run: a server that
# did not come up must not pass for a green run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" "$top/build/test"
QS_SANITIZE=OFF QS_TSAN=ON "$top/scripts/build.sh" "$top/build/tsan"

peers=$(mktemp -d /tmp/quill-peers.XXXXXX)
trap '"$top/tests/peers/stop-peer.sh" "$peers"; rm -rf "$peers"' EXIT
# shellcheck source=/dev/null
. "$top/tests/peers/start-all.sh" "$peers"

# run_tests DIR: every test of one tree; fails when one fails or skips.
run_tests() {
  local log
  log=$(mktemp)
  (cd "$1" && ctest --output-on-failure -j2 --timeout 600) | tee "$log"
  if grep -q '(Skipped)$' "$log"; then
    echo "test.sh: these tests skipped although every local server was started:" >&2
    grep '(Skipped)$' "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A race report makes the test program exit with 66, so the test fails.
export TSAN_OPTIONS=second_deadlock_stack=1
run_tests "$top/build/tsan"
run_tests "$top/build/test"
"$top/scripts/test-package.sh" "$top/build/package"
