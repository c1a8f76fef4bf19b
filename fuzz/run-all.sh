#!/usr/bin/env bash
# Long fuzzing, by hand rather than in CI: runs every libFuzzer target of a built tree for a given count
# of executions or a given time, then prints one row per target (executions, exec/s, cov and ft from
# libFuzzer's last status line, corpus units, result). Exits non-zero when any target crashed, leaked,
# timed out, ran out of memory or was stopped; the inputs that did it stay in OUT/<target>/.
#
# fuzz/run-all.sh BUILD_DIR [--runs N | --seconds S] [--jobs J] [--out DIR] [TARGET...]
#   --runs N      executions per target (default 10000000)
#   --seconds S   wall-clock seconds per target instead of a count
#   --jobs J      targets run side by side (default 1)
#   --out DIR     logs, grown corpora and failing inputs (default BUILD_DIR/fuzz-all)
#   TARGET...     only these targets, in this order (default: every *_fuzz in BUILD_DIR/bin)
# The committed seeds in fuzz/corpus/<target> are only read: new inputs go to OUT/<target>/corpus, which a
# later run with the same OUT starts from. TERM or INT stops the targets that run (their counts so far
# are kept and marked stopped), starts no more and prints the table.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  sed -n '7,15p' "$0" | sed 's/^# \{0,1\}//' >&2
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
  QS_MODULE_PATH=$build/lib "${binary[$name]}" "${limit[@]}" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/" "${dirs[@]}" > "$dir/log" 2>&1 &
  local fuzzer=$! rc=0
  # libFuzzer ends on TERM with its final statistics; wait again after the signal for its real status.
  trap 'kill -TERM "$fuzzer" 2>/dev/null || true' TERM INT
  wait "$fuzzer" || rc=$?
  while kill -0 "$fuzzer" 2>/dev/null; do
    rc=0
    wait "$fuzzer" || rc=$?
  done
  echo "$rc" > "$dir/status"
}

# A row from a finished target's log: the executions and rate from the final statistics, cov, ft and
# the corpus from the last status line, and what went wrong if anything did. Status 0 when it passed,
# 1 when it failed, 2 when it was stopped early.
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
  elif grep -q -a 'libFuzzer: run interrupted' "$dir/log"; then result=stopped
  elif [ "$status" = 0 ]; then result=ok
  else result="exit $status"
  fi
  printf '%-32s %12s %8s %6s %7s %12s  %s\n' "$name" "${execs:--}" "${rate:--}" "${cov:--}" "${ft:--}" \
    "${corp:--}" "$result"
  case $result in
    ok) return 0 ;;
    stopped) return 2 ;;
    *) return 1 ;;
  esac
}

header() {
  printf '%-32s %12s %8s %6s %7s %12s  %s\n' target executions exec/s cov ft corpus result
}

# At most J targets at once; each row appears as its target ends, the whole table again at the end.
stop=0
trap 'stop=1; kill -TERM $(jobs -pr) 2>/dev/null || true' TERM INT
declare -A launched
header
running=0
for name in "${targets[@]}"; do
  while [ "$stop" = 0 ] && [ "$running" -ge "$jobs" ]; do
    wait -n || true
    running=$(jobs -pr | wc -l)
  done
  [ "$stop" = 0 ] || break
  (run_one "$name"; row "$name" || true) &
  launched[$name]=1
  running=$((running + 1))
done
while [ -n "$(jobs -pr)" ]; do
  wait || true
done

echo
header
passed=0 failed=0 stopped=0
for name in "${targets[@]}"; do
  if [ -z "${launched[$name]:-}" ]; then
    printf '%-32s %12s %8s %6s %7s %12s  %s\n' "$name" - - - - - "not run"
    stopped=$((stopped + 1))
    continue
  fi
  rc=0
  row "$name" || rc=$?
  case $rc in
    0) passed=$((passed + 1)) ;;
    2) stopped=$((stopped + 1)) ;;
    *) failed=$((failed + 1)) ;;
  esac
done
echo "$passed passed, $failed failed, $stopped stopped"
[ "$failed" -eq 0 ] && [ "$stopped" -eq 0 ]
