#!/bin/sh
# Renders all fourteen stored screens to PNG under docs/screens/, exactly as
# the program draws them, by way of yoxscreens and ansilove.
#   tools/render-screens.sh [BUILDDIR]     (default: build)
# Needs ansilove (Debian: apt-get install -y ansilove).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=$root/docs/screens

command -v ansilove >/dev/null || { echo "render-screens: ansilove is not installed" >&2; exit 1; }
[ -x "$build/yoxscreens" ] || { echo "render-screens: $build/yoxscreens is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/yoxscreens" --all "$work"
mkdir -p "$out"
for bin in "$work"/*.bin; do
  name=$(basename "$bin" .bin)
  # A .BIN carries no width of its own: 80 columns must be given.
  ansilove -q -c 80 -o "$out/$name.png" "$bin"
  echo "$out/$name.png"
done
