#!/bin/sh
# The browser test (browser_test.mjs) where its tools are there; otherwise
# one line says what is missing and the test counts as skipped (77).
#   tests/web/run.sh YOXAPP SCREEN_CELLS
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
missing=
for tool in node chromium websockify socat; do
  command -v $tool >/dev/null || missing="$missing $tool"
done
[ -d "$root/web/node_modules/puppeteer-core" ] && [ -d "$root/web/node_modules/@xterm/xterm" ] ||
  missing="$missing web/node_modules"
if [ -n "$missing" ]; then
  echo "SKIPPED: the browser test needs$missing (apt-get install chromium websockify socat nodejs npm; cd web && npm ci)"
  exit 77
fi
exec node "$root/tests/web/browser_test.mjs" "$@"
