#!/bin/sh
# Builds the web page into a folder that websockify serves: the page's own
# four files and xterm.js with its WebGL addon, from the versions that
# package-lock.json pins, fetched by `npm ci` when node_modules is missing
# or older than the lock file (without the browser test's packages unless
# they were there: `cd web && npm ci` installs those too).
#   web/build.sh OUTDIR
set -eu
web=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: web/build.sh OUTDIR}

if [ ! -f "$web/node_modules/.package-lock.json" ] ||
   [ "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; then
  command -v npm >/dev/null || { echo "web/build.sh: npm is not installed (Debian: apt-get install npm)" >&2; exit 1; }
  omit=--omit=dev
  [ -d "$web/node_modules/puppeteer-core" ] && omit=
  (cd "$web" && npm ci --no-audit --no-fund $omit >&2)
fi

mkdir -p "$out"
cp "$web/index.html" "$web/connect.js" "$web/apply.js" "$web/apply.css" "$out/"
cp "$web/node_modules/@xterm/xterm/lib/xterm.js" "$web/node_modules/@xterm/xterm/css/xterm.css" "$out/"
cp "$web/node_modules/@xterm/addon-webgl/lib/addon-webgl.js" "$out/"
echo "$out"
