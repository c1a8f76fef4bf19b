#!/usr/bin/env bash
# Long fuzzing, by hand rather than in CI: runs every libFuzzer target of a built tree for a given count
# of executions or a given time, then prints one row per target (executions, exec/s, cov and ft from
# libFuzzer's last status line, corpus units, result). Exits non-zero when any target crashed, leaked,
# timed out or ran out of memory; the inputs that did it stay in OUT/<target>/.
#
# fuzz/run-all.sh BUILD_DIR [--runs N | --seconds S] [--jobs J] [--out DIR] [TARGET...]
#   --runs N      executions per target (default 10000000)
#   --seconds S   wall-clock seconds per target instead of a count
#   --jobs J      targets run side by side (default 1)
#   --out DIR     logs, grown corpora and failing inputs (default BUILD_DIR/fuzz-all)
#   TARGET...     only these targets, in this order (default: every *_fuzz in BUILD_DIR/bin)
# The committed seeds in fuzz/corpus/<target> are only read: new inputs go to OUT/<target>/corpus, which a
# later run with the same OUT starts from.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  sed -n '7,14p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

[ $# -ge 1 ] || usage
build=$(realpath "$1")
shift
limit=(-runs=10000000)
jobs=1
out=$build/fuzz-all
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --runs) [ $# -ge 2 ] || usage; limit=(-runs="$2"); shift 2 ;;
    --seconds) [ $# -ge 2 ] || usage; limit=(-max_total_time="$2"); shift 2 ;;
    --jobs) [ $# -ge 2 ] || usage; jobs=$2; shift 2 ;;
    --out) [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
    -*) usage ;;
    *) targets+=("$1"); shift ;;
  esac
done
[[ $jobs =~ ^[1-9][0-9]*$ ]] || usage
mkdir -p "$out"
out=$(realpath "$out")

declare -A binary
while IFS= read -r path; do
  binary[$(basename "$path")]=$path
done < <(find "$build/bin" -maxdepth 1 -type f -name '*_fuzz' -perm -u+x 2>/dev/null)
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(printf '%s\n' "${!binary[@]}" | sort)
fi
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/bin" >&2; exit 2; }

# One target: its log, its own corpus folder first (libFuzzer writes only there), the seeds after it.
run_one() {
  local name=$1 dir=$out/$1
  local seeds=$top/fuzz/corpus/$1
  mkdir -p "$dir/corpus"
  rm -f "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* "$dir/status"
  if [ -z "${binary[$name]:-}" ]; then
    echo missing > "$dir/status"
    return
  fi
  local dirs=("$dir/corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  local rc=0
  QS_MODULE_PATH=$build/lib "${binary[$name]}" "${limit[@]}" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/" "${dirs[@]}" > "$dir/log" 2>&1 || rc=$?
  echo "$rc" > "$dir/status"
}

# A row from a finished target's log: the executions and rate from the final statistics, cov, ft and
# the corpus from the last status line, and what went wrong if anything did.
row() {
  local name=$1 dir=$out/$1
  local status
  status=$(cat "$dir/status" 2>/dev/null || echo missing)
  if [ "$status" = missing ]; then
    printf '%-32s %12s %8s %6s %7s %12s  %s\n' "$name" - - - - - missing
    return 1
  fi
  local execs rate last cov ft corp result
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log" | tail -1)
  last=$(grep -a -E '^#[0-9]+.* cov: ' "$dir/log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<< "$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<< "$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\/[0-9]*[a-zA-Z]*\).*/\1/p' <<< "$last")
  if compgen -G "$dir/crash-*" > /dev/null; then result=crash
  elif compgen -G "$dir/leak-*" > /dev/null; then result=leak
  elif compgen -G "$dir/timeout-*" > /dev/null; then result=timeout
  elif compgen -G "$dir/oom-*" > /dev/null; then result=oom
  elif [ "$status" = 0 ]; then result=ok
  else result="exit $status"
  fi
  printf '%-32s %12s %8s %6s %7s %12s  %s\n' "$name" "${execs:--}" "${rate:--}" "${cov:--}" "${ft:--}" \
    "${corp:--}" "$result"
  [ "$result" = ok ]
}

header() {
  printf '%-32s %12s %8s %6s %7s %12s  %s\n' target executions exec/s cov ft corpus result
}

# At most J targets at once; each row appears as its target ends, the whole table again at the end.
header
running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  (run_one "$name"; row "$name" || true) &
  running=$((running + 1))
done
wait

echo
header
failed=0
for name in "${targets[@]}"; do
  row "$name" || failed=$((failed + 1))
done
echo "$((${#targets[@]} - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
