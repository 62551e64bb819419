#!/bin/sh
# How well the autopilot drives: ten seeded three-minute endless races, headless, and the medians of near
# passes per minute and of the distance driven before the first crash.
#   tests/e2e/autopilot_figures.sh path/to/kestrune [extra flags...]
set -eu
game=${1:?usage: autopilot_figures.sh path/to/kestrune [flags...]}
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for seed in 1 2 3 4 5 6 7 8 9 10; do
    KESTRUNE_HOME="$tmp/home$seed" "$game" --headless --autopilot --seed "$seed" --seconds 180 --report json \
        --mode ENDLESS "$@" 2>/dev/null | tail -n 1 >>"$tmp/reports"
done
python3 - "$tmp/reports" <<'PY'
import json, statistics, sys
rows = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
per_minute = [r["finalNearPassCount"] * 60 / max(r["gameTimeSeconds"], 1e-9) for r in rows]
first_crash = [r["firstCrashDistance"] for r in rows]
for r, npm in zip(rows, per_minute):
    print(f'seed {r["seed"]:>3}: {r["gameTimeSeconds"]:6.1f} s  {r["finalDistance"]:5.2f} km  '
          f'{r["finalNearPassCount"]:4d} near passes ({npm:5.1f}/min)  crashes {r["crashes"]}  '
          f'first crash at {r["firstCrashDistance"]:5.2f} km')
print(f"median near passes per minute: {statistics.median(per_minute):.1f} (goal >= 10)")
print(f"median km before the first crash: {statistics.median(first_crash):.2f} (goal >= 2)")
PY
