#!/bin/sh
# Records the bootstrap runs the game server serves from its bot account in rooms where no player has a run
# yet: one run per room of the shipped server settings, driven by our own client's autopilot, headless,
# on a fresh profile each (the report makes the game quit after the race). Run it again whenever the run format, the race rules or the rooms change, and
# check the files in. Usage: scripts/record_bootstrap_runs.sh [BUILD_DIR]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
game=$build/bin/kestrune
out=$root/assets/bootstrap_runs
[ -x "$game" ] || { echo "record_bootstrap_runs: build the game first ($game is missing)" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rooms=$(python3 -c '
import json, sys
for r in json.load(open(sys.argv[1]))["gameTypes"]:
    if r["TargetDistance"] > 0:
        print(r["RoomID"], r["Level"], r["TargetDistance"])
' "$root/assets/server_settings.json")
echo "$rooms" | while read -r room level km; do
    file=$out/room_${room}.json
    # A player racing a run that hits traffic meets traffic changed by the hit, and that player's own run
    # is then never served to anyone: a bootstrap run must stay clear of every car. Seeds are tried in a
    # fixed order (1000 + room, then 100 further each time), so an unchanged game records the same files.
    attempt=0
    while :; do
        seed=$((1000 + room + 100 * attempt))
        rm -rf "$work/home_$room"
        KESTRUNE_HOME=$work/home_$room "$game" --headless --autopilot --mode MULTIPLAYER --level "$level" \
            --target-km "$km" --seed "$seed" --record-run "$work/run.json" --report json >"$work/log_$room" 2>&1 ||
            { echo "record_bootstrap_runs: room $room failed, see its log:" >&2; tail -5 "$work/log_$room" >&2; exit 1; }
        python3 -c '
import base64, json, sys
events = base64.b64decode(json.load(open(sys.argv[1])).get("ingame_data", ""))
sys.exit(1 if any(events[i] == 1 for i in range(0, len(events), 11)) else 0)
' "$work/run.json" && break
        attempt=$((attempt + 1))
        [ "$attempt" -lt 40 ] || { echo "record_bootstrap_runs: room $room: no clean run in 40 seeds" >&2; exit 1; }
    done
    mv "$work/run.json" "$file"
    echo "room $room ($level, $km km, seed $seed): $file"
done
