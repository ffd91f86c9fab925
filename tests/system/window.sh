#!/usr/bin/env bash
# The station window on a virtual display, as an operator meets it: the PTT/CAT dialog
# first, then the main window with the call sign in its title; a query typed into the
# transmit box and sent with Enter reaches a terminal station through the sound server,
# and its automatic answer comes back to the window's station. A screenshot is kept.
# Usage: window.sh DALMIRE DALMIRE_STATION SCREENSHOT [pulseaudio|pipewire RATE]
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/window_lib.sh"
WINDOW=$1
STATION=$2
SHOT=$3

start_sound_server "${4:-pulseaudio}" "${5:-48000}"
start_band_noise
start_display
# The sound server's default devices, where a new operator's setup points.
device=0

a=$WORK/a
b=$WORK/b
setup_file "$a" Q1AAA "$device"
setup_file "$b" Q2BBB "$device"
start_station "$b"
wait_for "$b/err" '^dalmire-station: receiving as Q2BBB in ' 60

(cd "$a" && exec "$WINDOW" >out 2>err) &
WINDOW_PID=$!
PIDS+=("$WINDOW_PID")
LOGS+=("$a/err")

# The PTT/CAT dialog comes first, before the main window is shown.
dialog=$(find_window '^PTT/CAT settings$' 60)
[ -z "$(xdotool search --onlyvisible --name 'DALMIRE v0.42' 2>/dev/null || true)" ] ||
  fail "the main window showed before the PTT/CAT dialog was closed"
xdotool windowfocus --sync "$dialog"
xdotool key Escape
main=$(find_window '^ DALMIRE v0\.42  Q1AAA$' 30)
[ "$(xdotool getwindowname "$main")" = ' DALMIRE v0.42  Q1AAA' ] || fail "title"

# A station's message log of this run: every directed frame it collected.
message_log() { ls "$1"/*_Messagelog.txt 2>/dev/null | head -n 1 || true; }

# in_log DIR REGEX: whether the message log of DIR has a line matching REGEX.
in_log() {
  local log
  log=$(message_log "$1")
  [ -n "$log" ] && grep -Eq -- "$2" "$log"
}

# How often the terminal station has shown the window's call sign so far.
heard_from_a() { { grep -o Q1AAA "$b/out" 2>/dev/null || true; } | wc -l; }

# The query, as an operator sends it: into the transmit box (left of the client area,
# below the receive pane), typed, Enter once. Asked once: on this clean band a lost query or
# answer is a fault.
before=$(heard_from_a)
xdotool windowfocus --sync "$main"
xdotool mousemove --window "$main" 150 340 click 1
sleep 0.5
xdotool type --delay 60 'Q2BBB?'
xdotool key Return
for ((i = 0; i < 60; i++)); do
  [ "$(heard_from_a)" -gt "$before" ] && break
  sleep 1
done
[ "$(heard_from_a)" -gt "$before" ] || fail "the window's station never transmitted"
answered=0
for ((i = 0; i < 60; i++)); do
  if in_log "$a" '^Q2BBB, .*,Q1AAA snr=-?[0-9]+dB'; then
    answered=1
    break
  fi
  sleep 1
done
[ "$answered" -eq 1 ] || fail "no answer to the query in the message log of $a"
# The query reached the terminal station as sent, and the answer the window's heard log.
in_log "$b" '^Q1AAA, .*,Q2BBB\?' || fail "the query is not in the message log of $b"
grep -q '^Q2BBB, ' "$a/Heardlog.txt" || fail "Q2BBB is not in the heard log of $a"
sleep 1
import -window root "$SHOT" || fail "no screenshot"

# Closed as the desktop closes it at logout: the setup file keeps the call sign.
stop_station "$WINDOW_PID"
[ "$STOP_STATUS" -eq 0 ] || fail "the window's program ended with $STOP_STATUS"
[ "$(sed -n 8p "$a/DALMIREv042_setup.txt")" = Q1AAA ] || fail "setup file"
echo "window: PTT/CAT dialog, title, query through the sound server and its answer passed;" \
  "screenshot in $SHOT"
