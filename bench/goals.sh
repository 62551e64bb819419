#!/usr/bin/env bash
# The speed and footprint goals, each measured side by side with its baseline in this one run and printed as
# min / median / max over repeated rounds with PASS or MISS:
#   headless     the headless autopilot command line, end to end, in game seconds per wall second (goal
#                >= 2000), and against the same race run engine-only in race_bench (goal >= 0.8x)
#   allocations  heap allocations per steady race frame (goal 0)
#   render       a rendered race frame per level against an empty frame (goal <= 3x), from render_bench
#   start        exec to the first presented boot frame against a bare SDL window's (goal <= 1.5x)
#   memory       peak memory of a rendered 60 s race under Xvfb (goal <= 120 MiB) and of off-screen
#                1,200-frame races through EGL, with a screenshot, and through SDL's off-screen driver
#                (goal <= 150 MiB each)
#   prefs        slowest and p99.9 of 100,000 changing preference writes (goal p99.9 < 1 ms, slowest < 5 ms)
# Usage: bench/goals.sh [build dir]   (GOAL_ROUNDS=N, default 5; GOAL_ONLY="headless start" runs a subset)
set -uo pipefail

build_dir="${1:-build}"
bin="$build_dir/bin"
rounds="${GOAL_ROUNDS:-5}"
only="${GOAL_ONLY:-headless allocations render start memory prefs}"
game="$bin/kestrune"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
misses=0

wants() { [[ " $only " == *" $1 "* ]]; }

# stats "label" unit goal-op goal-value values... : prints min/median/max and PASS/MISS on the median.
stats() {
  local label="$1" unit="$2" op="$3" goal="$4"
  shift 4
  python3 - "$label" "$unit" "$op" "$goal" "$@" <<'PY'
import statistics, sys
label, unit, op, goal = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
values = [float(v) for v in sys.argv[5:]]
if not values:
    print(f"  {label:<58} no figures (the measurement failed)  MISS")
    sys.exit(1)
med = statistics.median(values)
ok = {">=": med >= goal, "<=": med <= goal, "<": med < goal, "==": med == goal}[op]
print(f"  {label:<58} min {min(values):10.3f}  median {med:10.3f}  max {max(values):10.3f} {unit}"
      f"  (n={len(values)}, goal {op} {goal:g})  {'PASS' if ok else 'MISS'}")
sys.exit(0 if ok else 1)
PY
  [ $? -eq 0 ] || misses=$((misses + 1))
}

counter() {  # counter NAME < benchmark output: the value of NAME=... on the first row that has it
  grep -o "$1=[0-9.e+k-]*" | head -1 | sed "s/^$1=//" | python3 -c '
import sys
v = sys.stdin.read().strip()
if not v: sys.exit(0)
m = 1000.0 if v.endswith("k") else 1.0
print(float(v.rstrip("k")) * m)'
}

echo "== goals ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"

if wants headless; then
  echo "headless race: kestrune --headless --autopilot --level city --mode FREE_RIDE --free-speed 0.5 --free-density 1 --seed 9 --dt 0.0166667 --seconds 600 --report json"
  line=() engine=() share=()
  for ((i = 0; i < rounds; ++i)); do
    # The command line and the engine-only case back to back, so both see the same load.
    start=$(date +%s.%N)
    KESTRUNE_HOME="$tmp/home-h$i" "$game" --headless --autopilot --level city --mode FREE_RIDE --free-speed 0.5 \
      --free-density 1 --seed 9 --dt 0.0166667 --seconds 600 --report json >"$tmp/report.json" 2>/dev/null
    end=$(date +%s.%N)
    game_s=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["gameTimeSeconds"])' "$tmp/report.json" 2>/dev/null)
    e=$("$bin/race_bench" --benchmark_filter=CommandLineRaceEngineOnly 2>/dev/null | counter game_s_per_wall_s)
    if [ -n "$game_s" ] && [ -n "$e" ]; then
      l=$(python3 -c "print($game_s / ($end - $start))")
      line+=("$l") engine+=("$e") share+=("$(python3 -c "print($l / $e)")")
    fi
  done
  stats "command line, game s per wall s" "" ">=" 2000 "${line[@]}"
  stats "engine-only case, game s per wall s (reference)" "" ">=" 0 "${engine[@]}"
  stats "command line / engine-only" "x" ">=" 0.8 "${share[@]}"
fi

if wants allocations; then
  echo "heap allocations of steady race frames (race_bench BM_RaceFrameAllocations)"
  a=$("$bin/race_bench" --benchmark_filter=RaceFrameAllocations 2>/dev/null | counter allocs_per_frame)
  stats "allocations per frame after the first second" "" "==" 0 $a
fi

if wants render; then
  echo "rendered race frame at 1280x720 against an empty frame (render_bench, full traffic)"
  render_rounds="${GOAL_RENDER_ROUNDS:-3}"
  for ((i = 0; i < render_rounds; ++i)); do
    "$bin/render_bench" --benchmark_filter='Empty|Placeholder|Level' 2>/dev/null >"$tmp/render$i.txt"
  done
  levels=$(grep -ho '^  level [a-z]*' "$tmp"/render*.txt | awk '{print $2}' | sort -u)
  for level in $levels; do
    values=$(grep -h "^  level $level " "$tmp"/render*.txt | awk '{print $(NF-2)}')
    stats "level $level / empty" "x" "<=" 3 $values
  done
  values=$(grep -h "^  scene / empty" "$tmp"/render*.txt | awk 'NR % 2 == 0 {print $4}')
  stats "placeholder scene / empty (interleaved median)" "x" "<=" 3 $values
fi

if wants start; then
  echo "start: exec to the first presented boot frame (and exit) against a bare SDL window's (Xvfb)"
  xvfb-run -a bash -c '
    for ((i = 0; i < '"$rounds"'; ++i)); do
      s=$(date +%s.%N); "'"$bin"'/bare_window_probe" >/dev/null 2>&1; m=$(date +%s.%N)
      KESTRUNE_HOME="'"$tmp"'/home-s$i" "'"$game"'" --frames 1 --mute >/dev/null 2>&1; e=$(date +%s.%N)
      python3 -c "print(($e - $m) / ($m - $s))"
    done' >"$tmp/start.txt" 2>/dev/null
  stats "game / bare window" "x" "<=" 1.5 $(cat "$tmp/start.txt")
fi

if wants memory; then
  echo "peak memory (llvmpipe with its default thread count: LP_NUM_THREADS=${LP_NUM_THREADS:-unset}, $(nproc) cores)"
  peak() {  # peak "label" goal-MiB [xvfb] command...: one run's peak resident memory of the game itself
    local label="$1" goal="$2" wrap=()
    shift 2
    if [ "$1" = xvfb ]; then
      wrap=(xvfb-run -a)
      shift
    fi
    rm -f "$tmp/rss"
    if "${wrap[@]}" /usr/bin/time -f "%M" -o "$tmp/rss" "$@" >/dev/null 2>&1 && [ -s "$tmp/rss" ]; then
      stats "$label" "MiB" "<=" "$goal" "$(python3 -c "print($(tail -1 "$tmp/rss") / 1024)")"
    else
      stats "$label" "MiB" "<=" "$goal"
    fi
  }
  race=(--level city --autopilot --mute)
  peak "rendered 60 s race (Xvfb window, 3600 frames)" 120 \
    xvfb env KESTRUNE_HOME="$tmp/home-m1" "$game" "${race[@]}" --frames 3600
  peak "off-screen 1200 frames, EGL surfaceless" 150 \
    env -u DISPLAY EGL_PLATFORM=surfaceless KESTRUNE_HOME="$tmp/home-m2" "$game" "${race[@]}" --frames 1200
  peak "off-screen 1200 frames, EGL surfaceless, --screenshot" 150 \
    env -u DISPLAY EGL_PLATFORM=surfaceless KESTRUNE_HOME="$tmp/home-m3" "$game" "${race[@]}" --frames 1200 \
    --screenshot "$tmp/shot.png"
  peak "off-screen 1200 frames, SDL off-screen driver" 150 \
    env -u DISPLAY SDL_VIDEODRIVER=offscreen KESTRUNE_HOME="$tmp/home-m4" "$game" "${race[@]}" --frames 1200
  peak "headless 1200 frames (reference)" 150 \
    env KESTRUNE_HOME="$tmp/home-m5" "$game" --headless "${race[@]}" --frames 1200
fi

if wants prefs; then
  echo "preference writes: 100,000 changing writes per run (prefs_bench BM_ChangingIntWrite)"
  prefs_runs="${GOAL_PREFS_RUNS:-8}"
  p999=() slowest=()
  for ((i = 0; i < prefs_runs; ++i)); do
    out=$("$bin/prefs_bench" --benchmark_filter=ChangingIntWrite 2>/dev/null)
    p999+=("$(echo "$out" | counter p99.9_us | python3 -c 'import sys; print(float(sys.stdin.read()) / 1000)')")
    slowest+=("$(echo "$out" | counter max_us | python3 -c 'import sys; print(float(sys.stdin.read()) / 1000)')")
  done
  stats "p99.9 write" "ms" "<" 1 "${p999[@]}"
  # Every run must stay under 5 ms: the worst run is the figure.
  worst=$(printf '%s\n' "${slowest[@]}" | sort -g | tail -1)
  stats "slowest write, worst run of $prefs_runs" "ms" "<" 5 $worst
fi

echo "goals missed: $misses"
exit 0
