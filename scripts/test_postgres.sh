#!/usr/bin/env bash
# A private PostgreSQL cluster for the server's tests: `start STATE_DIR` creates one in a temporary folder
# and writes its URL to STATE_DIR/url; `stop STATE_DIR` stops it and deletes it. CTest runs them around
# the tests that need a database (and runs `stop` also when tests fail).
#
# PostgreSQL refuses to run as root, so as root (as in CI) the cluster belongs to the `postgres` user and
# its programs run through runuser. It listens on a loopback port only and asks for a password made up
# here. Without PostgreSQL, and no way to install it, `start` says so and exits 0: those tests then skip,
# unless KESTRUNE_REQUIRE_POSTGRES=1 (set by CI), where it fails.
set -euo pipefail

action="${1:-}"
state="${2:-}"
if [ -z "$action" ] || [ -z "$state" ]; then
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
fi
mkdir -p "$state"

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u "$owner" -- "$@"; else "$@"; fi
}

pg_bin() {
  local dir
  dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  [ -n "$dir" ] && [ -x "$dir/initdb" ] && echo "$dir"
}

stop_cluster() {
  [ -f "$state/cluster" ] || return 0
  local folder owner
  folder=$(cat "$state/cluster")
  owner=$(cat "$state/owner" 2>/dev/null || id -un)
  if [ -d "$folder/data" ]; then
    bin=$(pg_bin || true)
    if [ -n "$bin" ]; then as_owner "$bin/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true; fi
  fi
  rm -rf "$folder"
  rm -f "$state/cluster" "$state/owner" "$state/url"
}

unavailable() {
  if [ "${KESTRUNE_REQUIRE_POSTGRES:-0}" = "1" ]; then
    echo "test_postgres: $1 (KESTRUNE_REQUIRE_POSTGRES=1: failing)" >&2
    exit 1
  fi
  echo "test_postgres: $1; tests that need PostgreSQL will skip"
  exit 0
}

case "$action" in
  stop)
    stop_cluster
    echo "test_postgres: stopped"
    ;;
  start)
    stop_cluster  # a cluster left by an interrupted run
    bin=$(pg_bin || true)
    if [ -z "$bin" ] && [ "$(id -u)" -eq 0 ]; then
      bash "$(dirname "$0")/deps.sh" >/dev/null
      bin=$(pg_bin || true)
    fi
    [ -n "$bin" ] || unavailable "PostgreSQL is not installed (scripts/deps.sh installs it as root)"

    owner=$(id -un)
    if [ "$(id -u)" -eq 0 ]; then
      owner=postgres
      id -u "$owner" >/dev/null 2>&1 || unavailable "no unprivileged user \"postgres\" to run the cluster"
    fi
    folder=$(mktemp -d /tmp/kestrune-pg.XXXXXX)
    echo "$folder" >"$state/cluster"
    echo "$owner" >"$state/owner"
    password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    printf '%s\n' "$password" >"$folder/pwfile"
    chmod 600 "$folder/pwfile"
    if [ "$(id -u)" -eq 0 ]; then chown -R "$owner" "$folder"; fi

    if ! as_owner "$bin/initdb" -D "$folder/data" -U kestrune --pwfile="$folder/pwfile" \
      --auth=scram-sha-256 -E UTF8 --locale=C >"$folder/initdb.log" 2>&1; then
      cat "$folder/initdb.log" >&2
      stop_cluster
      unavailable "initdb failed"
    fi
    rm -f "$folder/pwfile"
    # A throwaway cluster: nothing in it must survive a crash of the machine, so it skips the syncs.
    cat >>"$folder/data/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$folder'
max_connections = 400
fsync = off
full_page_writes = off
EOF
    started=""
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      port=$((20000 + $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % 40000))
      if as_owner "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 30 \
        -o "-p $port" start >/dev/null 2>&1; then
        started=yes
        break
      fi
    done
    if [ -z "$started" ]; then
      tail -n 20 "$folder/server.log" >&2 || true
      stop_cluster
      unavailable "the PostgreSQL server did not start"
    fi
    umask 077
    echo "postgresql://kestrune:$password@127.0.0.1:$port/postgres" >"$state/url"
    echo "test_postgres: cluster on 127.0.0.1:$port in $folder"
    ;;
  *)
    echo "usage: $0 start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
