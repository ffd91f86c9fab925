# Shared by the system tests: a private sound server, stations started in their own
# folders, waiting for what they print, and cleaning up every process in all cases.
set -euo pipefail

WORK=$(mktemp -d "${TMPDIR:-/tmp}/dalmire-system.XXXXXX")
PIDS=()
LOGS=()

cleanup() {
  local status=$?
  set +e
  local pid
  for pid in "${PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${PIDS[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  if [ "$status" -ne 0 ]; then
    local log
    for log in "${LOGS[@]}"; do
      [ -f "$log" ] || continue
      echo "---- $log"
      grep -v -e '^ALSA lib' -e 'Jack' -e 'jack server' -e 'connect to server' "$log" | tail -n 40
    done
  fi
  [ -n "${DALMIRE_KEEP_WORK:-}" ] && echo "kept $WORK" || rm -rf "$WORK"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# wait_for FILE REGEX SECONDS: until a line of FILE matches the extended REGEX.
wait_for() {
  local file=$1 pattern=$2 seconds=$3 i
  for ((i = 0; i < seconds * 5; i++)); do
    if [ -f "$file" ] && grep -Eq -- "$pattern" "$file"; then return 0; fi
    sleep 0.2
  done
  fail "no \"$pattern\" in $file after $seconds s"
}

# A private PulseAudio with one null sink at the station's own rate: its monitor source
# carries back what is played into it. (At any other rate the server resamples, and
# PortAudio's full-duplex ALSA streams stall on the pulse device.)
start_pulse() {
  local dir=$WORK/pulse
  mkdir -m 700 -p "$dir"
  printf 'autospawn = no\n' >"$dir/client.conf"
  export PULSE_CLIENTCONFIG=$dir/client.conf
  export PULSE_SERVER=unix:$dir/native
  LOGS+=("$dir/log")
  XDG_RUNTIME_DIR=$dir HOME=$dir pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --disable-shm=yes --realtime=yes --high-priority=yes \
    --log-target=stderr \
    -L "module-null-sink sink_name=dalmire rate=12000 format=float32le channels=2" \
    -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    >"$dir/log" 2>&1 &
  PIDS+=($!)
  local i
  for ((i = 0; i < 150; i++)); do
    if pactl info >/dev/null 2>&1; then return 0; fi
    kill -0 "${PIDS[-1]}" 2>/dev/null || fail "the sound server did not start"
    sleep 0.2
  done
  fail "the sound server did not answer"
}

# A band is never silent: white noise 20 dB under a station's tone in 2500 Hz, played into the
# sink for as long as the test runs. In exact digital silence the receiver's signal-to-
# noise ratio has nothing to stand on, and the channel may never look clear.
start_band_noise() {
  # Full-scale random samples (0.58 rms) at a cubic volume of 37700: 0.11 rms.
  pacat --playback --raw --format=s16le --rate=12000 --channels=2 --volume=37700 \
    --client-name=band-noise </dev/urandom 2>"$WORK/noise.log" &
  PIDS+=($!)
  LOGS+=("$WORK/noise.log")
}

# setup_file DIR CALL DEVICE [COMPORT [RIG [CATTX [CATRX]]]]: the twenty setup values.
setup_file() {
  mkdir -p "$1"
  printf '%s\n' "${4:-COM0}" 9600 N 8 1 "${5:-0}" 30 "$2" "$3" "$3" "CQ CQ CQ de $2" noplace \
    "${6:-FEFE76E01C0001FD}" "${7:-FEFE76E01C0000FD}" 0 0 943 575 AA99zz30 "No message" \
    >"$1/DALMIREv042_setup.txt"
}

# start_station DIR ARGS...: runs dalmire-station ($STATION) in DIR; lines for it go to
# DIR/in, what it prints to DIR/out and DIR/err; its pid ends up in STATION_PID.
start_station() {
  local dir=$1
  shift
  rm -f "$dir/in"
  mkfifo "$dir/in"
  # Holds the pipe open, so the station reads lines as they come instead of an end.
  sleep infinity >"$dir/in" &
  PIDS+=($!)
  # Ahead of whatever else the machine runs, where allowed: the sound server's client
  # threads in the station are ordinary threads, and starved ones break the tones.
  local boost=()
  if nice -n -10 true 2>/dev/null; then boost=(nice -n -10); fi
  (cd "$dir" && exec "${boost[@]}" "$STATION" "$@" <in >out 2>err) &
  STATION_PID=$!
  PIDS+=("$STATION_PID")
  LOGS+=("$dir/err")
}

type_line() { printf '%s\n' "$2" >"$1/in"; }

# send_line DIR TEXT: types TEXT and presses Enter again, as an operator would, until the
# channel is clear and the station transmits.
send_line() {
  local dir=$1 before i
  before=$(grep -c '^dalmire-station: transmitting$' "$dir/err" || true)
  type_line "$dir" "$2"
  for ((i = 0; i < 300; i++)); do
    sleep 0.2
    [ "$(grep -c '^dalmire-station: transmitting$' "$dir/err" || true)" -gt "$before" ] && return 0
    if ((i % 10 == 9)); then type_line "$dir" ''; fi
  done
  fail "$dir did not transmit \"$2\""
}

# The link state the station reported last.
link_state() {
  grep -E '^dalmire-station: (receiving|transmitting|paused)$' "$1/err" | tail -n 1 |
    sed 's/^dalmire-station: //'
}

wait_for_state() {
  local dir=$1 state=$2 seconds=$3 i
  for ((i = 0; i < seconds * 5; i++)); do
    [ "$(link_state "$dir")" = "$state" ] && return 0
    sleep 0.2
  done
  fail "$dir is not $state after $seconds s"
}

# stop_station PID: SIGTERM, then its exit code in STOP_STATUS.
stop_station() {
  kill -TERM "$1"
  local i
  for ((i = 0; i < 300; i++)); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$1" 2>/dev/null && fail "pid $1 still runs 30 s after SIGTERM"
  STOP_STATUS=0
  wait "$1" || STOP_STATUS=$?
}

# The index of PortAudio's ALSA "pulse" device, as dalmire-station lists it.
pulse_device() {
  "$STATION" --list-devices 2>/dev/null | awk -F'\t' '$2 == "pulse" { print $1; exit }'
}
