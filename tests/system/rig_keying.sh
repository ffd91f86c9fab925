#!/usr/bin/env bash
# Keying through Hamlib as operators share a radio: Hamlib's dummy rig behind a real
# rigctld on a loopback port, read back with rigctl. A station on the practice band raises
# PTT while it transmits and drops it after, answers /testptt and /freq, ends a transmission
# that outlasts --tx-limit, and drops PTT when stopped by a signal in mid-transmission. A
# rigctld that is not there: one message, the station receives and transmits on.
# Usage: rig_keying.sh DALMIRE_STATION [DALMIRE]
source "$(dirname "$0")/lib.sh"
STATION=$1
WINDOW=${2:-}

command -v rigctld >/dev/null || fail "rigctld is missing (libhamlib-utils)"

# No sound server: the practice band needs none.
export PULSE_SERVER=unix:$WORK/no-such-server
practice=$("$STATION" --list-devices 2>/dev/null | tail -n 1 | cut -f 1)

# rigctld on a free loopback port (a port another program holds makes it exit at once).
# The dummy rig declares no way of keying in this Hamlib: "-P RIG" lets it take PTT.
for ((try = 0; try < 10; try++)); do
  PORT=$((20000 + RANDOM % 20000))
  rigctld -m 1 -P RIG -T 127.0.0.1 -t "$PORT" 2>"$WORK/rigctld.log" &
  RIGCTLD=$!
  PIDS+=("$RIGCTLD")
  for ((i = 0; i < 50; i++)); do
    rigctl -m 2 -r "127.0.0.1:$PORT" f >/dev/null 2>&1 && break 2
    kill -0 "$RIGCTLD" 2>/dev/null || break
    sleep 0.1
  done
  kill "$RIGCTLD" 2>/dev/null || true
done
rigctl -m 2 -r "127.0.0.1:$PORT" f >/dev/null 2>&1 || fail "rigctld did not start"
RIG=(rigctl -m 2 -r "127.0.0.1:$PORT")
"${RIG[@]}" F 14074000
"${RIG[@]}" M USB 2400

ptt() { "${RIG[@]}" t; }
# wait_ptt STATE SECONDS: the rig's PTT as rigctl reads it.
wait_ptt() {
  local i
  for ((i = 0; i < $2 * 5; i++)); do
    [ "$(ptt)" = "$1" ] && return 0
    sleep 0.2
  done
  fail "PTT is $(ptt), not $1, after $2 s"
}

op=$WORK/op
setup_file "$op" Q1AAA "$practice"
start_station "$op" --device practice --speed 6 --tx-limit 1 \
  --keying hamlib --rig-model 2 --rig-port "127.0.0.1:$PORT"
wait_for "$op/err" '^dalmire-station: receiving as Q1AAA in ' 60
grep -qx "dalmire-station: keying through Hamlib, rig model 2 on 127.0.0.1:$PORT" "$op/err" ||
  fail "no keying line"
[ "$(ptt)" = 0 ] || fail "keyed before transmitting"

# A short transmission: keyed while it lasts, unkeyed after.
send_line "$op" 'hello through rigctld'
wait_ptt 1 10
wait_for_state "$op" receiving 60
wait_ptt 0 10

type_line "$op" /freq
wait_for "$op/err" '^dalmire-station: dial 14\.074000 MHz USB$' 10
type_line "$op" /testptt
wait_for "$op/err" '^dalmire-station: Test PTT: the radio keyed and unkeyed through Hamlib\.$' 15
[ "$(ptt)" = 0 ] || fail "keyed after the test"

# Longer than the one-minute limit at 6 baud: the watchdog ends it and unkeys the radio.
long=$(printf 'the quick brown fox jumps over the lazy dog %.0s' {1..8})
send_line "$op" "$long"
wait_ptt 1 10
wait_for "$op/err" '^\[Transmit limit\] The transmission was stopped after 1 minute, the transmit limit set in Options\. The radio is unkeyed\.$' 90
wait_for_state "$op" receiving 5
wait_ptt 0 10

# Stopped by SIGTERM while keyed: unkeyed on the way out.
type_line "$op" "$long"
wait_ptt 1 20
stop_station "$STATION_PID"
[ "$STOP_STATUS" -eq 0 ] || fail "station exit $STOP_STATUS"
[ "$(ptt)" = 0 ] || fail "left keyed after SIGTERM"
grep -q 'does not answer' "$op/err" && fail "a message about a rig that answers"

# The window on the same rigctld, stopped by SIGTERM while a Test PTT in its start-up
# PTT/CAT dialog keys the radio: it ends as when the operator closes it, the radio unkeyed,
# and the cancelled dialog leaves the rig file as it was.
# (Where the window is built.)
if [ -n "$WINDOW" ]; then
  SHOT=$WORK/window.png
  source "$(dirname "$0")/window_lib.sh"
  start_display
  win=$WORK/window
  setup_file "$win" Q3CCC "$practice"
  printf '%s\n' "# DALMIRE keying: serial (the PTT/CAT settings of the setup file), hamlib or vox" \
    keying=hamlib rig_model=2 "rig_port=127.0.0.1:$PORT" rig_speed=0 tx_limit_minutes=10 \
    >"$win/DALMIREv042_rig.txt"
  cp "$win/DALMIREv042_rig.txt" "$WORK/rig-before.txt"
  (cd "$win" && exec "$WINDOW" >out 2>err) &
  WINDOW_PID=$!
  PIDS+=("$WINDOW_PID")
  LOGS+=("$win/err")
  dialog=$(find_window '^PTT/CAT settings$' 60)
  xdotool windowfocus --sync "$dialog"
  xdotool key alt+t
  wait_ptt 1 20
  kill -TERM "$WINDOW_PID"
  status=0
  wait "$WINDOW_PID" || status=$?
  forget_pids "$WINDOW_PID"
  WINDOW_PID=
  [ "$status" -eq 0 ] || fail "the window ended with status $status on SIGTERM in its start-up dialog"
  [ "$(ptt)" = 0 ] || fail "the window left the radio keyed"
  cmp -s "$WORK/rig-before.txt" "$win/DALMIREv042_rig.txt" ||
    fail "the cancelled dialog changed the rig file: $(cat "$win/DALMIREv042_rig.txt")"
fi

# A rigctld that is not there (its port closed again): one message, receiving goes on, and
# each transmission tries the rig again without another message.
kill "$RIGCTLD"
wait "$RIGCTLD" 2>/dev/null || true
gone=$WORK/gone
setup_file "$gone" Q2BBB "$practice"
start_station "$gone" --device practice --speed 6 \
  --keying hamlib --rig-model 2 --rig-port "127.0.0.1:$PORT"
wait_for "$gone/err" '^dalmire-station: receiving as Q2BBB in ' 60
wait_for "$gone/err" "^dalmire-station: The radio does not answer through Hamlib \\(model 2 on 127\\.0\\.0\\.1:$PORT\\): it did not open" 15
send_line "$gone" 'no rig here'
wait_for_state "$gone" receiving 60
send_line "$gone" 'still none'
wait_for_state "$gone" receiving 60
count=$(grep -c 'does not answer through Hamlib' "$gone/err")
[ "$count" -eq 1 ] || fail "told $count times about the missing rig"
stop_station "$STATION_PID"
[ "$STOP_STATUS" -eq 0 ] || fail "station without rig exit $STOP_STATUS"
echo "Hamlib keying: PTT followed the station through rigctld"
