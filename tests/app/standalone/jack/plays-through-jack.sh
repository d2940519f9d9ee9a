#!/usr/bin/env bash
# Starts a JACK server of the test's own (dummy driver, no realtime scheduling, a server name no one
# else uses), runs the given test binary against it and ends the server by its process id.
set -euo pipefail
test_binary=$1

work=$(mktemp -d)
server="zavrin-test-$$"
jack_pid=""
cleanup()
{
  if [ -n "$jack_pid" ]; then
    kill "$jack_pid" 2>/dev/null || true
    wait "$jack_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

export JACK_DEFAULT_SERVER=$server
# JACK keeps its sockets under $JACK_PROMISCUOUS_SERVER or /dev/shm; the name alone keeps them apart.
jackd --no-realtime -n "$server" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
jack_pid=$!
if ! jack_wait -s "$server" -w -t 10 >/dev/null; then
  echo "plays-through-jack: the JACK server did not start:" >&2
  cat "$work/jackd.log" >&2
  exit 1
fi
ZAVRIN_JACK_TEST_SERVER=$server "$test_binary"
