#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests: "start DIR" makes one in DIR, listening only on a
# Unix socket in DIR (no TCP port, so parallel runs never collide); "stop DIR" stops it and
# removes DIR. As root the cluster belongs to the "postgres" account, which initdb insists on.
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?folder}
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bindir/pg_ctl" ] || { echo "PostgreSQL is not installed (scripts/deps.sh brings it)" >&2; exit 1; }

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop() {
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

case "$cmd" in
start)
  stop # a cluster left by an interrupted run
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
  as_owner "$bindir/initdb" -D "$dir/data" -U postgres -E UTF8 --no-locale --auth=trust \
    --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  # The password tests log in as vestora_pw; everybody else is trusted on the socket.
  printf 'local all vestora_pw scram-sha-256\nlocal all all trust\n' >"$dir/data/pg_hba.conf"
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start \
    -o "-k $dir -c listen_addresses= -p 5432 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=60 -c autovacuum=off" \
    >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
  echo "PostgreSQL cluster on socket folder $dir"
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
