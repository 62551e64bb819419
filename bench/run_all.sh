#!/usr/bin/env bash
# Runs every benchmark program in <build dir>/bin (names ending in _bench), shows its own output, and for
# each Google Benchmark row also prints the time as a share of the 16.7 ms a 60 Hz frame may take; then
# bench/goals.sh prints every speed and footprint goal as a ratio with PASS or MISS.
# Usage: bench/run_all.sh [build dir]   (default: build)
set -euo pipefail

build_dir="${1:-build}"
bin_dir="$build_dir/bin"
budget_ms=16.7

if [ ! -d "$bin_dir" ]; then
  echo "bench: no $bin_dir; build first (make build)" >&2
  exit 1
fi

shopt -s nullglob
programs=("$bin_dir"/*_bench)
if [ ${#programs[@]} -eq 0 ]; then
  echo "bench: no *_bench programs in $bin_dir" >&2
  exit 1
fi

status=0
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
for prog in "${programs[@]}"; do
  [ -x "$prog" ] || continue
  name="$(basename "$prog")"
  echo "== $name"
  if ! "$prog" 2>&1 | tee "$out"; then
    echo "bench: $name failed" >&2
    status=1
    continue
  fi
  # Google Benchmark console rows: name, time, unit, cpu time, unit, iterations[, counters].
  awk -v budget="$budget_ms" -v prog="$name" '
    function ms(v, unit) {
      if (unit == "ns") return v / 1e6
      if (unit == "us") return v / 1e3
      if (unit == "ms") return v
      if (unit == "s") return v * 1e3
      return -1
    }
    NF >= 6 && $2 ~ /^[0-9.]+$/ && $3 ~ /^(ns|us|ms|s)$/ && $6 ~ /^[0-9]+$/ {
      t = ms($2, $3)
      if (t >= 0) printf "%s %s: %.4g ms per iteration = %.3g x the %s ms budget of a 60 Hz frame\n", prog, $1, t, t / budget, budget
    }' "$out"
done

# The speed and footprint goals, each against its baseline measured side by side, with PASS or MISS.
bash "$(dirname "$0")/goals.sh" "$build_dir" || status=1
exit $status
