#!/usr/bin/env bash
# Fails when the race's rules (src/race, src/vehicles, src/road) include anything from the menus or the sound:
# the rules raise events and ask through requests, and the menus and the sound listen and answer.
# With a folder given, checks that tree instead (the check's own test gives it one with a fault).
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"
found=$(grep -rnE '#include[[:space:]]+"(menus|sound)/' src/race src/vehicles src/road 2>/dev/null || true)
if [ -n "$found" ]; then
  echo "check_layers: the race's rules include the menus or the sound:" >&2
  echo "$found" >&2
  exit 1
fi
echo "check_layers: the race, vehicles and road include nothing from the menus or the sound"
