#!/usr/bin/env bash
# `make web-demo`: the application in a browser on this machine. Builds the
# page, starts websockify (the page and the WebSocket) and socat (one
# `yoxapp --web` per connection), both on 127.0.0.1, prints the address, and
# on Ctrl+C stops both with every session they started.
#   web/demo.sh BUILDDIR
# Settings from the environment: YOX_WEB_PORT (8080, the page),
# YOX_WEB_APP_PORT (8081, the program's port), YOX_WEB_OUT (BUILDDIR/web-out,
# where the folders land), YOX_WEB_SESSIONS (4 at once).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: web/demo.sh BUILDDIR}" && pwd)
port=${YOX_WEB_PORT:-8080}
app_port=${YOX_WEB_APP_PORT:-8081}
out=${YOX_WEB_OUT:-$build/web-out}
sessions=${YOX_WEB_SESSIONS:-4}

for tool in websockify socat; do
  command -v $tool >/dev/null || { echo "web-demo: $tool is not installed (Debian: apt-get install websockify socat)" >&2; exit 1; }
done
[ -x "$build/yoxapp" ] || { echo "web-demo: $build/yoxapp is not built" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
# socat splits its EXEC command at blanks and reads its own special
# characters in it: the paths must be plain.
case "$build$out" in
  *[!A-Za-z0-9_./+-]*) echo "web-demo: $build and $out must be paths of letters, digits and ._+-/" >&2; exit 1 ;;
esac
"$root/web/build.sh" "$build/web" >/dev/null

# Each server in a process group of its own (setsid), so that stopping it
# stops what it forked: websockify's handlers and the sessions.
socat_pid=
websockify_pid=
stop() {
  trap - INT TERM EXIT
  for pid in $websockify_pid $socat_pid; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  for pid in $websockify_pid $socat_pid; do
    tries=0
    while kill -0 -- "-$pid" 2>/dev/null && [ $tries -lt 30 ]; do sleep 0.1; tries=$((tries + 1)); done
    kill -KILL -- "-$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  echo
  echo "web-demo: stopped; the applications are in $out"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# max-children is the ceiling on processes; --sessions is the number of
# applicants, the ones beyond it told so at once (socat itself would make
# them wait in silence). The few spare processes are for those refusals.
setsid socat TCP-LISTEN:"$app_port",bind=127.0.0.1,reuseaddr,fork,max-children=$((sessions + 4)) \
  EXEC:"$build/yoxapp --web --out $out --sessions $sessions",nofork &
socat_pid=$!
setsid websockify --web "$build/web" 127.0.0.1:"$port" 127.0.0.1:"$app_port" 2>"$build/web-demo-websockify.log" &
websockify_pid=$!

# Up when both ports listen (read from the kernel's table: a connection to
# the program's port would start a session); a server that died, say on a
# port in use, ends the demo.
listening() { grep -q "^ *[0-9]*: 0100007F:$(printf %04X "$1") 00000000:0000 0A" /proc/net/tcp; }
tries=0
until listening "$port" && listening "$app_port"; do
  for pid in $socat_pid $websockify_pid; do
    kill -0 "$pid" 2>/dev/null || { echo "web-demo: a server did not start (is port $port or $app_port in use?); see $build/web-demo-websockify.log" >&2; exit 1; }
  done
  tries=$((tries + 1))
  [ $tries -lt 50 ] || { echo "web-demo: the servers did not answer within 5 s" >&2; exit 1; }
  sleep 0.1
done

echo "web-demo: open http://127.0.0.1:$port/ in a browser ($sessions sessions at once)"
echo "web-demo: applications land in $out/web-*/; the sessions' log follows here"
echo "web-demo: Ctrl+C stops it all"
wait
