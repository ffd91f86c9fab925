#!/usr/bin/env bash
# Two dalmire-station processes on one sound server, as two radios on one band: a query
# answered by itself, a file stored with "#" and fetched back with "+".
# Usage: two_stations.sh DALMIRE_STATION
source "$(dirname "$0")/lib.sh"
STATION=$1

start_pulse
start_band_noise
device=$(pulse_device)
[ -n "$device" ] || fail "PortAudio lists no \"pulse\" device"

a=$WORK/a
b=$WORK/b
setup_file "$a" Q1AAA "$device"
setup_file "$b" Q2BBB "$device"
start_station "$a" --speed 6
pid_a=$STATION_PID
start_station "$b" --speed 6
pid_b=$STATION_PID
wait_for "$a/err" '^dalmire-station: receiving as Q1AAA in ' 60
wait_for "$b/err" '^dalmire-station: receiving as Q2BBB in ' 60
# A receiver needs a few seconds of the band before it copies a frame from its first
# character; an operator listens first, too.
sleep 5

# Directed frames travel at about three characters a second at 6 baud; each step below
# is one or two frames and a reply delay of up to six seconds.
# A frame can be lost on a real-time band on a busy machine: like an operator, the test
# asks again when nothing came back after a minute, up to twice, but only where asking
# again changes nothing: a query, or a store or fetch whose file never arrived.
ask() {
  local dir=$1 text=$2 pattern=$3 again_unless=${4:-} i try
  send_line "$dir" "$text"
  for ((try = 1; try <= 2; try++)); do
    for ((i = 0; i < 300; i++)); do
      grep -Eq -- "$pattern" "$dir/out" && return 0
      sleep 0.2
    done
    if [ -n "$again_unless" ] && [ -e "$again_unless" ]; then return 0; fi
    echo "nothing back after 60 s for \"$text\"; asking again"
    send_line "$dir" "$text"
  done
}

ask "$a" 'Q2BBB?' 'Q2BBB:snr=-?[0-9]+dB'
wait_for "$a/out" 'Q2BBB:snr=-?[0-9]+dB' 120
wait_for_state "$b" receiving 60

ask "$a" 'Q2BBB#[note.txt]meet at 5' 'Q2BBB:ack' "$b/Shared/note.txt"
wait_for "$a/out" 'Q2BBB:ack' 120
[ "$(cat "$b/Shared/note.txt")" = 'meet at 5  ' ] || fail "Q2BBB stored: $(od -c "$b/Shared/note.txt")"
wait_for "$b/err" '^dalmire-station: message waiting' 10
wait_for_state "$b" receiving 60

ask "$a" 'Q2BBB+[note.txt]' 'Q2BBB:\[note\.txt\]meet at 5' "$a/Shared/note.txt"
wait_for "$a/out" 'Q2BBB:\[note\.txt\]meet at 5' 120
# The reply is a store at the asking station: the file, one line longer for its own
# trailing blanks and end.
for ((i = 0; i < 50; i++)); do [ -f "$a/Shared/note.txt" ] && break; sleep 0.2; done
printf 'meet at 5  \n  \n' | cmp - "$a/Shared/note.txt" || fail "Q1AAA stored: $(od -c "$a/Shared/note.txt")"

# Both heard each other, and both shut down in order and kept their setup.
grep -q '^Q1AAA, ' "$b/Heardlog.txt" || fail "Q2BBB did not log Q1AAA"
grep -q '^Q2BBB, ' "$a/Heardlog.txt" || fail "Q1AAA did not log Q2BBB"
stop_station "$pid_a"
[ "$STOP_STATUS" -eq 0 ] || fail "Q1AAA exit $STOP_STATUS"
stop_station "$pid_b"
[ "$STOP_STATUS" -eq 0 ] || fail "Q2BBB exit $STOP_STATUS"
[ "$(sed -n 8p "$a/DALMIREv042_setup.txt")" = Q1AAA ] || fail "Q1AAA setup file"
[ "$(sed -n 9,10p "$b/DALMIREv042_setup.txt" | tr '\n' ' ')" = "$device $device " ] ||
  fail "Q2BBB setup file"
grep -q '^dalmire-station: shutting down on SIGTERM$' "$a/err" || fail "no shutdown line"
echo "two stations: query, store and fetch passed"
