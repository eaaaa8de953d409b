#!/bin/sh
# Installs what is missing, builds the game and its server (Release), starts the local server
# (embedded SQLite, self-signed HTTPS on 127.0.0.1) and the game in a window. Closing the game
# stops the server.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DRPG_TESTS=OFF

state=${XDG_DATA_HOME:-$HOME/.local/share}/rpgstudio/server
mkdir -p "$state"
rm -f "$state/port"
./build/bin/gameserver --listen 127.0.0.1:0 --port-file "$state/port" --self-signed "$state" \
  --db "sqlite:$state/game.db" >"$state/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null || true' EXIT INT TERM
for _ in $(seq 100); do
  [ -s "$state/port" ] && break
  sleep 0.1
done
[ -s "$state/port" ] || { echo "the local game server did not start; see $state/server.log"; exit 1; }
./build/bin/game --server "https://127.0.0.1:$(cat "$state/port")" --ca "$state/cert.pem" "$@"
