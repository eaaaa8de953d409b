#!/bin/sh
# Game server load figures on loopback (docs/gameserver.md):
#   1. the bare endpoint on both HTTP stacks (the ceiling),
#   2. savemembercode and upmasonry at 64 and 1000 keep-alive connections, SQLite and PostgreSQL,
#   3. the same at 1 000 and 1 000 000 accounts,
#   4. "abuse": a player's debit alone, then under a guest flood, a registration flood and 1000
#      slow clients at once (SQLite, real password hashing, thread counts left to the server).
# usage: bench/server/run_bench.sh BUILD_DIR [SECONDS] [SECTIONS]   (SECTIONS: any of "stack
# endpoints scale abuse", default all). Needs -DRPG_BENCH=ON. With 6 or more cores the server (and
# PostgreSQL) get cores 0-1 and the load tool the rest, as on a 2-core server.
set -eu
build=$(cd "$1" && pwd)
B=$build/bin
secs=${2:-5}
sections=${3:-"stack endpoints scale abuse"}
work=$(mktemp -d /tmp/gs-bench-XXXXXX)
chmod 755 "$work"
cores=$(nproc)
srv="" load="" threads=4
if [ "$cores" -ge 6 ]; then
  srv="taskset -c 0,1"
  load="taskset -c 2-$((cores - 1))"
  threads=$((cores - 2 < 8 ? cores - 2 : 8))
fi
pids=""
pg_dir=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  if [ -n "$pg_dir" ]; then as_pg "$pg_bin/pg_ctl" -D "$pg_dir/data" -m fast -w stop >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }

wait_port() {  # FILE
  i=0
  while [ ! -s "$1" ]; do
    i=$((i + 1)); [ $i -gt 300 ] && { echo "server did not start" >&2; exit 1; }
    sleep 0.1
  done
  cat "$1"
}

run() {  # LABEL PORT PATH BODY EXPECT CONNS [extra load_tool args]
  label=$1 port=$2 path=$3 body=$4 expect=$5 conns=$6
  shift 6
  warm=2
  [ "$conns" -ge 1000 ] && warm=4
  $load "$B/load_tool" --port "$port" --ca "$work/tls/cert.pem" --path "$path" --body "$body" \
    --expect "$expect" --connections "$conns" --threads "$threads" --duration "$secs" \
    --warmup "$warm" --label "$label" "$@"
}

start_server() {  # DB
  rm -f "$work/port"
  $srv "$B/gameserver" --db "$1" --self-signed "$work/tls" --listen 127.0.0.1:0 \
    --port-file "$work/port" --fast-hash --io-threads 2 --workers 16 \
    --limit connections-per-address=1000000 >"$work/server.log" 2>&1 &
  server_pid=$!
  pids="$pids $server_pid"
  port=$(wait_port "$work/port")
}

stop_server() { kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; }

start_pg() {
  pg_bin=$(ls -d /usr/lib/postgresql/*/bin | tail -1)
  pg_dir="$work/pg"
  mkdir -p "$pg_dir"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$pg_dir"
  pg_port=$((50000 + $$ % 10000))
  as_pg "$pg_bin/initdb" -D "$pg_dir/data" -U postgres -A trust -E UTF8 --no-locale --no-sync >/dev/null
  # Commits are not flushed one by one, like SQLite's WAL with synchronous=NORMAL.
  as_pg $srv "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/log" -w -t 30 -o "-p $pg_port -k $pg_dir \
    -c listen_addresses=127.0.0.1 -c synchronous_commit=off -c shared_buffers=512MB \
    -c max_connections=200" start >/dev/null
  as_pg "$pg_bin/psql" -h 127.0.0.1 -p "$pg_port" -U postgres -qc "CREATE DATABASE game" >/dev/null
  pg_url="postgresql://postgres@127.0.0.1:$pg_port/game"
}

save='%7B%22user%22%3A%7B%221%22%3A%7B%22exp%22%3A0%2C%22lv%22%3A1%2C%22sk%22%3A%7B%221%22%3A1%7D%7D%7D%2C%22vip%22%3A0%2C%22lv%22%3A1%7D'
check_body="username={name}&usersave=$save&masonry=0&logintime={token}"
debit_body="username={name}&type=2&json=3&masonry=1&logintime={token}"
echo "machine: $cores cores; server ${srv:-unpinned}; load tool ${load:-unpinned}, $threads threads; ${secs}s per run"

case " $sections " in *" stack "*)
  echo "== bare endpoint: Beast/Asio (the game server's stack) vs cpp-httplib"
  for stack in "bare_beast 2" "bare_httplib" "bare_httplib 1100"; do
    set -- $stack
    port=$((19100 + ${2:-0} % 7))
    $srv "$B/$1" "$port" "$work/tls" ${2:+"$2"} >/dev/null 2>&1 &
    p=$!; pids="$pids $p"
    sleep 1
    for c in 64 1000; do run "$1${2:+-$2}" "$port" /api/index/bare "" 1 "$c"; done
    kill "$p"; wait "$p" 2>/dev/null || true
  done
  ;;
esac

endpoints() {  # KIND DB
  "$B/seed_accounts" "$2" 1 1000 1000000000000 >/dev/null
  start_server "$2"
  for c in 64 1000; do
    run "$1 savemembercode" "$port" /api/index/savemembercode "$check_body" 2_ "$c" --accounts 1000
    run "$1 upmasonry" "$port" /api/index/upmasonry "$debit_body" 1_ "$c" --accounts 1000
  done
  stop_server
}

scale() {  # KIND DB
  "$B/seed_accounts" "$2" 1 1000000 1000000000000 | sed "s/^/$1: /"
  start_server "$2"
  for n in 1000 1000000; do
    run "$1 savemembercode $n" "$port" /api/index/savemembercode "$check_body" 2_ 64 --accounts "$n" --random-accounts
    run "$1 upmasonry $n" "$port" /api/index/upmasonry "$debit_body" 1_ 64 --accounts "$n" --random-accounts
  done
  stop_server
}

case " $sections " in *" endpoints "*|*" scale "*)
  # The bare ceiling again, under the same pinning, for the ratio: through the worker pool like
  # most endpoints, and answered on the I/O threads like the requests queued for SQLite's writer.
  for workers in 0 -1; do
    label="bare (ceiling)"
    [ "$workers" -lt 0 ] && label="bare, no workers"
    $srv "$B/bare_beast" 19190 "$work/tls" 2 "$workers" >/dev/null 2>&1 &
    p=$!; pids="$pids $p"; sleep 1
    for c in 64 1000; do run "$label" 19190 /api/index/bare "" 1 "$c"; done
    kill "$p"; wait "$p" 2>/dev/null || true
  done
  start_pg
  ;;
esac
case " $sections " in *" endpoints "*)
  echo "== endpoints, 1000 accounts"
  endpoints sqlite "sqlite:$work/e.db"
  as_pg "$pg_bin/psql" -h 127.0.0.1 -p "$pg_port" -U postgres -qc "CREATE DATABASE e" >/dev/null
  endpoints postgresql "postgresql://postgres@127.0.0.1:$pg_port/e"
  ;;
esac
case " $sections " in *" scale "*)
  echo "== 1 000 vs 1 000 000 accounts (64 connections, a random account per request)"
  scale sqlite "sqlite:$work/s.db"
  scale postgresql "$pg_url"
  ;;
esac

# The guest and registration floods come from one address, or from SOURCES networks of their own
# (load_tool --sources), as if from everywhere; the slow clients always from 1000 addresses. While
# they run, NAT_PLAYERS (default 300, 0 = none) players behind one address each make a guest,
# register and sign in after a typo.
abuse() {  # LABEL SOURCES [server limits...]
  case_=$1 sources=$2
  shift 2
  db="sqlite:$work/abuse-$sources.db"
  "$B/seed_accounts" "$db" 1 1000 1000000000000 >/dev/null
  rm -f "$work/port"
  $srv "$B/gameserver" --db "$db" --self-signed "$work/tls" --listen 127.0.0.1:0 \
    --port-file "$work/port" "$@" >"$work/server.log" 2>&1 &
  server_pid=$!
  pids="$pids $server_pid"
  port=$(wait_port "$work/port")
  run "$case_: debit alone" "$port" /api/index/upmasonry "$debit_body" 1_ 16 --accounts 1000
  flood=$((secs + 6))
  $load "$B/slow_clients" "$port" "$work/tls/cert.pem" 1000 "$flood" &
  p1=$!
  $load "$B/load_tool" --port "$port" --ca "$work/tls/cert.pem" --path /api/index/savemembercode \
    --body "username=&usersave=$save&masonry=0" --connections 64 --threads 2 --duration "$flood" \
    --warmup 0 --label "$case_: guest flood" --sources "$sources" >"$work/guests.out" &
  p2=$!
  $load "$B/load_tool" --port "$port" --ca "$work/tls/cert.pem" --path /api/index/formalzc \
    --body "username={name}&password=secret-pw&usersave=$save" --accounts 1000000 \
    --account-offset 5000000 --random-accounts --connections 64 --threads 2 --duration "$flood" \
    --warmup 0 --label "$case_: registration flood" --sources "$sources" \
    >"$work/registrations.out" &
  p3=$!
  pids="$pids $p1 $p2 $p3"
  sleep 2
  : >"$work/nat.out"
  p4=""
  if [ "${NAT_PLAYERS:-300}" -gt 0 ]; then
    $load python3 "$(dirname "$0")/nat_players.py" "$port" "$work/tls/cert.pem" \
      "${NAT_PLAYERS:-300}" 127.0.9.1 "nat${sources}x" >"$work/nat.out" &
    p4=$!
    pids="$pids $p4"
  fi
  run "$case_: debit under the floods" "$port" /api/index/upmasonry "$debit_body" 1_ 16 \
    --accounts 1000
  wait "$p1" "$p2" "$p3" $p4 || true
  cat "$work/guests.out" "$work/registrations.out" "$work/nat.out"
  grep '"msg":"limit"' "$work/server.log" | sed 's/.*"limit":"\([^"]*\)".*/\1/' | sort | uniq -c | sort -rn | head -8
  stop_server
}

case " $sections " in *" abuse "*)
  echo "== a player's debit under floods (SQLite, real argon2id)"
  abuse "floods from one address" 0
  abuse "floods from 64 networks" 64
  ;;
esac
