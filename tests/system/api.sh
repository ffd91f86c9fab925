#!/usr/bin/env bash
# dalmire-station's network interface on the practice band: the console page, the tokens,
# files in Shared, and a query sent by a client and answered on the air; the example client
# asks once more and prints the answer; every command that transmits is in the message log
# with the client's address.
# Usage: api.sh DALMIRE_STATION
source "$(dirname "$0")/lib.sh"
STATION=$1
here=$(dirname "$0")

# The practice band: no sound server is needed.
export PULSE_SERVER=unix:$WORK/no-such-server
practice=$("$STATION" --list-devices 2>/dev/null | tail -n 1 | cut -f 1)

dir=$WORK/op
setup_file "$dir" Q1AAA "$practice"
# The deep receiver: the standard one drops a character pair now and then by the way it
# accepts tones (tests/modem/fixtures/answer-missing-two-characters.wav), and the answers'
# exact texts are checked here.
start_station "$dir" --speed 6 --receiver deep --api 127.0.0.1:0
wait_for "$dir/err" '^dalmire-station: receiving as Q1AAA in ' 60
line=$(grep '^dalmire-station: network interface on ' "$dir/err") ||
  fail "no line naming the interface"
[[ "$line" =~ ^dalmire-station:\ network\ interface\ on\ http://127\.0\.0\.1:([0-9]+)/\ \(the\ tokens\ are\ in\ api-watch\.token\ and\ api-operate\.token\)$ ]] ||
  fail "interface line: $line"
port=${BASH_REMATCH[1]}
for name in watch operate; do
  [ "$(stat -c %a "$dir/api-$name.token")" = 600 ] || fail "api-$name.token is not private"
done

# Debian's Python, where python3-websockets is.
/usr/bin/python3 "$here/api_check.py" "$port" "$dir" || fail "the interface checks failed"

answer=$(cd "$dir" && /usr/bin/python3 "$here/../../examples/dalmire_ask.py" \
  --url "ws://127.0.0.1:$port/api" Q0BOT version) || fail "the example client: $answer"
[ "$answer" = 'Q0BOT:DALMIRE v0.42' ] || fail "the example client printed \"$answer\""

log=$(ls "$dir"/*_Messagelog.txt 2>/dev/null | head -n 1)
[ -n "$log" ] || fail "no message log"
grep -Eq '^[0-9]{2}/[0-9]{2}/[0-9]{4}, [0-9:]{8}, network client 127\.0\.0\.1:[0-9]+ sent: Q0BOT\?$' "$log" ||
  fail "the message log does not name the client: $(cat "$log")"
! grep -q "$(cat "$dir/api-operate.token")" "$dir/err" "$dir/out" "$log" || fail "a token was written out"

type_line "$dir" /quit
stop_station "$STATION_PID"
[ "$STOP_STATUS" -eq 0 ] || fail "exit $STOP_STATUS"
echo "network interface: every check passed"
