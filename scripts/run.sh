#!/usr/bin/env bash
# Starts the reference server with the demo workshop and opens the desktop window on it
# (or prints the browser address when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
VAR_DIR=${VAR_DIR:-var}
PORT=${PORT:-8790}

fail() {
  echo "run: $*" >&2
  exit 1
}

[[ $PORT =~ ^[0-9]+$ ]] && ((PORT >= 1 && PORT <= 65535)) || fail "PORT must be a port number (1-65535), not '$PORT'"
# Whatever already answers on the port would pass for our server: refuse it up front.
if (: <>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then
  fail "port $PORT is already in use by another program; stop it or choose another port, e.g. make run PORT=8795"
fi

mkdir -p "$VAR_DIR"
chmod 700 "$VAR_DIR"

# The demo owner's password is generated once and kept beside the database.
if [[ ! -s $VAR_DIR/demo-password ]]; then
  (umask 077; head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16 > "$VAR_DIR/demo-password")
fi
chmod 600 "$VAR_DIR/demo-password"
# The server reads the password from the file, so it never sits in its environment.
export KELVANE_DEMO_PASSWORD_FILE=$VAR_DIR/demo-password
demo_password=$(cat "$VAR_DIR/demo-password")

# The server says when it listens; only that line (not an answer on the port) counts as started.
ready_log=$(mktemp)
"$BUILD_DIR/bin/kelvane-server" --listen "127.0.0.1:$PORT" --db "$VAR_DIR/kelvane.db" \
  --web web/dist --seed-demo --uploads "$VAR_DIR/uploads" > >(tee "$ready_log") &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -f "$ready_log"' EXIT
trap 'exit 130' INT TERM

started=
for _ in $(seq 1 600); do
  if grep -q "^kelvane-server listening on http://127.0.0.1:$PORT\$" "$ready_log"; then
    started=1
    break
  fi
  kill -0 $server 2>/dev/null || break
  sleep 0.1
done
if [[ -z $started ]]; then
  kill -0 $server 2>/dev/null && fail "the server did not report ready on 127.0.0.1:$PORT within 60 s"
  fail "the server did not start on 127.0.0.1:$PORT (see its message above)"
fi

cat <<INFO

Kelvane is running.
  Server:   http://127.0.0.1:$PORT/api
  Sign in:  owner@demo.kelvane.test  /  $demo_password
            or company code DEMO01, login "owner", same password
INFO

if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  echo "  Window:   opening the Kelvane desktop window"
  echo
  "$BUILD_DIR/bin/kelvane" --api-url "http://127.0.0.1:$PORT/api"
else
  echo "  Browser:  http://127.0.0.1:$PORT/  (no display found for the desktop window)"
  echo
  echo "Press Ctrl+C to stop."
  wait $server
fi
