#!/usr/bin/env bash
# Configures and builds one tree: scripts/build.sh [DIR] (default build/test, sanitizers on).
# QS_SANITIZE=OFF and QS_BUILD_TYPE=Release give the optimised tree the benchmarks use; QS_SANITIZE=OFF
# QS_TSAN=ON the tree that looks for data races.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build/test}
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE="${QS_BUILD_TYPE:-Debug}" -DQS_SANITIZE="${QS_SANITIZE:-ON}" \
  -DQS_TSAN="${QS_TSAN:-OFF}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
# Editors and tools find the compile commands of the default tree at the top of the source tree.
if [ "$dir" = "$top/build/test" ]; then
  ln -sfn build/test/compile_commands.json "$top/compile_commands.json"
fi
