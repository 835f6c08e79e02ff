#!/usr/bin/env bash
# Starts the reference server with the demo workshop and opens the desktop window
# (or prints the browser address when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
PORT=${PORT:-8790}
mkdir -p var
chmod 700 var

# The demo owner's password is generated once and kept beside the database.
if [[ ! -s var/demo-password ]]; then
  (umask 077; head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16 > var/demo-password)
fi
chmod 600 var/demo-password
export KELVANE_DEMO_PASSWORD
KELVANE_DEMO_PASSWORD=$(cat var/demo-password)

"$BUILD_DIR/bin/kelvane-server" --listen "127.0.0.1:$PORT" --db var/kelvane.db \
  --web web/dist --seed-demo --uploads var/uploads &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null' EXIT INT TERM

for _ in $(seq 1 100); do
  curl -fsS -o /dev/null -I "http://127.0.0.1:$PORT/api" 2>/dev/null && break
  kill -0 $server 2>/dev/null || { echo "run: the server stopped during start-up" >&2; exit 1; }
  sleep 0.1
done

cat <<INFO

Kelvane is running.
  Server:   http://127.0.0.1:$PORT/api
  Sign in:  owner@demo.kelvane.test  /  $KELVANE_DEMO_PASSWORD
            or company code DEMO01, login "owner", same password
INFO

if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  echo "  Window:   opening the Kelvane desktop window"
  echo
  "$BUILD_DIR/bin/kelvane"
else
  echo "  Browser:  http://127.0.0.1:$PORT/  (no display found for the desktop window)"
  echo
  echo "Press Ctrl+C to stop."
  wait $server
fi
