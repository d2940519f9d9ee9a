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
# and every process it started is ended by its pid when it stops, whichever way it stops. A run whose
# server stops running its cycles starts again once on a new server; the logs of each run are in
# <work folder>/run-N. Nothing is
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

# A client that finds no server must fail, not start one on the sound card.
export JACK_NO_START_SERVER=1
export LV2_PATH="$lv2_folder"
export HOME="$work/home"
export XDG_CONFIG_HOME="$work/home/.config"
"$host_settings" "$XDG_CONFIG_HOME/Harrowmede/Zavrin/global-settings.json"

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

# Waits up to $1 tenths of a second, on the wall clock, for a command to succeed. The deadline is
# the wall clock's, not a count of tries: a try that itself waits (a query to a server that has
# stopped answering takes its full 5 s) must not stretch the wait fifty-fold.
wait_for() {
  local deadline=$(($(date +%s%N) / 1000000 + $1 * 100))
  shift
  while true; do
    if "$@" >/dev/null 2>&1; then return 0; fi
    if [ "$(($(date +%s%N) / 1000000))" -ge "$deadline" ]; then return 1; fi
    sleep 0.1
  done
}

# Every JACK client the script runs is bounded too: now and then a client hangs while it opens or
# closes its connection to the server (seen about once in 30 runs); a query killed after 5 s is
# simply asked again.
port_exists() {
  timeout 5 jack_lsp 2>/dev/null | grep -qx "$1"
}

# Whether port $1 is connected to port $2.
connected() {
  timeout 5 jack_lsp -c "$1" 2>/dev/null | grep -qx "   $2"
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

# A run that ends with this code met a JACK server that stopped running its cycles: clients could no
# longer open ("Driver is not running") and queries went unanswered. That is the machine (a busy or
# paused virtual machine holds the server's one thread up), not the plug-in, and the whole run starts
# again once, on a new server.
readonly server_stalled=75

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
# What the processes were doing, for the log of a run the server let down.
describe_stall() {
  echo "load: $(cat /proc/loadavg)"
  local pids
  pids=$(echo "$server_pid $jalv_pid" | xargs | tr ' ' ',')
  if [ -n "$pids" ]; then ps -L -o pid,tid,stat,wchan:28,pcpu,comm -p "$pids" 2>/dev/null || true; fi
  tail -n 20 "$run/jackd.log" 2>/dev/null || true
}

# Ends the run as the server's fault when the server no longer answers within 15 s (a query
# waits at most 5 s for a new client to be let in); returns when it does answer.
unless_server_stalled() {
  if wait_for 150 timeout 5 jack_lsp; then return 0; fi
  echo "the JACK server no longer answers: $*"
  describe_stall
  exit "$server_stalled"
}

# The plug-in's MIDI input port.
find_midi_in() {
  midi_in=$(timeout 5 jack_lsp -t zavrin 2>/dev/null | awk '/^zavrin:/ { port = $0 } /midi/ { print port }' | head -n 1)
  [ -n "$midi_in" ]
}

# Starts zavrin-jack-notes as client $1 holding the notes that follow, connects it to jalv, and
# waits until the notes went out. The client presses them only once it sees the connection, so a
# connection that comes late on a busy machine delays the notes instead of losing them.
start_sequence() {
  local name=$1
  shift
  "$notes_player" "$name" "$@" >"$run/$name.log" 2>&1 &
  started_pids+=($!)
  sequence_pid=$!
  if ! wait_for 100 port_exists "$name:out"; then
    unless_server_stalled "zavrin-jack-notes $name did not start"
    cat "$run/$name.log"
    echo "FAIL: zavrin-jack-notes $name did not start"
    exit 1
  fi
  # A connection made by a client that then hangs on closing stands: it is checked, not made again.
  timeout 5 jack_connect "$name:out" "$midi_in" >/dev/null 2>&1 || true
  if ! wait_for 50 connected "$name:out" "$midi_in"; then
    unless_server_stalled "zavrin-jack-notes $name was not connected"
    echo "FAIL: jack_connect could not connect $name:out to $midi_in"
    exit 1
  fi
  if ! wait_for 300 grep -q "^notes on at frame" "$run/$name.log"; then
    unless_server_stalled "zavrin-jack-notes $name sent nothing"
    cat "$run/$name.log"
    echo "FAIL: zavrin-jack-notes $name did not send its notes within 30 s of being connected"
    exit 1
  fi
}

# Sets recorder to the command recording both outputs for $2 seconds into $1, bounded. (A command
# rather than a function, so that run in the background its pid is the recorder's own.)
recorder_for() {
  recorder=(timeout $(($2 + 30)) jack_rec -f "$1" -d "$2" -b 16 zavrin:audio_out_1 zavrin:audio_out_2)
}

# After jack_rec could not record $1 (attempt $2): says so, and ends the run if the server no longer
# answers.
recording_refused() {
  echo "jack_rec could not record $1 (attempt $2):"
  cat "$1.log"
  unless_server_stalled "jack_rec was refused"
}

# Records both outputs for $2 seconds into $1. A client opening while the server's cycle is held up
# is refused after the server's fixed 5 s ("Driver is not running"): jack_rec refused so is asked once
# more, if the server answers by then.
record() {
  local attempt
  for attempt in 1 2; do
    recorder_for "$1" "$2"
    if "${recorder[@]}" >"$1.log" 2>&1; then return 0; fi
    recording_refused "$1" "$attempt"
  done
  fail "jack_rec could not record $1"
  return 1
}

# Starts recording both outputs for $2 seconds into $1 in the background, as record does, and returns
# once the recording runs (jack_rec's ports are connected, and it records from then on).
start_recording() {
  local attempt
  for attempt in 1 2; do
    recorder_for "$1" "$2"
    "${recorder[@]}" >"$1.log" 2>&1 &
    recording_pid=$!
    started_pids+=("$recording_pid")
    if wait_for 200 connected zavrin:audio_out_2 jackrec:input2; then return 0; fi
    stop_pid "$recording_pid"
    wait "$recording_pid" 2>/dev/null || true
    recording_refused "$1" "$attempt"
  done
  fail "jack_rec could not record $1"
  return 1
}

# Waits for the recording start_recording started to end; fails when it did not end well.
finish_recording() {
  if ! wait "$recording_pid"; then
    cat "$1.log"
    unless_server_stalled "jack_rec did not finish $1"
    fail "jack_rec did not finish $1"
    return 1
  fi
}

# Whether jalv has ended.
jalv_ended() {
  ! kill -0 "$jalv_pid" 2>/dev/null
}

# One whole run: a JACK server of its own, jalv with the plug-in, the notes, the recordings and their
# checks, all in folder $run. Runs in a subshell of its own, whose exit ends everything it started.
play_in_jalv() {
  local attempt=$1
  run="$work/run-$attempt"
  mkdir -p "$run"
  export JACK_DEFAULT_SERVER="zavrin-jalv-test-$$-$attempt"
  started_pids=()
  server_pid=""
  jalv_pid=""
  sequence_pid=""
  recording_pid=""

  trap cleanup EXIT
  trap 'exit 143' TERM

  echo "== JACK, dummy backend, server $JACK_DEFAULT_SERVER"
  # Synchronous mode (-S): the server waits for every client before it goes on, so a machine busy
  # with other work slows the test down instead of handing jack_rec the buffers of a client that
  # missed its turn; a client is given up only after 5 s (-t).
  jackd -S -t 5000 --no-realtime -d dummy -r 48000 -p 256 >"$run/jackd.log" 2>&1 &
  server_pid=$!
  started_pids+=("$server_pid")
  if ! timeout 30 jack_wait -w -t 25 >/dev/null 2>&1 || ! wait_for 100 timeout 5 jack_lsp; then
    echo "the JACK server did not answer within 40 s:"
    cat "$run/jackd.log"
    exit "$server_stalled"
  fi

  echo "== jalv"
  # jalv reads commands from standard input and ends at its end; a pipe this run holds keeps it
  # running until the run closes it.
  mkfifo "$run/jalv.in"
  exec 3<>"$run/jalv.in"
  jalv -t -n zavrin -x "$uri" <"$run/jalv.in" >"$run/jalv.out" 2>"$run/jalv.err" 3>&- &
  jalv_pid=$!
  started_pids+=("$jalv_pid")
  if ! wait_for 150 port_exists zavrin:audio_out_2; then
    unless_server_stalled "jalv's ports did not show"
    cat "$run/jalv.out" "$run/jalv.err"
    echo "FAIL: jalv did not come up with the plug-in's ports"
    exit 1
  fi
  midi_in=""
  if ! wait_for 50 find_midi_in; then
    unless_server_stalled "jalv's MIDI input did not show"
    timeout 5 jack_lsp -t
    echo "FAIL: jalv shows no MIDI input for the plug-in"
    exit 1
  fi
  echo "ports: zavrin:audio_out_1 zavrin:audio_out_2, MIDI in $midi_in"

  echo "== Chord pad 1 (note 36) held"
  # The chord's sound fades within a few seconds while held, and jack_rec can take seconds to open
  # on a busy machine: the recording starts first, and the press comes while it runs (the check
  # finds the press in it).
  local chord_start
  chord_start=$(($(date +%s%N) / 1000000))
  if start_recording "$run/chord.wav" 10; then
    start_sequence chords 36
    if finish_recording "$run/chord.wav"; then
      "$checker" chord "$run/chord.wav" || fail "the recording of chord pad 1"
    fi
  fi
  stop_pid "$sequence_pid"
  echo "chord check: $(seconds_since "$chord_start") ms"

  echo "== Phrase pad 1 (note 52) over chord pad 1, following the JACK transport and tempo"
  mkfifo "$run/transport.in"
  exec 4<>"$run/transport.in"
  jack_transport <"$run/transport.in" >"$run/transport.log" 2>&1 3>&- 4>&- &
  started_pids+=($!)
  local phrase_start
  phrase_start=$(($(date +%s%N) / 1000000))
  echo "master" >&4
  echo "tempo 100" >&4
  echo "locate 0" >&4
  # Chord pad 1 and phrase pad 1 held, first with the transport stopped, then rolling at 100 and at
  # 150 bpm.
  start_sequence phrases 36 52
  sleep 2
  record "$run/phrase-stopped.wav" 3 || true
  echo "play" >&4
  sleep 2
  record "$run/phrase-100.wav" 5 || true
  echo "stop" >&4
  echo "tempo 150" >&4
  echo "locate 0" >&4
  echo "play" >&4
  sleep 2
  record "$run/phrase-150.wav" 5 || true
  echo "stop" >&4
  stop_pid "$sequence_pid"
  "$checker" transport "$run/phrase-stopped.wav" "$run/phrase-100.wav" ||
    fail "the phrase does not follow the JACK transport"
  if [ "$check_tempo" = 1 ]; then
    "$checker" tempo "$run/phrase-100.wav" 100 "$run/phrase-150.wav" 150 ||
      fail "the phrase does not follow the JACK tempo"
  fi
  echo "transport and tempo checks: $(seconds_since "$phrase_start") ms"

  echo "== jalv ends"
  exec 4>&-
  exec 3>&-
  # jalv leaves the server's graph, which waits for the server's next cycle, then frees the
  # plug-in; on a busy machine that can take seconds, a plug-in that hangs while it is freed takes
  # forever.
  if ! wait_for 300 jalv_ended; then
    fail "jalv did not end within 30 s of its input closing"
  fi
  if grep -iE "assert|error|exception|terminate|segmentation" "$run/jalv.err" "$run/jalv.out"; then
    fail "jalv reported the lines above"
  fi

  # Cycles that ended late on the wall clock are harmless in synchronous mode; a client the server
  # gave up on would have left stale buffers in the recordings.
  local late lost
  late=$(grep -c "Process XRun" "$run/jackd.log" || true)
  lost=$(grep -cE "was not finished|Process error" "$run/jackd.log" || true)
  echo "JACK: $late cycles late on the wall clock, $lost given up"
  if [ "$lost" -ne 0 ]; then fail "JACK gave up waiting for a client $lost times; see $run/jackd.log"; fi
  if [ "$failures" -ne 0 ]; then
    echo "$failures checks failed; the logs are in $run"
    exit 1
  fi
}

# Each run gets 180 s; every wait in it is bounded, so only a server that stopped answering for
# good comes near that. A run past it is ended (its processes with it) and counts as such a stall.
result=1
for attempt in 1 2; do
  (set -e; play_in_jalv "$attempt") &
  run_pid=$!
  run_deadline=$((SECONDS + 180))
  while kill -0 "$run_pid" 2>/dev/null && [ "$SECONDS" -lt "$run_deadline" ]; do sleep 0.2; done
  if kill -0 "$run_pid" 2>/dev/null; then
    echo "the run did not end within 180 s: ended"
    kill -TERM "$run_pid" 2>/dev/null || true
  fi
  set +e
  wait "$run_pid"
  result=$?
  set -e
  if [ "$result" = 143 ]; then result=$server_stalled; fi
  if [ "$result" != "$server_stalled" ]; then break; fi
  echo "== the JACK server stopped running its cycles (run $attempt of 2)"
done
echo "whole test: $(seconds_since "$test_start") ms"
if [ "$result" = "$server_stalled" ]; then
  echo "FAIL: the JACK server stopped running its cycles in both runs; the logs are in $work"
  exit 1
fi
if [ "$result" != 0 ] || [ "$failures" -ne 0 ]; then
  echo "FAIL: the logs are in $work"
  exit 1
fi
echo "PASS: the plug-in plays and records in jalv"
