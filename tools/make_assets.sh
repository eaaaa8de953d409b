#!/bin/sh
# Regenerates the game's pictures (data/Img), sounds (data/Sound) and data/CREDITS.md.
# Needs npm, rsvg-convert (librsvg2-bin) and python3. Running it again gives the same files.
#
# The icon set is installed with npm into a cache outside the repository
# (ASSET_CACHE, default ~/.cache/rpg-assets); nothing from it is committed but the pictures.
set -eu

ICON_PKG=@iconify-json/game-icons
ICON_VERSION=1.2.4

ROOT=$(cd "$(dirname "$0")/.." && pwd)
CACHE=${ASSET_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/rpg-assets}
SET_DIR="$CACHE/node_modules/$ICON_PKG"

for tool in npm rsvg-convert python3; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "make_assets: $tool is missing (rsvg-convert comes with librsvg2-bin)" >&2
    exit 1
  }
done

have_version() {
  [ -f "$SET_DIR/package.json" ] &&
    python3 -c 'import json,sys; sys.exit(json.load(open(sys.argv[1]))["version"] != sys.argv[2])' \
      "$SET_DIR/package.json" "$ICON_VERSION"
}

if ! have_version; then
  mkdir -p "$CACHE"
  # A throwaway manifest keeps npm from looking for one further up the tree.
  [ -f "$CACHE/package.json" ] || echo '{"name":"rpg-assets-cache","private":true}' >"$CACHE/package.json"
  (cd "$CACHE" && npm install --no-save --no-package-lock --no-audit --no-fund \
    "$ICON_PKG@$ICON_VERSION")
  have_version || { echo "make_assets: could not install $ICON_PKG@$ICON_VERSION" >&2; exit 1; }
fi

export PYTHONDONTWRITEBYTECODE=1  # no __pycache__ in the work tree
python3 "$ROOT/tools/make_assets.py" --icons "$SET_DIR/icons.json" --info "$SET_DIR/info.json" \
  --version "$ICON_VERSION" --data "$ROOT/data"
python3 "$ROOT/tools/make_sounds.py" --out "$ROOT/data/Sound"
