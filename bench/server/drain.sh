#!/bin/sh
# SIGTERM under load (docs/operations.md): 500 players (load_tool --players), each with one
# exchange always outstanding, on one server on SQLite; SIGTERM mid-run. Every debit and credit
# in the ledger must be one a player was told of: nothing applied without its answer sent.
# usage: bench/server/drain.sh BUILD_DIR [PLAYERS]   (needs -DRPG_BENCH=ON)
set -eu
B=$(cd "$1" && pwd)/bin
players=${2:-500}
work=$(mktemp -d /tmp/gs-drain-XXXXXX)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

db="$work/drain.db"
"$B/seed_accounts" "sqlite:$db" 1 "$players" 1000000000 >/dev/null
"$B/gameserver" --db "sqlite:$db" --self-signed "$work/tls" --listen 127.0.0.1:0 \
  --port-file "$work/port" --fast-hash --io-threads 2 --workers 16 \
  --limit connections-per-address=1000000 >"$work/server.log" 2>&1 &
server_pid=$!
i=0
while [ ! -s "$work/port" ]; do
  i=$((i + 1)); [ $i -gt 300 ] && { echo "server did not start" >&2; exit 1; }
  sleep 0.1
done
"$B/load_tool" --port "$(cat "$work/port")" --ca "$work/tls/cert.pem" --players \
  --connections "$players" --accounts "$players" --threads 4 --warmup 0 --duration 6 \
  --report "$work/told.tsv" --label drain >"$work/load.out" 2>&1 &
load_pid=$!
sleep 3
kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
server_pid=""
wait "$load_pid" || true
cat "$work/load.out"
echo "server exit status: $status; last line: $(tail -n 1 "$work/server.log")"
sqlite3 "$db" <<EOF
CREATE TABLE told (name TEXT, debits INTEGER, credits INTEGER, pending INTEGER);
.mode tabs
.import $work/told.tsv told
SELECT 'players with an exchange unanswered at the end: ' || SUM(pending) FROM told;
SELECT 'players whose ledger differs from what they were told: ' || COUNT(*) FROM told t
  JOIN accounts a ON a.name = t.name
  WHERE (SELECT COUNT(*) FROM ledger l WHERE l.account_id = a.id AND l.endpoint = 'upmasonry'
         AND l.amount = -1) <> t.debits
     OR (SELECT COUNT(*) FROM ledger l WHERE l.account_id = a.id AND l.amount > 0
         AND l.endpoint <> 'admin') <> t.credits;
EOF
