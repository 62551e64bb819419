#!/usr/bin/env bash
# Runs every fuzz target for a bounded time on a working copy of its kept corpus, so the repository's
# corpus stays small. An input that crashes a target is left in <build>/artifacts: keep it as a regression
# case in the normal tests.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/artifacts"
status=0
for target in recorded_run_decode recorded_run_replay recorded_run_file; do
  work="$build/corpus/$target"
  mkdir -p "$work"
  cp -n "$here/corpus/$target"/* "$work"/ 2>/dev/null || true
  echo "fuzz: $target for ${seconds}s"
  if ! "$build/bin/${target}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/${target}-" "$work"; then
    echo "fuzz: $target found a crash; see $build/artifacts" >&2
    status=1
  fi
done
exit $status
