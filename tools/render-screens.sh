#!/bin/sh
# Renders all fourteen stored screens to PNG under docs/screens/, exactly as
# the program draws them, by way of yoxscreens (which gives each its SAUCE
# record) and ansilove.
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
# One byte of a file's SAUCE record (the last 128 bytes), by its offset there.
record_byte() {
  od -An -tu1 -j $(($(stat -c %s "$1") - 128 + $2)) -N1 "$1" | tr -d ' '
}

for bin in "$work"/*.bin; do
  name=$(basename "$bin" .bin)
  # A .BIN has no width of its own: it is in the record (file type = columns
  # / 2), and so is the letter spacing (flags bits 1-2, 2 for 9 pixels).
  # (ansilove's own -S takes neither from a binary file's record.)
  columns=$(($(record_byte "$bin" 95) * 2))
  bits=8
  [ $((($(record_byte "$bin" 105) >> 1) & 3)) -eq 2 ] && bits=9
  ansilove -q -c "$columns" -b "$bits" -o "$out/$name.png" "$bin"
  echo "$out/$name.png"
done
