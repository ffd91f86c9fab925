#!/usr/bin/env bash
# The private sound server itself, before any station uses it: a 1000 Hz tone played into
# the sink comes back from the monitor at the level played, at the server's rate, clean;
# the band noise comes back at its set level, under 6000 Hz.
# Usage: sound_server_check.sh pulseaudio|pipewire 48000|44100|12000
source "$(dirname "$0")/lib.sh"
KIND=$1
RATE=$2

start_sound_server "$KIND" "$RATE"
server=$(pactl info | sed -n 's/^Server Name: //p')
sink=$(pactl list sinks | awk '/^\tName: dalmire$/ { s = 1 } s && /^\tSample Spe/ { sub(/.*: /, ""); print; exit }')
echo "$KIND $RATE: $server, sink dalmire: $sink"
[[ "$sink" == *" ${RATE}Hz" ]] || fail "the sink runs at $sink, not $RATE Hz"

# record FILE: two seconds of the monitor at the server's rate, as 32-bit floats.
record() {
  local bytes=$((RATE * 2 * 4 * 2))
  { parec --raw --format=float32le --rate="$RATE" --channels=2 --latency-msec=20 \
    --client-name=check-record -d dalmire.monitor 2>>"$WORK/record.log" || true; } |
    head -c "$bytes" >"$1"
  [ "$(stat -c %s "$1")" -eq "$bytes" ] || fail "the monitor gave $(stat -c %s "$1") bytes of $bytes"
}

# level FILE [EFFECT...]: the left channel's rms in dBFS after the sox effects given,
# without the filters' own transients at both ends.
level() {
  local file=$1
  shift
  sox -t raw -r "$RATE" -c 2 -e floating-point -b 32 "$file" -n remix 1 "$@" trim 0.1 -0.1 stats 2>&1 |
    awk '/^RMS lev dB/ { print $4 }'
}

# near A B TOLERANCE: |A - B| <= TOLERANCE.
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; exit !(d <= t && d >= -t) }'; }

# frequency FILE: the left channel's frequency from its rising zero crossings, to 0.1 Hz.
frequency() {
  sox -t raw -r "$RATE" -c 2 -e floating-point -b 32 "$1" -t dat - remix 1 | awk '
    /^;/ { next }
    p < 0 && $2 >= 0 { t = $1 - $2 * ($1 - pt) / ($2 - p); if (!n++) first = t; last = t }
    { p = $2; pt = $1 }
    END { printf "%.1f", (n - 1) / (last - first) }'
}

# The tone: a 1000 Hz sine of amplitude 0.5 (-9.03 dBFS rms) in both channels, at 100%.
played=-9.03
rm -f "$WORK/tone.fifo"
mkfifo "$WORK/tone.fifo"
sox -r "$RATE" -c 1 -n -t raw -e floating-point -b 32 -c 2 "$WORK/tone.fifo" \
  synth sine 1000 vol 0.5 remix 1 1 2>>"$WORK/tone.log" &
tone_pids=($!)
PIDS+=($!)
pacat -v --playback --raw --format=float32le --rate="$RATE" --channels=2 --volume=65536 \
  --client-name=check-tone <"$WORK/tone.fifo" 2>>"$WORK/tone.log" &
tone_pids+=($!)
PIDS+=($!)
LOGS+=("$WORK/tone.log" "$WORK/record.log")
volume=$(playing_volume check-tone) || fail "the tone did not start"
[[ "$volume" == *"front-left: 65536 / 100%"*"front-right: 65536 / 100%"* ]] || fail "the tone plays at $volume"
# What a client gets when it asks for nothing: the tone's pacat asked for no latency.
for ((i = 0; i < 50; i++)); do grep -q 'Buffer metrics' "$WORK/tone.log" && break; sleep 0.1; done
awk -v r="$RATE" -F'[=,]' '/Buffer metrics/ { printf "a client asking for no latency gets tlength %.0f ms, minreq %.0f ms\n", $4 / (r * 8) * 1000, $8 / (r * 8) * 1000 }' "$WORK/tone.log"
sleep 0.5
record "$WORK/tone.raw"
stop_pids "${tone_pids[@]}"

tone=$(level "$WORK/tone.raw")
in_band=$(level "$WORK/tone.raw" sinc -t 50 900-1100)
# What is left without the tone: gaps, clicks, distortion, a wrong rate.
rest=$(level "$WORK/tone.raw" sinc -t 50 1100-900)
frequency=$(frequency "$WORK/tone.raw")
echo "tone: played $played dBFS, monitor $tone dBFS ($in_band dBFS at 900-1100 Hz," \
  "$rest dBFS elsewhere), $frequency Hz"
near "$tone" "$played" 0.5 || fail "the tone came back at $tone dBFS, played at $played"
near "$in_band" "$played" 0.5 || fail "the tone is not at 1000 Hz: $in_band dBFS there"
awk -v r="$rest" 'BEGIN { exit !(r < -60) }' || fail "$rest dBFS besides the tone"
near "$frequency" 1000 0.5 || fail "the tone came back at $frequency Hz"

# The band noise: 0.1095 rms (-19.21 dBFS), 20 dB under a unit tone's 1/2 in 0-2500 Hz.
start_band_noise
sleep 0.5
record "$WORK/noise.raw"
noise=$(level "$WORK/noise.raw")
band=$(level "$WORK/noise.raw" sinc -t 50 -2500)
expected=$(awk -v r="$NOISE_RMS" 'BEGIN { printf "%.2f", 20 * log(r) / log(10) }')
snr=$(awk -v b="$band" 'BEGIN { printf "%.1f", 10 * log(0.5) / log(10) - b }')
echo "band noise: set $expected dBFS, monitor $noise dBFS; 0-2500 Hz $band dBFS" \
  "(S/N of a unit tone $snr dB)"
near "$noise" "$expected" 0.5 || fail "the band noise came back at $noise dBFS, set at $expected"
near "$snr" 20 0.5 || fail "a unit tone would stand $snr dB over the noise in 2500 Hz"
if [ "$RATE" -gt 12000 ]; then
  above=$(level "$WORK/noise.raw" sinc -t 50 6500)
  echo "band noise above 6500 Hz: $above dBFS"
  awk -v a="$above" -v n="$noise" 'BEGIN { exit !(a < n - 40) }' ||
    fail "the band noise reaches above 6500 Hz: $above dBFS"
fi
echo "sound server check: $KIND at $RATE Hz passed"
