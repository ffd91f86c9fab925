#!/usr/bin/env bash
# What the operator meets when the hardware is not there: a sound device that cannot serve
# the station's format ends the program with the library's text and exit code 1; a serial
# port that does not exist leaves the station running without keying; a second station on
# a folder that has one is refused.
# Usage: start_failures.sh DALMIRE_STATION
source "$(dirname "$0")/lib.sh"
STATION=$1

start_pulse

# A device with outputs only, next to the sound server's own: PortAudio lists it with no
# inputs, so the receive stream's two input channels cannot open on it.
export HOME=$WORK/home
mkdir -p "$HOME"
cat >"$HOME/.asoundrc" <<'ASOUND'
pcm.playonly {
  type asym
  playback.pcm "null"
}
ASOUND

devices=$("$STATION" --list-devices 2>/dev/null)
playonly=$(awk -F'\t' '$2 == "playonly" { print $1 }' <<<"$devices")
[ -n "$playonly" ] || fail "no playonly device in: $devices"
grep -qx "$playonly	playonly	in=0 out=[0-9]*" <<<"$devices" || fail "listed as: $devices"

# expect_exit NAME CODE ERR_LINE ARGS...: the station started in its own folder ends with
# CODE and prints ERR_LINE on standard error.
expect_exit() {
  local name=$1 code=$2 line=$3
  shift 3
  local dir=$WORK/$name status=0
  setup_file "$dir" Q1AAA 0
  (cd "$dir" && timeout 60 "$STATION" "$@" </dev/null >out 2>err) || status=$?
  LOGS+=("$dir/err")
  [ "$status" -eq "$code" ] || fail "$name: exit $status, not $code"
  grep -qxF -- "$line" "$dir/err" || fail "$name: no line \"$line\""
}

expect_exit no-inputs 1 '[Portaudio input error] Invalid number of channels' --device playonly
expect_exit no-device 1 '[Portaudio input error] Invalid device' --device 99
expect_exit unknown-name 2 'dalmire-station: no sound device nosuchcard; --list-devices shows them' \
  --device nosuchcard
expect_exit bad-option 2 'dalmire-station: --keying takes ptt, cat, file, hamlib or vox' --keying rts

# The same device as the setup file's choice: the station ends the same way, and a choice
# that could not be opened is not remembered beside the setup file. With
# --practice-fallback it runs on the practice band and says which device failed.
status=0
setup_file "$WORK/bad-choice" Q1AAA "$playonly"
(cd "$WORK/bad-choice" && timeout 60 "$STATION" </dev/null >out 2>err) || status=$?
LOGS+=("$WORK/bad-choice/err")
[ "$status" -eq 1 ] || fail "bad-choice: exit $status, not 1"
[ ! -e "$WORK/bad-choice/DALMIREv042_devices.txt" ] ||
  fail "a choice that failed was remembered: $(cat "$WORK/bad-choice/DALMIREv042_devices.txt")"
dir=$WORK/bad-choice
start_station "$dir" --practice-fallback
wait_for "$dir/err" '^dalmire-station: receiving as Q1AAA' 60
grep -q '^dalmire-station: no sound device could be opened (input "playonly": ' "$dir/err" ||
  fail "the fallback did not name the device: $(cat "$dir/err")"
type_line "$dir" /quit
stop_station "$STATION_PID"
[ "$STOP_STATUS" -eq 0 ] || fail "bad-choice on the practice band: exit $STOP_STATUS"

# A remembered device that no longer opens (kept by an older version, or a card that went
# bad): every plain start ends as above, until --device names one that opens; that choice
# is kept, in the setup file and beside it, and the next plain start runs on it.
dir=$WORK/remembered
setup_file "$dir" Q1AAA 0
printf 'library:playonly\nlibrary:playonly\n' >"$dir/DALMIREv042_devices.txt"
status=0
(cd "$dir" && timeout 60 "$STATION" </dev/null >out 2>err) || status=$?
LOGS+=("$dir/err")
[ "$status" -eq 1 ] || fail "remembered: exit $status, not 1"
for args in "--device 0" ""; do
  # shellcheck disable=SC2086
  start_station "$dir" $args
  wait_for "$dir/err" '^dalmire-station: receiving as Q1AAA' 60
  type_line "$dir" /quit
  stop_station "$STATION_PID"
  [ "$STOP_STATUS" -eq 0 ] || fail "remembered, started with \"$args\": exit $STOP_STATUS"
  ! grep -q 'library:playonly' "$dir/DALMIREv042_devices.txt" ||
    fail "the device that failed is still remembered after \"$args\""
  [ "$(sed -n 9,10p "$dir/DALMIREv042_setup.txt" | tr '\n' ' ')" = '0 0 ' ] ||
    fail "setup devices after \"$args\": $(sed -n 9,10p "$dir/DALMIREv042_setup.txt")"
done

# No such serial port: one line, and the station runs on; it still shuts down in order.
dir=$WORK/no-port
setup_file "$dir" Q1AAA 0 /dev/ttyDALMIRE9
start_station "$dir" --device 0 --keying cat
pid=$STATION_PID
wait_for "$dir/err" '^dalmire-station: receiving as Q1AAA' 60
[ "$(grep -c 'keying' "$dir/err")" -eq 1 ] || fail "keying lines: $(grep keying "$dir/err")"
grep -qx 'dalmire-station: no serial port /dev/ttyDALMIRE9; running without keying' "$dir/err" ||
  fail "no line about the missing port"

# A second station on the same folder (a service and the window, say): refused, naming the
# process that holds the folder; the first runs on.
status=0
(cd "$dir" && timeout 60 "$STATION" --device 0 </dev/null >out2 2>err2) || status=$?
[ "$status" -eq 1 ] || fail "a second station in one folder: exit $status, not 1"
grep -qxF "dalmire-station: another station (process $pid) is running in $dir; one station per folder" \
  "$dir/err2" || fail "second station said: $(cat "$dir/err2")"
kill -0 "$pid" 2>/dev/null || fail "the first station ended"

type_line "$dir" /quit
for ((i = 0; i < 150; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "no-port: exit $status after /quit"
[ "$(sed -n 1p "$dir/DALMIREv042_setup.txt")" = /dev/ttyDALMIRE9 ] || fail "setup file not kept"
echo "start failures: every case passed"
