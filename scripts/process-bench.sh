#!/usr/bin/env bash
# process-bench.sh: the rate of `korvex7 process` as a whole process (start,
# connection, startup checks, the drain, the idle calls that find the log
# empty, exit), on the crash check's mix of 20 machines
# (scripts/mix-database.sh). The mix's time stamps end a few minutes before
# the drain starts, so that its end does not continue the machines' records
# shift by shift from an old day up to today. On SQLite the database's own
# single-row transaction rate (RawInsert/SQLite of machine_state_benchmark:
# a C loop of one-insert transactions on a file in the same temporary folder)
# is measured right before and right after the drain, and the drain is set
# beside the mean of the two. Prints the rows per second, the raw rate, the
# ratio, the process's CPU time and its largest resident set.
#
#   scripts/process-bench.sh [--rows N] [--kind sqlite|postgresql]
#                            [--build-dir DIR] [--raw-time S] [--json FILE]
#                            [--perf FILE]
#
# Defaults: 100000 rows, sqlite, build folder build-release (its
# tools/korvex7 and bench/machine_state_benchmark), 2 s per raw measure.
# postgresql drains on the cluster of VOLTRANE_TEST_PG (its raw rate is
# pgbench's, which scripts/run-bench.sh measures beside it). --json writes
# the rates as Google Benchmark's JSON has them (ProcessDrain/<kind>/rows:N
# with items_per_second and rss_mb, RawInsertBesideProcess/SQLite) for bench/bench_table.
# --perf FILE records the drain with `perf record -g` into FILE and prints
# the report's top entries (the rate of that run is perf's, not the table's).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/mix-database.sh
. scripts/mix-database.sh

rows=100000
kind=sqlite
build="build-release"
raw_time=2
json=""
perf_file=""
usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
while [ $# -gt 0 ]; do
  case "$1" in
    --rows) positive_number "$1" "${2:-}"; rows=$2; shift 2 ;;
    --kind) kind=${2:?--kind needs sqlite or postgresql}; shift 2 ;;
    --build-dir) build=${2:?--build-dir needs a folder}; shift 2 ;;
    --raw-time) raw_time=${2:?--raw-time needs seconds}; shift 2 ;;
    --json) json=${2:?--json needs a file}; shift 2 ;;
    --perf) perf_file=${2:?--perf needs a file}; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "process-bench: unknown argument $1" >&2; usage >&2; exit 2 ;;
  esac
done
case "$kind" in
  sqlite | postgresql) ;;
  *) echo "process-bench: --kind is sqlite or postgresql, not '$kind'" >&2; exit 2 ;;
esac
tool=$build/tools/korvex7
bench=$build/bench/machine_state_benchmark
[ -x "$tool" ] || { echo "process-bench: no $tool (build the korvex7_tool target)" >&2; exit 2; }
if [ "$kind" = sqlite ] && [ ! -x "$bench" ]; then
  echo "process-bench: no $bench (build the machine_state_benchmark target)" >&2
  exit 2
fi
if [ -n "$perf_file" ] && ! command -v perf >/dev/null; then
  echo "process-bench: --perf needs perf" >&2
  exit 2
fi

seed=20260105
work=$(mktemp -d /tmp/process-bench.XXXXXX)
export VOLTRANE_MACHINE_STORE="$work/machine.toml" VOLTRANE_USER_STORE="$work/user.toml"
cleanup() {
  if declare -F drop_databases >/dev/null; then drop_databases; fi
  rm -rf "$work"
}
trap cleanup EXIT
mix_setup "$kind" "process_bench_$$"

# Ten hours of rows that end two minutes from now; building them takes
# about as long again, so the drain starts a few minutes after the last row.
mix_start=$(date '+%Y-%m-%d %H:%M:%S' -d '-602 minutes')
echo "==> building the mix: $rows rows on 20 machines ($kind, from $mix_start)" >&2
build_mix "$rows"
queued=$(log_rows base)

# SQLite's own single-row transaction rate, in a process of its own without
# any server beside it; prints the rate. Each measure (and the drain) starts
# with the dirty pages of the steps before it written out, so that neither
# pays for another's writeback.
raw_rate() {
  sync
  env -u VOLTRANE_TEST_PG -u VOLTRANE_REQUIRE_PG "$bench" --preload_rows=0 --long_rows=0 \
    --benchmark_filter='^RawInsert/SQLite' --benchmark_min_time="$raw_time" \
    --benchmark_out="$work/raw.json" --benchmark_out_format=json >"$work/raw.log" 2>&1 ||
    { cat "$work/raw.log" >&2; exit 1; }
  sed -n 's/.*"items_per_second": \([0-9.e+]*\).*/\1/p' "$work/raw.json" | head -n 1
}

raw_before="" raw_after=""
if [ "$kind" = sqlite ]; then
  echo "==> SQLite's raw single-row transactions, before the drain" >&2
  raw_before=$(raw_rate)
fi

echo "==> korvex7 process on $queued rows" >&2
runner=()
if [ -n "$perf_file" ]; then runner=(perf record -g -o "$perf_file" --); fi
sync
started=$(now_ms)
/usr/bin/time -f '%U %S %M' -o "$work/time.out" ${runner[@]+"${runner[@]}"} \
  "$tool" process --connection "$(connection base)" --dbtype "$dbtype" >"$work/process.out" 2>&1 ||
  { tail -n 20 "$work/process.out" >&2; echo "process-bench: korvex7 process failed" >&2; exit 1; }
elapsed_ms=$(($(now_ms) - started))
left=$(log_rows base)
[ "$left" = 0 ] || { echo "process-bench: $left rows left in the log" >&2; tail -n 5 "$work/process.out" >&2; exit 1; }
read -r user_s system_s rss_kb <"$work/time.out"

if [ "$kind" = sqlite ]; then
  echo "==> SQLite's raw single-row transactions, after the drain" >&2
  raw_after=$(raw_rate)
fi

rate=$(awk -v r="$queued" -v ms="$elapsed_ms" 'BEGIN { printf "%.1f", r * 1000 / ms }')
rss_mb=$(awk -v kb="$rss_kb" 'BEGIN { printf "%.1f", kb / 1024 }')
cpu_us=$(awk -v u="$user_s" -v s="$system_s" -v r="$queued" 'BEGIN { printf "%.1f", (u + s) * 1e6 / r }')
echo "korvex7 process, $kind: $queued rows in $elapsed_ms ms: $rate rows/s;" \
  "CPU $user_s s user, $system_s s system ($cpu_us us a row); largest resident set $rss_mb MB"
echo "    its last line: $(tail -n 1 "$work/process.out")"
raw=""
if [ "$kind" = sqlite ]; then
  raw=$(awk -v a="$raw_before" -v b="$raw_after" 'BEGIN { printf "%.1f", (a + b) / 2 }')
  ratio=$(awk -v a="$rate" -v b="$raw" 'BEGIN { printf "%.1f", 100 * a / b }')
  met=$(awk -v a="$rate" -v b="$raw" 'BEGIN { print (a >= 0.4 * b) ? "met" : "NOT met" }')
  echo "SQLite raw single-row transactions: $raw tx/s (before $raw_before, after $raw_after)"
  echo "ratio: $ratio % of the raw rate; goal 40 %: $met"
fi
if [ -n "$perf_file" ]; then
  perf report -i "$perf_file" --no-children --percent-limit 1.5 --stdio 2>/dev/null |
    grep -E '^ +[0-9.]+%' | head -n 40
fi

if [ -n "$json" ]; then
  {
    echo '{"benchmarks": ['
    printf '{"name": "ProcessDrain/%s/rows:%s", "run_type": "iteration", "items_per_second": %s, "rss_mb": %s}' \
      "$dbtype" "$queued" "$rate" "$rss_mb"
    if [ -n "$raw" ]; then
      printf ',\n{"name": "RawInsertBesideProcess/SQLite", "run_type": "iteration", "items_per_second": %s}' "$raw"
    fi
    echo ']}'
  } >"$json"
fi
