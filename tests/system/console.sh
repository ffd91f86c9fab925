#!/usr/bin/env bash
# The console page in a real headless Chromium against a station on the practice band: a
# query typed into the page and answered on the air, the heard list, an alert relayed back by
# the practice robot and acknowledged, a file downloaded from Shared, the watch token, a
# wrong token, a phone's screen, and the station going away.
# Usage: console.sh DALMIRE_STATION SCREENSHOT.png
source "$(dirname "$0")/lib.sh"
STATION=$1
SCREENSHOT=$2
here=$(dirname "$0")

for tool in /usr/bin/chromium /usr/bin/chromedriver; do
  [ -x "$tool" ] || fail "$tool is missing (scripts/install-deps)"
done

# The practice band: no sound server is needed.
export PULSE_SERVER=unix:$WORK/no-such-server
practice=$("$STATION" --list-devices 2>/dev/null | tail -n 1 | cut -f 1)

dir=$WORK/op
setup_file "$dir" Q1AAA "$practice"
mkdir -p "$dir/Shared"
printf 'Net on Thursday at 20 UTC\n7.074 MHz\n' >"$dir/Shared/net-times.txt"
# The deep receiver: the answer's exact text is checked, and the standard receiver drops a
# character pair now and then (tests/modem/fixtures/answer-missing-two-characters.wav).
start_station "$dir" --speed 6 --receiver deep --api 127.0.0.1:0
wait_for "$dir/err" '^dalmire-station: receiving as Q1AAA in ' 60
line=$(grep '^dalmire-station: network interface on ' "$dir/err") ||
  fail "no line naming the interface"
[[ "$line" =~ http://127\.0\.0\.1:([0-9]+)/ ]] || fail "interface line: $line"
port=${BASH_REMATCH[1]}

# Debian's Python, where selenium and websockets are. The browser's own logs stay in WORK.
/usr/bin/python3 "$here/console_check.py" "$port" "$dir" "$WORK" "$SCREENSHOT" ||
  fail "the console checks failed"

# What the page sent is in the message log once, with its client; the watch token's
# attempt is not.
log=$(ls "$dir"/*_Messagelog.txt 2>/dev/null | head -n 1)
[ -n "$log" ] || fail "no message log"
[ "$(grep -Ec '^[0-9/]{10}, [0-9:]{8}, network client 127\.0\.0\.1:[0-9]+ sent: Q0BOT\?$' "$log")" = 1 ] ||
  fail "the page's query is not in the message log once: $(cat "$log")"
grep -Eq 'network client 127\.0\.0\.1:[0-9]+ sent: Q0BOT!Q1AAA\|net at 20$' "$log" ||
  fail "the relay is not in the message log"
grep -Eq '^dalmire-station: network client 127\.0\.0\.1:[0-9]+ acknowledged alert 0$' "$dir/err" ||
  fail "the station did not note the acknowledgement"
token=$(cat "$dir/api-operate.token")
! grep -rqF "$token" "$dir/err" "$dir/out" "$log" || fail "a token was written out"

# The checks ended the station with /quit, to see the page lose it.
for ((i = 0; i < 300; i++)); do
  kill -0 "$STATION_PID" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$STATION_PID" 2>/dev/null && fail "the station still runs 30 s after /quit"
status=0
wait "$STATION_PID" || status=$?
STATION_PIDS=()
[ "$status" -eq 0 ] || fail "exit $status"
echo "console: every check passed"
