#!/usr/bin/env bash
# Two dalmire-station processes on one sound server, as two radios on one band, with the
# server as a desktop runs it: queries answered by themselves, one after the other, a file
# stored with "#" and fetched back with "+". Each is asked once: a frame lost on this clean
# band is a fault, not bad luck. The receive audio of both stations is recorded. Both
# stations copy with the deep receiver: the standard one drops a character pair now and then
# at this S/N by the way it accepts tones (tests/modem/fixtures/answer-missing-two-characters.wav).
# With "loaded", both cores are kept busy beside them at the same priority (a build on the
# operator's machine), and the stations may not raise their sound threads' priority, as a
# user without real-time rights cannot: the transmitted signal must still not break off.
# Usage: two_stations.sh DALMIRE_STATION pulseaudio|pipewire RATE [QUERIES] [loaded]
source "$(dirname "$0")/lib.sh"
STATION=$1
KIND=$2
RATE=$3
QUERIES=${4:-${DALMIRE_QUERIES:-4}}
LOADED=${5:-}

start_sound_server "$KIND" "$RATE"
start_band_noise
# The band as a third receiver hears it, for telling on a failure whether a frame went out
# whole.
parec --device=dalmire.monitor --raw --format=float32le --rate=12000 --channels=1 \
  --client-name=band-recorder >"$WORK/band.raw" 2>>"$WORK/noise.log" &
PIDS+=($!)
# Entry 0: the sound server's default devices, where a new operator's setup points.
device=0
"$STATION" --list-devices | grep -q $'^0\tDefault device of the sound server\t' ||
  fail "the sound server's default is not entry 0: $("$STATION" --list-devices)"

if [ "$LOADED" = loaded ]; then
  command -v stress-ng >/dev/null || fail "stress-ng is missing"
  stress-ng --cpu "$(nproc)" --cpu-method matrixprod --quiet >"$WORK/stress.log" 2>&1 &
  PIDS+=($!)
  LOGS+=("$WORK/stress.log")
  # Without CAP_SYS_NICE (the tests run as root) and with no real-time limit: what an
  # operator's user account gets.
  STATION_PREFIX=(setpriv --bounding-set=-sys_nice --inh-caps=-sys_nice prlimit --rtprio=0 --nice=0 --)
fi

a=$WORK/a
b=$WORK/b
setup_file "$a" Q1AAA "$device"
setup_file "$b" Q2BBB "$device"
start_station "$a" --speed 6 --receiver deep --record-rx "$WORK/a-rx.wav"
pid_a=$STATION_PID
start_station "$b" --speed 6 --receiver deep --record-rx "$WORK/b-rx.wav"
pid_b=$STATION_PID
wait_for "$a/err" '^dalmire-station: receiving as Q1AAA in ' 60
wait_for "$b/err" '^dalmire-station: receiving as Q2BBB in ' 60
# A receiver needs a few seconds of the band before it copies a frame from its first
# character; an operator listens first, too.
sleep 5
# Starting, neither station put anything on the band: a tone there would key a radio's VOX.
# In the tones' band the noise alone stays far under half of full scale.
peak=$(sox -t raw -r 12000 -e floating-point -b 32 -c 1 "$WORK/band.raw" -n sinc 1000-2500 stat 2>&1 |
  awk '/^Maximum amplitude/ { print $3 }')
awk -v p="$peak" 'BEGIN { exit !(p != "" && p < 0.5) }' ||
  fail "a station put a tone on the band while starting (peak $peak)"

# answers DIR REGEX: how many lines of DIR/out match.
answers() { { grep -Ec -- "$2" "$1/out" 2>/dev/null || true; } | tail -n 1; }

# diagnose: the band and both stations' receive audio, decoded, shown with the logs.
diagnose() {
  [ -n "${DALMIRE_MODEM:-}" ] || return 0
  sox -t raw -r 12000 -e floating-point -b 32 -c 1 "$WORK/band.raw" "$WORK/band.wav" 2>/dev/null &&
    "$DALMIRE_MODEM" decode --receiver deep --speed 6 "$WORK/band.wav" >"$WORK/band-decoded.txt" 2>&1 || true
  local side
  for side in a b; do
    "$DALMIRE_MODEM" decode --receiver deep --speed 6 "$WORK/$side-rx.wav" >"$WORK/$side-rx-decoded.txt" 2>&1 || true
    # Where each station's receive audio sits on the band: a step inside a receive period
    # is audio the station lost.
    "$(dirname "$0")/align_receive.py" "$WORK/band.raw" "$WORK/$side-rx.wav" \
      >"$WORK/$side-rx-aligned.txt" 2>&1 || true
    LOGS+=("$WORK/$side-rx-decoded.txt" "$WORK/$side-rx-aligned.txt")
  done
  LOGS+=("$WORK/band-decoded.txt" "$a/out" "$b/out")
}

# ask DIR TEXT REGEX: sends TEXT once and waits for one more line matching REGEX. At 6 baud
# a query is about 7 s on the air, the reply delay at most 5.6 s, the reply about 8 s.
ask() {
  local dir=$1 text=$2 pattern=$3 before i
  before=$(answers "$dir" "$pattern")
  send_line "$dir" "$text"
  for ((i = 0; i < 300; i++)); do
    [ "$(answers "$dir" "$pattern")" -gt "$before" ] && return 0
    sleep 0.2
  done
  diagnose
  fail "no answer to \"$text\" within 60 s ($((before)) of the earlier ones answered)"
}

start=$(date +%s)
for ((q = 1; q <= QUERIES; q++)); do
  ask "$a" 'Q2BBB?' 'Q2BBB:snr=-?[0-9]+dB'
  wait_for_state "$b" receiving 60
done
echo "$QUERIES of $QUERIES queries answered in $(($(date +%s) - start)) s"

ask "$a" 'Q2BBB#[note.txt]meet at 5' 'Q2BBB:ack'
[ "$(cat "$b/Shared/note.txt")" = 'meet at 5  ' ] || fail "Q2BBB stored: $(od -c "$b/Shared/note.txt")"
wait_for "$b/err" '^dalmire-station: message waiting' 10
wait_for_state "$b" receiving 60

ask "$a" 'Q2BBB+[note.txt]' 'Q2BBB:\[note\.txt\]meet at 5'
# The reply is a store at the asking station: the file, one line longer for its own
# trailing blanks and end.
for ((i = 0; i < 50; i++)); do [ -f "$a/Shared/note.txt" ] && break; sleep 0.2; done
printf 'meet at 5  \n  \n' | cmp - "$a/Shared/note.txt" || fail "Q1AAA stored: $(od -c "$a/Shared/note.txt")"

# The sound server never dropped a stream, and neither station printed a sound library's
# own messages.
for dir in "$a" "$b"; do
  ! grep -q 'sound system' "$dir/err" || fail "$dir: $(grep 'sound system' "$dir/err")"
  if [ "$LOADED" = loaded ]; then
    grep -q '^dalmire-station: the sound threads run at normal priority ' "$dir/err" ||
      fail "$dir did not say its sound threads run at normal priority"
  fi
  ! grep -Eq 'ALSA lib|Expression .* failed|pa_linux_alsa' "$dir/err" ||
    fail "$dir printed a sound library's messages"
done

# Both heard each other, and both shut down in order within 2 s and kept their setup.
grep -q '^Q1AAA, ' "$b/Heardlog.txt" || fail "Q2BBB did not log Q1AAA"
grep -q '^Q2BBB, ' "$a/Heardlog.txt" || fail "Q1AAA did not log Q2BBB"
stop_station "$pid_a"
[ "$STOP_STATUS" -eq 0 ] || fail "Q1AAA exit $STOP_STATUS"
stop_station "$pid_b"
[ "$STOP_STATUS" -eq 0 ] || fail "Q2BBB exit $STOP_STATUS"
[ "$(sed -n 8p "$a/DALMIREv042_setup.txt")" = Q1AAA ] || fail "Q1AAA setup file"
[ "$(sed -n 9,10p "$b/DALMIREv042_setup.txt" | tr '\n' ' ')" = "$device $device " ] ||
  fail "Q2BBB setup file"
[ "$(cat "$b/DALMIREv042_devices.txt")" = $'server:\nserver:' ] ||
  fail "Q2BBB device names: $(cat "$b/DALMIREv042_devices.txt")"
grep -q '^dalmire-station: shutting down on SIGTERM$' "$a/err" || fail "no shutdown line"
# The recording holds the receive audio at 12000 per second.
soxi "$WORK/a-rx.wav" | grep -q 'Sample Rate *: 12000' || fail "receive recording: $(soxi "$WORK/a-rx.wav")"
echo "two stations on $KIND at $RATE Hz${LOADED:+ ($LOADED)}: $QUERIES queries, store and fetch passed"
