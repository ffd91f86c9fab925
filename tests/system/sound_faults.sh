#!/usr/bin/env bash
# The sound server misbehaving under a running station: it goes away while the station
# receives and while it transmits, comes back, and stops answering altogether. The station
# keeps running, says so once per outage, never stays keyed, picks the device up again (also
# a sink unloaded and loaded again, as a USB radio unplugged), and a stop signal ends it in
# order within 2 s whatever the server does.
# Usage: sound_faults.sh DALMIRE_STATION pulseaudio|pipewire RATE
source "$(dirname "$0")/lib.sh"
STATION=$1
KIND=$2
RATE=$3

start_sound_server "$KIND" "$RATE"
start_band_noise
a=$WORK/a
b=$WORK/b
setup_file "$a" Q1AAA 0
setup_file "$b" Q2BBB 0
# The deep receiver, as in the two-station test: the standard one drops a character pair
# now and then off a real sound server.
start_station "$a" --speed 6 --receiver deep
pid_a=$STATION_PID
wait_for "$a/err" '^dalmire-station: receiving as Q1AAA in ' 60

count() { { grep -c -- "$2" "$1" 2>/dev/null || true; } | tail -n 1; }

# 1. Gone while receiving: one line when it goes, none while it stays away, one when it is
# back.
stop_sound_server
wait_for "$a/err" '^dalmire-station: the sound system is gone \(.*\); waiting for it to come back$' 10
sleep 6
[ "$(count "$a/err" 'sound system is gone')" -eq 1 ] || fail "outage told more than once: $(cat "$a/err")"
kill -0 "$pid_a" 2>/dev/null || fail "the station ended with the sound server"
restart_sound_server
wait_for "$a/err" '^dalmire-station: the sound system is back; streams restarted after [0-9]+ attempts?$' 15
[ "$(link_state "$a")" != transmitting ] || fail "transmitting after the outage"

# 2. Gone while transmitting: the transmission ends and the radio is unkeyed.
before=$(count "$a/err" '^dalmire-station: receiving$')
type_line "$a" "$(printf 'ryryryryry %.0s' {1..4})"
wait_for_state "$a" transmitting 30
stop_sound_server
wait_for "$a/err" 'transmission ended, radio unkeyed; waiting for it to come back$' 10
[ "$(count "$a/err" '^dalmire-station: receiving$')" -gt "$before" ] || fail "still transmitting"
restart_sound_server
for ((i = 0; i < 75; i++)); do
  [ "$(count "$a/err" 'sound system is back')" -ge 2 ] && break
  sleep 0.2
done
[ "$(count "$a/err" 'sound system is back')" -eq 2 ] || fail "second recovery: $(cat "$a/err")"

# 3. After all that, the station still transmits, hears and answers: the rest of its text
# goes out (text waiting in the transmit box holds automatic answers back), then a second
# station asks it.
send_line "$a" ''
wait_for_state "$a" receiving 60
start_station "$b" --speed 6 --receiver deep
wait_for "$b/err" '^dalmire-station: receiving as Q2BBB in ' 60
sleep 5
send_line "$b" 'Q1AAA?'
wait_for "$b/out" 'Q1AAA:snr=-?[0-9]+dB' 60

# 4. The sink unloaded under a receiving station, as a USB radio unplugged: the server
# moves the streams to its dummy device, which counts as gone (nothing would reach the
# air). One line; one more when a sink of that name is back and the default again.
wait_for_state "$a" receiving 60
gone=$(count "$a/err" 'sound system is gone')
back=$(count "$a/err" 'sound system is back')
module=$(pactl list short modules | awk '$2 == "module-null-sink" { print $1; exit }')
[ -n "$module" ] || fail "no null sink module: $(pactl list short modules)"
stop_band_noise
pactl unload-module "$module"
for ((i = 0; i < 50; i++)); do
  [ "$(count "$a/err" 'sound system is gone')" -gt "$gone" ] && break
  sleep 0.2
done
sleep 4
[ "$(count "$a/err" 'sound system is gone')" -eq $((gone + 1)) ] ||
  fail "the unplugged sink was told $(($(count "$a/err" 'sound system is gone') - gone)) times: $(cat "$a/err")"
pactl load-module module-null-sink sink_name=dalmire rate="$RATE" channels=2 >/dev/null
for ((i = 0; i < 50; i++)); do
  pactl set-default-sink dalmire 2>/dev/null && pactl set-default-source dalmire.monitor 2>/dev/null &&
    break
  sleep 0.2
done
for ((i = 0; i < 100; i++)); do
  [ "$(count "$a/err" 'sound system is back')" -gt "$back" ] && break
  sleep 0.2
done
[ "$(count "$a/err" 'sound system is back')" -eq $((back + 1)) ] ||
  fail "the sink came back unseen: $(cat "$a/err")"

# 5. A server that stops answering (stopped, not gone): SIGTERM still ends the station in
# order within 2 s, its setup file written.
rm -f "$a/DALMIREv042_setup.txt"
for pid in "${SOUND_PIDS[@]}"; do kill -STOP "$pid"; done
sleep 1
t0=$(date +%s%N)
kill -TERM "$pid_a"
for ((i = 0; i < 100; i++)); do kill -0 "$pid_a" 2>/dev/null || break; sleep 0.05; done
ms=$((($(date +%s%N) - t0) / 1000000))
for pid in "${SOUND_PIDS[@]}"; do kill -CONT "$pid"; done
kill -0 "$pid_a" 2>/dev/null && fail "still running ${ms} ms after SIGTERM"
wait "$pid_a" || fail "exit status $? after SIGTERM"
[ "$ms" -le 2000 ] || fail "SIGTERM took ${ms} ms"
[ "$(sed -n 8p "$a/DALMIREv042_setup.txt")" = Q1AAA ] || fail "setup file not written"
echo "sound faults on $KIND at $RATE Hz: outages told once, unkeyed, back again; SIGTERM in ${ms} ms"
