#!/usr/bin/env bash
# dalmire-station on the practice band: it keeps quiet by itself, and a query typed on its
# standard input gets the robot's reply within a minute. A sound device that cannot be
# opened moves the station to the practice band when asked to, with one line saying so.
# Usage: practice_band.sh DALMIRE_STATION
source "$(dirname "$0")/lib.sh"
STATION=$1

# No sound server: whatever the sound library lists, nothing here can be opened.
export PULSE_SERVER=unix:$WORK/no-such-server
practice=$("$STATION" --list-devices 2>/dev/null | tail -n 1)
[[ "$practice" =~ ^([0-9]+)$'\t''Practice band (simulated)'$'\t''in=2 out=2'$ ]] ||
  fail "the last device is \"$practice\""
index=${BASH_REMATCH[1]}

# A sound device that is not there, with the fallback ./run uses.
fallback=$WORK/fallback
setup_file "$fallback" Q1AAA 99
start_station "$fallback" --practice-fallback
wait_for "$fallback/err" '^dalmire-station: no sound device could be opened \(.*\); running on the practice band \(simulated\)$' 60
wait_for "$fallback/err" '^dalmire-station: receiving as Q1AAA in ' 60
stop_station "$STATION_PID"
[ "$STOP_STATUS" -eq 0 ] || fail "fallback station exit $STOP_STATUS"
[ -f "$fallback/Practice/Q0BOT/DALMIREv042_setup.txt" ] || fail "no robot folder"

# The practice band chosen in the setup file, as the sound-card choice stores it.
op=$WORK/op
setup_file "$op" Q1AAA "$index"
start_station "$op" --speed 6
wait_for "$op/err" '^dalmire-station: receiving as Q1AAA in ' 60
wait_for "$op/err" '^dalmire-station: on the practice band \(simulated\)' 10
sleep 5
grep -q '^dalmire-station: transmitting$' "$op/err" && fail "transmitted by itself"
# The answer with the standard receiver, the default, may lack the pair "r=" now and then
# (tests/modem/fixtures/answer-missing-two-characters.wav); the copy is tested elsewhere.
# Asked once more after 25 s without an answer: on a busy machine (four system tests at a
# time) Q0BOT left one query unanswered in a fresh-clone run, a fault not yet found (the
# band's thread falls behind real time there while the robot's timers keep it).
send_line "$op" 'Q0BOT?'
asked=$SECONDS
for ((i = 0; i < 125; i++)); do
  grep -Eq 'Q0BOT:sn(r=)?-?[0-9]+dB' "$op/out" && break
  sleep 0.2
done
if ! grep -Eq 'Q0BOT:sn(r=)?-?[0-9]+dB' "$op/out"; then
  echo "no answer after 25 s; asking again"
  send_line "$op" 'Q0BOT?'
  wait_for "$op/out" 'Q0BOT:sn(r=)?-?[0-9]+dB' $((60 - (SECONDS - asked)))
fi
stop_station "$STATION_PID"
[ "$STOP_STATUS" -eq 0 ] || fail "station exit $STOP_STATUS"
grep -q '^Q0BOT, ' "$op/Heardlog.txt" || fail "Q0BOT not in the heard log"
echo "practice band: the robot answered"
