#!/usr/bin/env bash
# The application itself, started without a display: it runs the instrument without a window, and a
# termination request (as from a service manager, or Ctrl-C in its terminal) quits it cleanly with
# the instrument's state saved.
set -euo pipefail
app=$1

home=$(mktemp -d)
pid=""
cleanup()
{
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT
fail()
{
  echo "headless-app: $*" >&2
  cat "$home/log" >&2 || true
  exit 1
}

export HOME=$home XDG_CONFIG_HOME=$home/config JACK_DEFAULT_SERVER="zavrin-no-such-server-$$"
unset DISPLAY
"$app" >"$home/log" 2>&1 &
pid=$!

for _ in $(seq 1 600); do
  if grep -q "running without a window" "$home/log"; then break; fi
  kill -0 "$pid" 2>/dev/null || fail "the application ended before it was running"
  sleep 0.1
done
grep -q "running without a window" "$home/log" || fail "the application did not start within a minute"

kill -TERM "$pid"
for _ in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the application did not quit within 30 s of a termination request"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "the application quit with status $status"

settings="$home/config/Harrowmede/Zavrin/Zavrin.settings"
[ -f "$settings" ] || fail "no settings file at $settings"
grep -q 'name="filterState"' "$settings" || fail "the instrument's state was not saved"
echo "headless-app: started without a window, quit on request with its state saved"
