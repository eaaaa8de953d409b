#!/bin/sh
# Installs the Debian packages the project needs, only when some are missing.
# usage: scripts/install-deps.sh [cluster]   (cluster: also what scripts/cluster.sh runs)
set -eu
PKGS="cmake ninja-build pkg-config g++ ccache clang-format nlohmann-json3-dev libsqlite3-dev
 libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev fonts-noto-cjk fonts-wqy-microhei
 xvfb xauth xdotool librsvg2-bin libcpp-httplib-dev libssl-dev openssl libcurl4-openssl-dev libsodium-dev
 libpq-dev postgresql-15 libgtest-dev libgmock-dev libbenchmark-dev libboost-dev
 clang-14 libclang-rt-14-dev python3 pyflakes3"
[ "${1:-}" = cluster ] && PKGS="$PKGS haproxy patroni etcd-server etcd-client"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "installing:$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
