#!/usr/bin/env bash
# The LV2 plug-in in a real host: jalv on JACK's dummy backend, fed MIDI by zavrin-jack-notes, recorded
# by jack_rec, with the tempo and transport set by jack_transport. Needs no sound card and no display.
#
#   jalv-real-host.sh <folder holding Zavrin.lv2> <plug-in URI> <zavrin-recording-check>
#                     <zavrin-host-settings> <zavrin-jack-notes> <work folder> [tempo]
#
# With "tempo" it also checks that, with host sync on, the phrase's steps follow the JACK tempo.
#
# Everything it starts gets a server of its own (parallel runs never meet), every wait is bounded,
# and every process it started is ended by its pid when it stops, whichever way it stops. Nothing is
# installed into ~/.lv2 and nothing is written into the user's folders: the plug-in is found through
# LV2_PATH, and HOME and XDG_CONFIG_HOME point into the work folder, where the plug-in finds global
# settings with host sync switched on.
set -euo pipefail

if [ $# -lt 6 ] || [ $# -gt 7 ] || { [ $# -eq 7 ] && [ "$7" != tempo ]; }; then
  echo "usage: $0 <lv2 folder> <uri> <zavrin-recording-check> <zavrin-host-settings> <zavrin-jack-notes> <work folder> [tempo]" >&2
  exit 64
fi
check_tempo=0
if [ $# -eq 7 ]; then check_tempo=1; fi
lv2_folder=$(cd "$1" && pwd)
uri=$2
checker=$3
host_settings=$4
notes_player=$5
work=$6
rm -rf "$work"
mkdir -p "$work/home/.config"
work=$(cd "$work" && pwd)

export JACK_DEFAULT_SERVER="zavrin-jalv-test-$$"
# A client that finds no server must fail, not start one on the sound card.
export JACK_NO_START_SERVER=1
export LV2_PATH="$lv2_folder"
export HOME="$work/home"
export XDG_CONFIG_HOME="$work/home/.config"
"$host_settings" "$XDG_CONFIG_HOME/Harrowmede/Zavrin/global-settings.json"

started_pids=()
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Ends one process we started: politely, then for good after two seconds.
stop_pid() {
  local pid=$1
  kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 20); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

cleanup() {
  # Newest first: the clients before the server they talk to.
  local i
  for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
    stop_pid "${started_pids[i]}"
  done
  for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
    wait "${started_pids[i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT

# Waits up to $1 tenths of a second for a command to succeed.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq 1 "$tenths"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Every JACK client the script runs is bounded too: now and then a client hangs while it opens or
# closes its connection to the server (seen about once in 30 runs); a query killed after 5 s is
# simply asked again.
port_exists() {
  timeout 5 jack_lsp 2>/dev/null | grep -qx "$1"
}

# Sets midi_in to the plug-in's MIDI input port.
find_midi_in() {
  midi_in=$(timeout 5 jack_lsp -t zavrin 2>/dev/null | awk '/^zavrin:/ { port = $0 } /midi/ { print port }' | head -n 1)
  [ -n "$midi_in" ]
}

seconds_since() {
  echo "$(($(date +%s%N) / 1000000 - $1))"
}
test_start=$(($(date +%s%N) / 1000000))

echo "== lv2ls and lv2info"
if ! lv2ls | grep -qx "$uri"; then fail "lv2ls does not list $uri"; fi
if ! lv2info "$uri" >"$work/lv2info.txt" 2>&1 || grep -qiE "error|not found" "$work/lv2info.txt"; then
  fail "lv2info cannot read the plug-in's TTL:"
  cat "$work/lv2info.txt"
fi

echo "== JACK, dummy backend, server $JACK_DEFAULT_SERVER"
# Synchronous mode (-S): the server waits for every client before it goes on, so a machine busy with
# other work slows the test down instead of handing jack_rec the buffers of a client that missed its
# turn; a client is given up only after 5 s (-t).
# A server that does not answer within its deadline on a busy machine is ended and started once more;
# a second one that does not answer fails the test.
server_started=0
for attempt in 1 2; do
  jackd -S -t 5000 --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd-$attempt.log" 2>&1 &
  server_pid=$!
  started_pids+=("$server_pid")
  if timeout 30 jack_wait -w -t 25 >/dev/null 2>&1 && wait_for 100 timeout 5 jack_lsp; then
    server_started=1
    ln -sf "jackd-$attempt.log" "$work/jackd.log"
    break
  fi
  echo "the JACK server did not answer within 30 s (attempt $attempt):"
  cat "$work/jackd-$attempt.log"
  stop_pid "$server_pid"
  wait "$server_pid" 2>/dev/null || true
done
if [ "$server_started" != 1 ]; then
  echo "FAIL: the JACK server did not start"
  exit 1
fi

echo "== jalv"
# jalv reads commands from standard input and ends at its end; a pipe this script holds keeps it
# running until the script closes it.
mkfifo "$work/jalv.in"
exec 3<>"$work/jalv.in"
jalv -t -n zavrin -x "$uri" <"$work/jalv.in" >"$work/jalv.out" 2>"$work/jalv.err" 3>&- &
jalv_pid=$!
started_pids+=("$jalv_pid")
if ! wait_for 150 port_exists zavrin:audio_out_2; then
  cat "$work/jalv.out" "$work/jalv.err"
  echo "FAIL: jalv did not come up with the plug-in's ports"
  exit 1
fi
midi_in=""
if ! wait_for 50 find_midi_in; then
  timeout 5 jack_lsp -t
  echo "FAIL: jalv shows no MIDI input for the plug-in"
  exit 1
fi
echo "ports: zavrin:audio_out_1 zavrin:audio_out_2, MIDI in $midi_in"

# Starts zavrin-jack-notes as client $1 holding the notes that follow, connects it to jalv, and waits
# until the notes went out. The client presses them only once it sees the connection, so a connection
# that comes late on a busy machine delays the notes instead of losing them.
start_sequence() {
  local name=$1
  shift
  "$notes_player" "$name" "$@" >"$work/$name.log" 2>&1 &
  started_pids+=($!)
  sequence_pid=$!
  if ! wait_for 100 port_exists "$name:out"; then
    cat "$work/$name.log"
    echo "FAIL: zavrin-jack-notes $name did not start"
    exit 1
  fi
  # A connection made by a client that then hangs on closing stands: it is checked, not made again.
  timeout 5 jack_connect "$name:out" "$midi_in" >/dev/null 2>&1 || true
  if ! wait_for 50 connected "$name:out" "$midi_in"; then
    echo "FAIL: jack_connect could not connect $name:out to $midi_in"
    exit 1
  fi
  if ! wait_for 300 grep -q "^notes on at frame" "$work/$name.log"; then
    cat "$work/$name.log"
    echo "FAIL: zavrin-jack-notes $name did not send its notes within 30 s of being connected"
    exit 1
  fi
}

# Whether port $1 is connected to port $2.
connected() {
  timeout 5 jack_lsp -c "$1" 2>/dev/null | grep -qx "   $2"
}

# Records both outputs for $2 seconds into $1.
# A client opening while the server's cycle is held up is refused after the server's fixed 5 s
# ("Driver is not running"): that is the machine, not the recording, when the server runs its cycles
# again afterwards and nothing was given up (the end of the test checks jackd.log for that). jack_rec
# refused so is asked once more; a second refusal, or a recording that does not finish, fails.
record() {
  local attempt
  for attempt in 1 2; do
    if timeout $(($2 + 30)) jack_rec -f "$1" -d "$2" -b 16 zavrin:audio_out_1 zavrin:audio_out_2 \
      >"$1.log" 2>&1; then
      return 0
    fi
    echo "jack_rec could not record $1 (attempt $attempt):"
    cat "$1.log"
    tail -n 20 "$work/jackd.log"
    if [ "$attempt" = 1 ] && ! wait_for 300 port_exists zavrin:audio_out_1; then break; fi
  done
  fail "jack_rec could not record $1"
}

echo "== Chord pad 1 (note 36) held"
start_sequence chords 36
chord_start=$(($(date +%s%N) / 1000000))
record "$work/chord.wav" 3
stop_pid "$sequence_pid"
"$checker" chord "$work/chord.wav" || fail "the recording of chord pad 1"
echo "chord check: $(seconds_since "$chord_start") ms"

echo "== Phrase pad 1 (note 52) over chord pad 1, following the JACK transport and tempo"
mkfifo "$work/transport.in"
exec 4<>"$work/transport.in"
jack_transport <"$work/transport.in" >"$work/transport.log" 2>&1 3>&- 4>&- &
started_pids+=($!)
phrase_start=$(($(date +%s%N) / 1000000))
echo "master" >&4
echo "tempo 100" >&4
echo "locate 0" >&4
# Chord pad 1 and phrase pad 1 held, first with the transport stopped, then rolling at 100 and at
# 150 bpm.
start_sequence phrases 36 52
sleep 2
record "$work/phrase-stopped.wav" 3
echo "play" >&4
sleep 2
record "$work/phrase-100.wav" 5
echo "stop" >&4
echo "tempo 150" >&4
echo "locate 0" >&4
echo "play" >&4
sleep 2
record "$work/phrase-150.wav" 5
echo "stop" >&4
stop_pid "$sequence_pid"
"$checker" transport "$work/phrase-stopped.wav" "$work/phrase-100.wav" ||
  fail "the phrase does not follow the JACK transport"
if [ "$check_tempo" = 1 ]; then
  "$checker" tempo "$work/phrase-100.wav" 100 "$work/phrase-150.wav" 150 ||
    fail "the phrase does not follow the JACK tempo"
fi
echo "transport and tempo checks: $(seconds_since "$phrase_start") ms"

echo "== jalv ends"
exec 4>&-
exec 3>&-
# jalv leaves the server's graph, which waits for the server's next cycle, then frees the plug-in;
# on a busy machine that can take seconds, a plug-in that hangs while it is freed takes forever.
for _ in $(seq 1 300); do
  kill -0 "$jalv_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$jalv_pid" 2>/dev/null; then
  fail "jalv did not end within 30 s of its input closing"
fi
if grep -iE "assert|error|exception|terminate|segmentation" "$work/jalv.err" "$work/jalv.out"; then
  fail "jalv reported the lines above"
fi

# Cycles that ended late on the wall clock are harmless in synchronous mode; a client the server
# gave up on would have left stale buffers in the recordings.
late=$(grep -c "Process XRun" "$work/jackd.log" || true)
lost=$(grep -cE "was not finished|Process error" "$work/jackd.log" || true)
echo "JACK: $late cycles late on the wall clock, $lost given up"
if [ "$lost" -ne 0 ]; then fail "JACK gave up waiting for a client $lost times; see $work/jackd.log"; fi
echo "whole test: $(seconds_since "$test_start") ms"
if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed; the logs are in $work"
  exit 1
fi
echo "PASS: the plug-in plays and records in jalv"
