#!/usr/bin/env bash
# Three kestrune-server processes on one PostgreSQL behind haproxy on this machine, with game-like load
# (syncs, find games, saves) running through haproxy; one process is killed with SIGKILL part-way. Passes
# when no acknowledged write is missing from the database and the other two go on answering.
# Not part of make test: it takes some 20 s and installs haproxy when missing.
#
# Usage: scripts/multi_process_check.sh [build dir]   (default: build; needs `make build` first)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
server="$build/bin/kestrune-server"
load="$build/bin/failover_load"
for program in "$server" "$load"; do
  [ -x "$program" ] || { echo "multi_process_check: no $program; run make build first" >&2; exit 1; }
done
if ! command -v haproxy >/dev/null 2>&1; then
  [ "$(id -u)" -eq 0 ] || { echo "multi_process_check: haproxy is missing (apt-get install haproxy)" >&2; exit 1; }
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends haproxy >/dev/null
fi

work="$(mktemp -d /tmp/kestrune-multi.XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  bash "$root/scripts/test_postgres.sh" stop "$work/pg" >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

KESTRUNE_REQUIRE_POSTGRES=1 bash "$root/scripts/test_postgres.sh" start "$work/pg"
db="$(cat "$work/pg/url")"
od -An -N32 -tx1 /dev/urandom | tr -d ' \n' >"$work/server.key"
chmod 600 "$work/server.key"
"$server" --check-db --db "$db"

ports=()
for i in 1 2 3; do
  "$server" --listen 127.0.0.1:0 --db "$db" --server-key-file "$work/server.key" \
    --trusted-proxy 127.0.0.1 --max-requests 0 --max-accounts-per-hour 0 --no-access-log >"$work/server$i.log" 2>&1 &
  pids+=($!)
done
for i in 1 2 3; do
  for _ in $(seq 100); do
    port="$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' "$work/server$i.log")"
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { cat "$work/server$i.log" >&2; exit 1; }
  ports+=("$port")
done

lb_port=$((20000 + $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % 40000))
cat >"$work/haproxy.cfg" <<EOF
global
    maxconn 4096
defaults
    mode http
    timeout connect 2s
    timeout client 30s
    timeout server 30s
    option http-keep-alive
    option forwardfor
    retries 2
    option redispatch
frontend game
    bind 127.0.0.1:$lb_port
    default_backend servers
backend servers
    balance roundrobin
    option httpchk GET /hello
    server s1 127.0.0.1:${ports[0]} check inter 500ms fall 2 rise 2
    server s2 127.0.0.1:${ports[1]} check inter 500ms fall 2 rise 2
    server s3 127.0.0.1:${ports[2]} check inter 500ms fall 2 rise 2
EOF
haproxy -f "$work/haproxy.cfg" -db >"$work/haproxy.log" 2>&1 &
pids+=($!)
sleep 1

# Two game clients play a multiplayer match each through haproxy while the load runs: one before the
# kill, one across it.
game="$build/bin/kestrune"
play() {
  mkdir -p "$work/$1"
  KESTRUNE_HOME="$work/$1" ALSOFT_DRIVERS=null timeout 120 "$game" --headless --autopilot --mode MULTIPLAYER \
    --room 3 --server "http://127.0.0.1:$lb_port" --report json >"$work/$1.json" 2>"$work/$1.log"
}

echo "three servers on ports ${ports[*]} behind haproxy on 127.0.0.1:$lb_port; killing the second at 5 s"
( sleep 1; play player-a ) &
player_a=$!
( sleep 4; play player-b ) &
player_b=$!
status=0
"$load" --url "http://127.0.0.1:$lb_port" --db "$db" --clients 16 --seconds 12 --kill "${pids[1]}" --kill-after 5 ||
  status=1
for player in player-a player-b; do
  if [ "$player" = player-a ]; then wait "$player_a" || true; else wait "$player_b" || true; fi
  report="$(cat "$work/$player.json" 2>/dev/null || true)"
  game_id="$(echo "$report" | sed -n 's/.*"gameId":\([0-9]*\).*/\1/p')"
  saved=""
  [ -n "$game_id" ] && saved="$(psql "$db" -Atc "SELECT saved FROM games WHERE id = $game_id" 2>/dev/null || true)"
  if echo "$report" | grep -q '"uploaded":true' && echo "$report" | grep -q '"pendingUploads":0' &&
    [ "$saved" = t ]; then
    echo "$player: match played, game $game_id recorded"
  else
    echo "$player: the match failed: ${report:-no report} $(tail -n 5 "$work/$player.log")" >&2
    status=1
  fi
done
exit $status
