#!/bin/sh
# The game server as a cluster on this machine (docs/operations.md): HAProxy in front (TLS ended
# there and made again to the servers), three gameserver processes, PostgreSQL primary plus one
# synchronous standby run by Patroni on a single-node etcd. Everything lives in $CLUSTER_DIR.
#
# usage: scripts/cluster.sh up|down|status|test|bench [BUILD_DIR]
#   up      installs what it needs (scripts/install-deps.sh cluster), starts everything
#   down    stops every process it started and removes $CLUSTER_DIR
#   status  Patroni's members, HAProxy's view of the servers, each server's /readyz
#   test    a fresh cluster (down, up), then the failover test: 1000 players through HAProxy,
#           the primary PostgreSQL and one game server SIGKILLed mid-load, then the ledger
#           checks; prints the figures
#   bench   a fresh cluster, debit throughput through HAProxy with 1, 2 and 3 servers, each
#           server on its own 2 cores (needs 15 cores; CLUSTER_SECONDS per run, default 10)
# Environment: CLUSTER_DIR (default /tmp/gs-cluster), CLUSTER_PORT (first of 50 ports, default
# 27100), CLUSTER_SECONDS (the test's load, default 60), CLUSTER_PLAYERS (default 1000).
set -eu
cmd=${1:-}
build=$(cd "${2:-build}" 2>/dev/null && pwd || echo "")
here=$(cd "$(dirname "$0")/.." && pwd)
D=${CLUSTER_DIR:-/tmp/gs-cluster}
P=${CLUSTER_PORT:-27100}
ETCD=$P ETCD_PEER=$((P + 1))
PG0=$((P + 10)) PG1=$((P + 11)) REST0=$((P + 20)) REST1=$((P + 21))
GS0=$((P + 30)) GS1=$((P + 31)) GS2=$((P + 32))
LB=$((P + 40)) STATS=$((P + 41))
PGBIN=$(ls -d /usr/lib/postgresql/*/bin | tail -n 1)
DB="postgresql://postgres@127.0.0.1:$PG0,127.0.0.1:$PG1/game?target_session_attrs=read-write&connect_timeout=2"

say() { echo "cluster: $*"; }

# PostgreSQL (and so Patroni) refuses to run as root. setpriv execs, so the pid is Patroni's.
as_pg=""
[ "$(id -u)" -eq 0 ] && as_pg="setpriv --reuid=postgres --regid=postgres --init-groups --"

# Starts a command in the background, its pid in $D/NAME.pid and its output in $D/NAME.log.
spawn() {  # NAME COMMAND...
  name=$1
  shift
  "$@" >>"$D/$name.log" 2>&1 &
  echo $! >"$D/$name.pid"
}

wait_for() {  # SECONDS WHAT COMMAND...
  limit=$1 what=$2
  shift 2
  i=0
  until "$@" >/dev/null 2>&1; do
    i=$((i + 1))
    [ $i -gt $((limit * 10)) ] && { say "timed out waiting for $what"; exit 1; }
    sleep 0.1
  done
}

alive() { [ -f "$D/$1.pid" ] && kill -0 "$(cat "$D/$1.pid")" 2>/dev/null; }

patroni_config() {  # NAME PGPORT RESTPORT
  mkdir -p "$D/$1"
  cat >"$D/$1.yml" <<EOF
scope: gs
name: $1
restapi:
  listen: 127.0.0.1:$3
  connect_address: 127.0.0.1:$3
etcd3:
  hosts: 127.0.0.1:$ETCD
bootstrap:
  dcs:
    ttl: 20
    loop_wait: 1
    retry_timeout: 5
    maximum_lag_on_failover: 1048576
    primary_start_timeout: 0
    synchronous_mode: true
    postgresql:
      use_pg_rewind: true
      parameters:
        max_connections: 400
        wal_log_hints: "on"
        max_wal_senders: 5
        max_replication_slots: 5
  initdb:
    - encoding: UTF8
    - locale: C
  pg_hba:
    - local all all trust
    - host all all 127.0.0.1/32 trust
    - host replication all 127.0.0.1/32 trust
postgresql:
  listen: 127.0.0.1:$2
  connect_address: 127.0.0.1:$2
  data_dir: $D/$1/data
  bin_dir: $PGBIN
  pgpass: $D/$1/pgpass
  authentication:
    superuser: {username: postgres, password: postgres}
    replication: {username: replicator, password: replicator}
    rewind: {username: postgres, password: postgres}
  parameters:
    unix_socket_directories: $D/$1
EOF
}

server_config() {  # NAME PORT
  cat >"$D/$1.conf" <<EOF
# $1 behind HAProxy; see docs/operations.md.
listen = 127.0.0.1:$2
db = $DB
self-signed = $D/tls
trust-forwarded = true
fast-hash = ${CLUSTER_FAST_HASH:-true}
io-threads = 2
workers = 16
db-retry-seconds = 30
drain-seconds = 20
EOF
}

haproxy_config() {  # [SERVERS: how many of gs0..gs2 take players, default 3]
  n=${1:-3}
  cat "$D/tls/cert.pem" "$D/tls/key.pem" >"$D/haproxy.pem"
  cat >"$D/haproxy.cfg" <<EOF
global
  maxconn 5000
  nbthread 2
defaults
  mode http
  timeout connect 5s
  timeout client 60s
  timeout server 40s
  # Only a request never sent goes to another server: a POST that reached one is not replayed.
  retries 3
  option redispatch
  retry-on conn-failure
frontend game
  bind 127.0.0.1:$LB ssl crt $D/haproxy.pem
  option forwardfor
  unique-id-format %{+X}o%ci%cp%fp%Ts%rt
  http-request set-header X-Request-Id %[unique-id]
  # The operator's paths are not the players' business.
  http-request deny if { path /metrics } || { path /readyz } || { path /healthz }
  default_backend servers
backend servers
  balance roundrobin
  option httpchk GET /readyz
  http-check expect status 200
  # A handshake under full load can take a second or more: a slow check is not a dead server
  # (the check's connect and handshake are bounded by inter, its answer by timeout check).
  timeout check 5s
  default-server ssl verify required ca-file $D/tls/cert.pem check inter 3s fall 2 rise 1
$(for k in 0 1 2; do [ $k -lt "$n" ] && echo "  server gs$k 127.0.0.1:$((GS0 + k))"; done)
frontend stats
  bind 127.0.0.1:$STATS
  stats enable
  stats uri /
EOF
}

primary_port() {
  for pair in "$REST0:$PG0" "$REST1:$PG1"; do
    if curl -sf "http://127.0.0.1:${pair%%:*}/primary" >/dev/null 2>&1; then
      echo "${pair##*:}"
      return 0
    fi
  done
  return 1
}

sync_standby() { curl -sf "http://127.0.0.1:$REST0/sync" || curl -sf "http://127.0.0.1:$REST1/sync"; }

up() {
  [ -n "$build" ] && [ -x "$build/bin/gameserver" ] || { say "build first (BUILD_DIR/bin/gameserver)"; exit 1; }
  if alive haproxy; then say "already up in $D"; return 0; fi
  sh "$here/scripts/install-deps.sh" cluster
  mkdir -p "$D"
  chmod 755 "$D"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$D"
  t0=$(date +%s)
  spawn etcd etcd --name e0 --data-dir "$D/etcd" \
    --listen-client-urls "http://127.0.0.1:$ETCD" --advertise-client-urls "http://127.0.0.1:$ETCD" \
    --listen-peer-urls "http://127.0.0.1:$ETCD_PEER" \
    --initial-advertise-peer-urls "http://127.0.0.1:$ETCD_PEER" \
    --initial-cluster "e0=http://127.0.0.1:$ETCD_PEER" --initial-cluster-state new
  wait_for 20 etcd curl -sf "http://127.0.0.1:$ETCD/health"
  patroni_config pg0 "$PG0" "$REST0"
  patroni_config pg1 "$PG1" "$REST1"
  [ "$(id -u)" -eq 0 ] && chown -R postgres: "$D/pg0" "$D/pg1" "$D/pg0.yml" "$D/pg1.yml"
  spawn pg0 $as_pg patroni "$D/pg0.yml"
  wait_for 60 "the primary" curl -sf "http://127.0.0.1:$REST0/primary"
  spawn pg1 $as_pg patroni "$D/pg1.yml"
  wait_for 120 "the synchronous standby" sync_standby
  psql -q "postgresql://postgres@127.0.0.1:$PG0/postgres" -c "CREATE DATABASE game"
  # The first server makes the certificate pair and the schema; the others find both.
  server_config gs0 "$GS0"
  server_config gs1 "$GS1"
  server_config gs2 "$GS2"
  spawn gs0 "$build/bin/gameserver" --config "$D/gs0.conf"
  wait_for 30 gs0 curl -sf --cacert "$D/tls/cert.pem" "https://127.0.0.1:$GS0/readyz"
  spawn gs1 "$build/bin/gameserver" --config "$D/gs1.conf"
  spawn gs2 "$build/bin/gameserver" --config "$D/gs2.conf"
  wait_for 30 gs1 curl -sf --cacert "$D/tls/cert.pem" "https://127.0.0.1:$GS1/readyz"
  wait_for 30 gs2 curl -sf --cacert "$D/tls/cert.pem" "https://127.0.0.1:$GS2/readyz"
  haproxy_config
  spawn haproxy haproxy -db -f "$D/haproxy.cfg"
  wait_for 20 haproxy curl -sf --cacert "$D/tls/cert.pem" -o /dev/null -X POST \
    "https://127.0.0.1:$LB/api/index/savemembercode"
  say "up in $(($(date +%s) - t0)) s: https://127.0.0.1:$LB (CA $D/tls/cert.pem), stats http://127.0.0.1:$STATS/"
}

stop_one() {  # NAME
  [ -f "$D/$1.pid" ] || return 0
  pid=$(cat "$D/$1.pid")
  kill -TERM "$pid" 2>/dev/null || true
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
  kill -KILL "$pid" 2>/dev/null || true
  rm -f "$D/$1.pid"
}

down() {
  [ -d "$D" ] || return 0
  for name in haproxy gs0 gs1 gs2 pg1 pg0 etcd; do stop_one "$name"; done
  # A PostgreSQL left behind by a Patroni that was killed.
  for node in pg0 pg1; do
    f="$D/$node/data/postmaster.pid"
    [ -f "$f" ] && kill -KILL "$(head -n 1 "$f")" 2>/dev/null || true
  done
  rm -rf "$D"
  say "down"
}

status() {
  [ -f "$D/pg0.yml" ] || { say "not up"; return 0; }
  patronictl -c "$D/pg0.yml" list || true
  curl -s "http://127.0.0.1:$STATS/;csv" | awk -F, '$1 == "servers" { print $2, $18 }' || true
  for port in $GS0 $GS1 $GS2; do
    printf '127.0.0.1:%s readyz: ' "$port"
    curl -s --max-time 2 --cacert "$D/tls/cert.pem" "https://127.0.0.1:$port/readyz" || echo "(no answer)"
  done
}

# One form post straight to a server, as a player at ADDRESS; prints the body.
post() {  # PORT ENDPOINT ADDRESS FORM
  curl -s --cacert "$D/tls/cert.pem" -H "X-Forwarded-For: $3" --data "$4" "https://127.0.0.1:$1/api/index/$2"
}

check() {  # WHAT CONDITION-RESULT
  if [ "$2" = ok ]; then say "ok: $1"; else say "FAILED: $1 ($2)"; failed=1; fi
}

test_cluster() {
  # A fresh cluster: the checks read every account and ledger in it.
  down
  up
  failed=0
  players=${CLUSTER_PLAYERS:-1000}
  secs=${CLUSTER_SECONDS:-60}
  "$build/bin/seed_accounts" "$DB" 1 "$players" 1000000 >/dev/null
  say "load: $players players for $secs s through HAProxy"
  "$build/bin/load_tool" --port "$LB" --ca "$D/tls/cert.pem" --players --connections "$players" \
    --accounts "$players" --threads 4 --warmup 0 --duration "$secs" --report "$D/told.tsv" \
    --label players >"$D/load.out" 2>&1 &
  load_pid=$!
  sleep $((secs / 4))
  old=$(primary_port)
  node=pg0
  [ "$old" = "$PG1" ] && node=pg1
  say "SIGKILL the primary PostgreSQL ($node)"
  kill -KILL "$(head -n 1 "$D/$node/data/postmaster.pid")"
  sleep $((secs / 4))
  say "SIGKILL game server gs2"
  kill -KILL "$(cat "$D/gs2.pid")"
  wait "$load_pid" || true
  cat "$D/load.out"
  new=$(primary_port)
  check "a new primary ($old -> $new)" "$([ "$new" != "$old" ] && echo ok || echo "still $new")"
  Q="psql -qAt postgresql://postgres@127.0.0.1:$new/game"
  $Q -c "CREATE TABLE told (name TEXT, debits BIGINT, credits BIGINT, pending INT)"
  $Q -c "\\copy told FROM '$D/told.tsv'"
  # Every acknowledged debit and credit is in the ledger once; a last exchange that went
  # unanswered may or may not be there, never twice.
  bad=$($Q -c "SELECT COUNT(*) FROM told t JOIN accounts a ON a.name = t.name WHERE
    (SELECT COUNT(*) FROM ledger l WHERE l.account_id = a.id AND l.endpoint = 'upmasonry'
      AND l.amount = -1) NOT BETWEEN t.debits AND t.debits + t.pending
    OR (SELECT COUNT(*) FROM ledger l WHERE l.account_id = a.id
      AND l.amount > 0 AND l.endpoint <> 'admin') NOT BETWEEN t.credits AND t.credits + t.pending")
  check "acknowledged debits and credits in the ledger exactly once" "$([ "$bad" = 0 ] && echo ok || echo "$bad players")"
  bad=$($Q -c "SELECT COUNT(*) FROM accounts a WHERE a.masonry <> (SELECT COALESCE(SUM(amount), 0)
    FROM ledger l WHERE l.account_id = a.id AND l.currency = 'masonry')")
  check "every ledger equals its balance" "$([ "$bad" = 0 ] && echo ok || echo "$bad accounts")"
  bad=$($Q -c "SELECT COUNT(*) FROM daily_counts WHERE kind = 'sweep1' AND n > 1")
  check "no daily reward claimed twice" "$([ "$bad" = 0 ] && echo ok || echo "$bad days")"
  redeemed=$($Q -c "SELECT COUNT(*) FROM pending_grants WHERE redeemed_at IS NOT NULL")
  credits=$($Q -c "SELECT COUNT(*) FROM ledger WHERE amount > 0 AND endpoint <> 'admin'")
  check "redeemed grants = credit rows" "$([ "$redeemed" = "$credits" ] && echo ok || echo "$redeemed vs $credits")"

  # Single-device login across servers: a token from gs0 is refused once gs1 logged in anew.
  save='usersave=%7B%22user%22%3A%7B%221%22%3A%7B%22lv%22%3A1%7D%7D%2C%22vip%22%3A0%7D'
  first=$(post "$GS0" formalzc 198.51.100.1 "username=cluster-one&password=secret-pw&$save" | cut -d'|' -f2)
  second=$(post "$GS1" formallogin 198.51.100.2 "username=cluster-one&password=secret-pw" | cut -d'|' -f4)
  seen=$(post "$GS0" savemembercode 198.51.100.1 "username=cluster-one&usersave=%7B%7D&masonry=0&logintime=$first" | cut -d_ -f9)
  check "the first device's token is refused after a login on another server" \
    "$([ -n "$second" ] && [ "$seen" != "$first" ] && echo ok || echo "token still accepted")"
  # The login guess limit counts across servers: 5 wrong guesses spread over gs0 and gs1 (gs2
  # was killed) from one address, then the right password is refused without a hash.
  for port in $GS0 $GS1 $GS0 $GS1 $GS0; do
    post "$port" formallogin 203.0.113.9 "username=cluster-one&password=wrong-pw" >/dev/null
  done
  last=$(post "$GS1" formallogin 203.0.113.9 "username=cluster-one&password=secret-pw")
  check "the login guess limit counts across servers" "$([ "$last" = 1 ] && echo ok || echo "answered $last")"
  [ "$failed" = 0 ] || exit 1
}

# Processes pinned to cores, threads included (new PostgreSQL backends inherit the
# postmaster's).
pin() {  # CORES PID...
  cores=$1
  shift
  for pid in "$@"; do taskset -a -pc "$cores" "$pid" >/dev/null; done
}

bench() {
  [ "$(nproc)" -ge 15 ] || { say "bench wants 15 cores"; exit 1; }
  down
  up
  secs=${CLUSTER_SECONDS:-10}
  "$build/bin/seed_accounts" "$DB" 1 1000 1000000000000 >/dev/null
  pin 0,1 "$(cat "$D/gs0.pid")"
  pin 2,3 "$(cat "$D/gs1.pid")"
  pin 4,5 "$(cat "$D/gs2.pid")"
  pin 6-9 "$(head -n 1 "$D/pg0/data/postmaster.pid")" "$(head -n 1 "$D/pg1/data/postmaster.pid")"
  body="username={name}&type=2&json=3&masonry=1&logintime={token}"
  for n in 1 2 3; do
    stop_one haproxy
    haproxy_config "$n"
    spawn haproxy taskset -c 10,11 haproxy -db -f "$D/haproxy.cfg"
    wait_for 20 haproxy curl -sf --cacert "$D/tls/cert.pem" -o /dev/null -X POST \
      "https://127.0.0.1:$LB/api/index/savemembercode"
    sleep $((3 * 2))  # every server checked up
    for c in 64 256; do
      taskset -c 12-14 "$build/bin/load_tool" --port "$LB" --ca "$D/tls/cert.pem" \
        --path /api/index/upmasonry --body "$body" --expect 1_ --connections "$c" --threads 3 \
        --accounts 1000 --duration "$secs" --warmup 2 --label "$n server(s) debit"
    done
  done
}

case "$cmd" in
  up) up ;;
  bench) bench ;;
  down) down ;;
  status) status ;;
  test) test_cluster ;;
  *) sed -n '2,19p' "$0"; exit 2 ;;
esac
