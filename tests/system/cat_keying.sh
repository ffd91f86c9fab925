#!/usr/bin/env bash
# Keying through a real pseudo-terminal: the bytes the station sends reach the far end of
# a socat pair exactly, by the rig list and by the setup file's own commands.
# Usage: cat_keying.sh DALMIRE_STATION
source "$(dirname "$0")/lib.sh"
STATION=$1

start_sound_server pulseaudio 48000

# run_case NAME KEYING RIG CATTX CATRX EXPECTED_HEX [SIGNAL]: key on, pause (key off), shut
# down (key off again: the radio is always left unkeyed). With SIGNAL, the station is
# stopped by it while it transmits, and must still unkey.
run_case() {
  local name=$1 keying=$2 rig=$3 cattx=$4 catrx=$5 expected=$6 signal=${7:-}
  local dir=$WORK/$name
  mkdir -p "$dir"
  socat pty,raw,echo=0,link="$dir/radio" pty,raw,echo=0,link="$dir/far" 2>"$dir/socat.log" &
  PIDS+=($!)
  LOGS+=("$dir/socat.log")
  local i
  for ((i = 0; i < 50; i++)); do [ -e "$dir/far" ] && break; sleep 0.1; done
  [ -e "$dir/far" ] || fail "socat made no pseudo-terminals"
  cat "$dir/far" >"$dir/bytes" &
  PIDS+=($!)

  setup_file "$dir" Q1AAA 0 "$dir/radio" "$rig" "$cattx" "$catrx"
  start_station "$dir" --device 0 --keying "$keying"
  local pid=$STATION_PID
  wait_for "$dir/err" '^dalmire-station: receiving as Q1AAA' 60
  # A pseudo-terminal has no modem lines; the station says so and keys by CAT all the same.
  grep -qx '\[Comport Error\] Error Clearing DTR' "$dir/err" || fail "$name: no DTR message"
  grep -qx '\[Comport Error\] Error Clearing CTS' "$dir/err" || fail "$name: no RTS message"
  send_line "$dir" ''
  if [ -n "$signal" ]; then
    kill -s "$signal" "$pid"
    for ((i = 0; i < 300; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    STOP_STATUS=0
    wait "$pid" || STOP_STATUS=$?
    grep -qx "dalmire-station: shutting down on SIG$signal" "$dir/err" || fail "$name: no shutdown line"
  else
    type_line "$dir" /pause
    wait_for_state "$dir" paused 30
    stop_station "$pid"
  fi
  [ "$STOP_STATUS" -eq 0 ] || fail "$name: exit $STOP_STATUS"
  local got
  for ((i = 0; i < 50; i++)); do
    got=$(od -An -v -tx1 "$dir/bytes" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
    [ "$got" = "$expected" ] && return 0
    sleep 0.1
  done
  fail "$name: the radio got [$got], not [$expected]"
}

# hex BYTES... padded with zeros to COUNT: hex_padded COUNT BYTES...
hex_padded() {
  local count=$1
  shift
  local bytes=("$@")
  while [ ${#bytes[@]} -lt "$count" ]; do bytes+=(00); done
  echo "${bytes[*]}"
}

on7200=$(hex_padded 80 fe fe 76 e0 1c 00 01 fd)
off7200=$(hex_padded 80 fe fe 76 e0 1c 00 00 fd)
run_case icom7200 cat 6 FEFE76E01C0001FD FEFE76E01C0000FD "$on7200 $off7200 $off7200"
run_case kenwood cat 12 x x "54 58 3b 52 58 3b 52 58 3b"
run_case file file 6 'TX;' FEFE76E01C0000FD "54 58 3b $off7200 $off7200"
# Stopped by a signal in the middle of a transmission: keyed, then unkeyed once on the way out.
run_case sigterm cat 6 FEFE76E01C0001FD FEFE76E01C0000FD "$on7200 $off7200" TERM
run_case sigint cat 6 FEFE76E01C0001FD FEFE76E01C0000FD "$on7200 $off7200" INT
echo "CAT keying: every byte arrived"
