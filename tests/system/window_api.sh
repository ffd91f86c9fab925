#!/usr/bin/env bash
# The network interface in the station window: started with --api, it names its address on
# standard error; a client's query goes into the transmit box and out as Enter sends it, the
# answer comes back as events, and the interface ends with the window.
# Usage: window_api.sh DALMIRE DALMIRE_STATION
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/window_lib.sh"
WINDOW=$1
STATION=$2
SHOT=$WORK/shot.png
here=$(dirname "$0")

# The practice band: no sound server is needed.
export PULSE_SERVER=unix:$WORK/no-such-server
practice=$("$STATION" --list-devices 2>/dev/null | tail -n 1 | cut -f 1)
start_display
dir=$WORK/op
setup_file "$dir" Q1AAA "$practice"
(cd "$dir" && exec "$WINDOW" --api 127.0.0.1:0 >out 2>err) &
WINDOW_PID=$!
PIDS+=("$WINDOW_PID")
LOGS+=("$dir/err")
dialog=$(find_window '^PTT/CAT settings$' 60)
xdotool windowfocus --sync "$dialog"
xdotool key Escape
main=$(find_window '^ DALMIRE v0\.42  Q1AAA$' 30)

line=$(grep '^dalmire: network interface on ' "$dir/err") || fail "no line naming the interface"
[[ "$line" =~ ^dalmire:\ network\ interface\ on\ http://127\.0\.0\.1:([0-9]+)/\ \(the\ tokens\ are\ in\ api-watch\.token\ and\ api-operate\.token\)$ ]] ||
  fail "interface line: $line"
port=${BASH_REMATCH[1]}

/usr/bin/python3 "$here/window_api_check.py" "$port" "$dir" || fail "the interface checks failed"
grep -Eq '^dalmire: network client 127\.0\.0\.1:[0-9]+ sent: Q0BOT\?$' "$dir/err" ||
  fail "the query is not on standard error"

# Closed as the desktop closes it at logout.
stop_station "$WINDOW_PID"
[ "$STOP_STATUS" -eq 0 ] || fail "the window's program ended with $STOP_STATUS"
! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || fail "the interface still serves"
echo "window_api: a query from a client answered through the station window"
