# Shared by the system tests: a private sound server, stations started in their own
# folders, waiting for what they print, and cleaning up every process in all cases.
set -euo pipefail

WORK=$(mktemp -d "${TMPDIR:-/tmp}/dalmire-system.XXXXXX")
PIDS=()
STATION_PIDS=()
LOGS=()

cleanup() {
  local status=$?
  set +e
  local pid code ended=()
  # A station that ended by itself before the test did is the news.
  for pid in "${STATION_PIDS[@]}"; do
    kill -0 "$pid" 2>/dev/null && continue
    code=0
    wait "$pid" 2>/dev/null || code=$?
    ended+=("---- station pid $pid had already exited (status $code)")
  done
  for pid in "${PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${PIDS[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  if [ "$status" -ne 0 ]; then
    local log
    for log in "${ended[@]}"; do echo "$log"; done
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

# The private sound server: its kind and rate, its folder (runtime, config and state; its
# pulse socket stays at the same path across restarts) and its processes.
SOUND_KIND=
SOUND_RATE=
SOUND_DIR=$WORK/sound
SOUND_PIDS=()
BUS_PID=
STATION_PREFIX=()

# forget_pids PID...: drops stopped processes from PIDS, so cleanup never signals a
# process that reused their number.
forget_pids() {
  local keep=() pid gone
  for pid in "${PIDS[@]}"; do
    for gone in "$@"; do [ "$pid" = "$gone" ] && continue 2; done
    keep+=("$pid")
  done
  PIDS=("${keep[@]}")
}

# stop_pids PID...: SIGTERM, SIGKILL after 5 s, reaped, forgotten.
stop_pids() {
  local pid
  for pid in "$@"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "$@"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  forget_pids "$@"
}

# A session bus of the test's own, without service activation: PipeWire and WirePlumber
# want one, and PulseAudio takes the name org.PulseAudio1 on whatever session bus it
# finds, so on an operator's desktop a second server would refuse to start.
start_private_bus() {
  local dir=$SOUND_DIR
  cat >"$dir/bus.conf" <<BUS
<busconfig>
  <type>session</type>
  <listen>unix:path=$dir/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
BUS
  dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile >"$dir/bus.log" 2>&1 &
  BUS_PID=$!
  PIDS+=("$BUS_PID")
  LOGS+=("$dir/bus.log")
  local i
  for ((i = 0; i < 50; i++)); do
    [ -S "$dir/bus" ] && break
    kill -0 "$BUS_PID" 2>/dev/null || fail "the private D-Bus did not start"
    sleep 0.1
  done
  [ -S "$dir/bus" ] || fail "the private D-Bus made no socket"
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bus
}

# start_sound_server KIND RATE: a private sound server, KIND pulseaudio or pipewire
# (pipewire, wireplumber and pipewire-pulse), RATE 48000, 44100 or 12000, with one null
# sink "dalmire" at RATE in the server's own sample format as the default sink and its
# monitor as the default source: what is played into the sink comes back from the
# monitor. PULSE_SERVER points to it, for pactl, libpulse and ALSA's "pulse" device.
start_sound_server() {
  local kind=$1 rate=$2 dir=$SOUND_DIR
  case $kind in pulseaudio | pipewire) ;; *) fail "no sound server kind \"$kind\"" ;; esac
  case $rate in 48000 | 44100 | 12000) ;; *) fail "no sound server rate \"$rate\"" ;; esac
  SOUND_KIND=$kind
  SOUND_RATE=$rate
  mkdir -m 700 -p "$dir" "$dir/pulse" "$dir/home" "$dir/config" "$dir/state" "$dir/data"
  printf 'autospawn = no\n' >"$dir/client.conf"
  export XDG_RUNTIME_DIR=$dir
  export PULSE_CLIENTCONFIG=$dir/client.conf
  export PULSE_SERVER=unix:$dir/pulse/native
  # Names that would send PipeWire clients, or pipewire-pulse's socket, elsewhere.
  unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR PULSE_RUNTIME_PATH
  [ -n "$BUS_PID" ] || start_private_bus
  # The servers alone see this folder as their home, so no user's settings or saved
  # volumes reach them.
  local env=(env HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_STATE_HOME="$dir/state"
    XDG_DATA_HOME="$dir/data" XDG_RUNTIME_DIR="$dir" PULSE_RUNTIME_PATH="$dir/pulse")
  if [ "$kind" = pulseaudio ]; then
    # Default and alternate rate both RATE: the sink stays at RATE whatever a client
    # asks for, as a desktop's card does, and other rates are resampled.
    printf 'default-sample-rate = %s\nalternate-sample-rate = %s\n' "$rate" "$rate" \
      >"$dir/daemon.conf"
    LOGS+=("$dir/pulseaudio.log")
    "${env[@]}" PULSE_CONFIG="$dir/daemon.conf" PULSE_STATE_PATH="$dir/state" \
      pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
      --realtime=yes --high-priority=yes --log-target=stderr \
      -L "module-null-sink sink_name=dalmire rate=$rate channels=2" \
      -L "module-native-protocol-unix socket=$dir/pulse/native auth-anonymous=1" \
      >>"$dir/pulseaudio.log" 2>&1 &
    SOUND_PIDS=($!)
    PIDS+=($!)
  else
    # The graph runs at RATE only.
    mkdir -p "$dir/config/pipewire/pipewire.conf.d" "$dir/config/wireplumber/main.lua.d" \
      "$dir/config/wireplumber/bluetooth.lua.d"
    printf 'context.properties = {\n  default.clock.rate = %s\n  default.clock.allowed-rates = [ %s ]\n}\n' \
      "$rate" "$rate" >"$dir/config/pipewire/pipewire.conf.d/dalmire.conf"
    # No real cards, cameras or Bluetooth: on an operator's machine the private session
    # manager must not take the devices of the desktop's own. Loaded after the stock
    # settings (50-) and before they are acted on (90-).
    printf 'alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n' \
      >"$dir/config/wireplumber/main.lua.d/60-dalmire.lua"
    printf 'bluez_monitor.enabled = false\n' >"$dir/config/wireplumber/bluetooth.lua.d/60-dalmire.lua"
    LOGS+=("$dir/pipewire.log" "$dir/wireplumber.log" "$dir/pipewire-pulse.log")
    SOUND_PIDS=()
    "${env[@]}" pipewire >>"$dir/pipewire.log" 2>&1 &
    SOUND_PIDS+=($!)
    PIDS+=($!)
    local i
    for ((i = 0; i < 100; i++)); do
      [ -S "$dir/pipewire-0" ] && break
      kill -0 "${SOUND_PIDS[0]}" 2>/dev/null || fail "pipewire did not start"
      sleep 0.1
    done
    [ -S "$dir/pipewire-0" ] || fail "pipewire made no socket"
    "${env[@]}" wireplumber >>"$dir/wireplumber.log" 2>&1 &
    SOUND_PIDS+=($!)
    PIDS+=($!)
    "${env[@]}" pipewire-pulse >>"$dir/pipewire-pulse.log" 2>&1 &
    SOUND_PIDS+=($!)
    PIDS+=($!)
  fi
  local i pid
  for ((i = 0; i < 150; i++)); do
    pactl info >/dev/null 2>&1 && break
    for pid in "${SOUND_PIDS[@]}"; do
      kill -0 "$pid" 2>/dev/null || fail "the $kind sound server did not start (see $dir/*.log)"
    done
    sleep 0.2
  done
  pactl info >/dev/null 2>&1 || fail "the $kind sound server did not answer in 30 s"
  if [ "$kind" = pipewire ]; then
    pw-metadata -n settings 0 clock.rate 2>/dev/null | grep -q "value:'$rate'" ||
      fail "the PipeWire graph does not run at $rate Hz: $(pw-metadata -n settings 0 clock.rate 2>&1)"
    # The null sink drives the graph on its own timer, as a card would: no device needed.
    pactl load-module module-null-sink sink_name=dalmire rate="$rate" channels=2 >/dev/null ||
      fail "pipewire-pulse made no null sink"
  fi
  for ((i = 0; i < 50; i++)); do
    pactl list short sinks 2>/dev/null | awk '$2 == "dalmire" { found = 1 } END { exit !found }' &&
      break
    sleep 0.2
  done
  pactl set-default-sink dalmire 2>/dev/null || fail "no sink \"dalmire\" on the $kind server"
  pactl set-default-source dalmire.monitor || fail "no source \"dalmire.monitor\""
  [ "$(pactl get-default-sink)" = dalmire ] || fail "the default sink is not \"dalmire\""
  [ "$(pactl get-default-source)" = dalmire.monitor ] ||
    fail "the default source is not \"dalmire.monitor\""
}

# stop_sound_server: the server's processes end (the private bus stays); clients see the
# server go, as when an operator's sound server dies. The band noise goes with it.
stop_sound_server() {
  stop_band_noise
  stop_pids "${SOUND_PIDS[@]}"
  SOUND_PIDS=()
}

# restart_sound_server: the same kind again, at the same rate, on the same socket, with
# the same sink; the band noise too, if it was playing.
restart_sound_server() {
  local noise=${#NOISE_PIDS[@]}
  stop_sound_server
  start_sound_server "$SOUND_KIND" "$SOUND_RATE"
  if [ "$noise" -gt 0 ]; then start_band_noise; fi
}

# The station's own rate with PulseAudio: PortAudio's full-duplex ALSA streams stall on
# the pulse device when the server resamples.
start_pulse() {
  start_sound_server pulseaudio 12000
}

# A band is never silent: white noise 20 dB under a station's tone in 2500 Hz, played into the
# sink for as long as the test runs. In exact digital silence the receiver's signal-to-
# noise ratio has nothing to stand on, and the channel may never look clear.
# A station's tone has amplitude 1 (power 1/2); 20 dB under it in 2500 Hz is power 0.005,
# so 0.012 over the station's 0-6000 Hz: 0.1095 rms (-19.21 dBFS). At the server's rate
# the same density is played and nothing above 6000 Hz, so the monitor carries 0.1095 rms
# at every rate. sox's white noise is uniform in [-1, 1] (rms 1/sqrt 3); the low-pass
# keeps 6000 / (RATE / 2) of its power and makes it Gaussian (at 12000 Hz there is none
# to make, and it stays uniform). Both channels carry the same noise, as the one audio
# output of a radio, and the same tone. The level is set in the samples, at 100% stream
# volume: pipewire-pulse ignores the volume a client gives its new stream (pacat
# --volume), so noise scaled that way came through 14.4 dB louder than on PulseAudio.
NOISE_PIDS=()
NOISE_RMS=0.1095

start_band_noise() {
  local rate=$SOUND_RATE filter=() gain
  [ -n "$rate" ] || fail "start_band_noise needs a sound server"
  gain=$(awk -v r="$rate" -v rms="$NOISE_RMS" 'BEGIN { printf "%.6f", rms * sqrt(3) / sqrt(6000 / (r / 2)) }')
  if [ "$rate" -gt 12000 ]; then filter=(sinc -6000); fi
  rm -f "$WORK/noise.fifo"
  mkfifo "$WORK/noise.fifo"
  # The rate and channels before -n are the generator's own: after it they would be the
  # output's, and sox would make the noise at 48000 Hz and resample it.
  sox -r "$rate" -c 1 -n -t raw -e floating-point -b 32 -c 2 "$WORK/noise.fifo" \
    synth whitenoise vol "$gain" "${filter[@]}" remix 1 1 2>>"$WORK/noise.log" &
  NOISE_PIDS=($!)
  PIDS+=($!)
  pacat --playback --raw --format=float32le --rate="$rate" --channels=2 --volume=65536 \
    --client-name=band-noise <"$WORK/noise.fifo" 2>>"$WORK/noise.log" &
  NOISE_PIDS+=($!)
  PIDS+=($!)
  LOGS+=("$WORK/noise.log")
  local volume
  volume=$(playing_volume band-noise) || fail "the band noise did not start (see $WORK/noise.log)"
  [[ "$volume" == *"front-left: 65536 / 100% / 0.00 dB,"*"front-right: 65536 / 100% / 0.00 dB"* ]] ||
    fail "the band noise plays at $volume"
}

# playing_volume NAME: the Volume line of client NAME's playback stream once the server
# plays it. pipewire-pulse lists a stream it is still setting up at 0%, corked or not, for
# a moment: a volume of 0 is not yet the stream's own.
playing_volume() {
  local i line
  for ((i = 0; i < 50; i++)); do
    line=$(pactl list sink-inputs 2>/dev/null | awk -v n="$1" '
      /^Sink Input/ { c = ""; v = "" } /^\tCorked:/ { c = $2 } /^\tVolume:/ { v = $0 }
      $0 ~ "application.name = \"" n "\"" && c == "no" { print v; exit }')
    if [ -n "$line" ] && [[ "$line" != *"front-left: 0 /"* ]]; then
      echo "$line"
      return 0
    fi
    sleep 0.1
  done
  [ -n "$line" ] && echo "$line"
  return 1
}

stop_band_noise() {
  [ ${#NOISE_PIDS[@]} -gt 0 ] || return 0
  stop_pids "${NOISE_PIDS[@]}"
  NOISE_PIDS=()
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
  # Emptied here, not when the station opens them: a wait for what it prints must never
  # read the last run's lines in the same folder.
  : >"$dir/out"
  : >"$dir/err"
  # Holds the pipe open, so the station reads lines as they come instead of an end.
  sleep infinity >"$dir/in" &
  PIDS+=($!)
  # At normal priority, as operators run it; STATION_PREFIX, when set, runs before it.
  (cd "$dir" && exec "${STATION_PREFIX[@]}" "$STATION" "$@" <in >out 2>err) &
  STATION_PID=$!
  PIDS+=("$STATION_PID")
  STATION_PIDS+=("$STATION_PID")
  LOGS+=("$dir/err")
}

# A station that has exited leaves no reader on its pipe: the write would wait for ever.
type_line() {
  timeout 10 bash -c 'printf "%s\n" "$1" >"$2"' _ "$2" "$1/in" ||
    fail "$1 took no line within 10 s (has the station exited?)"
}

# send_line DIR TEXT: types TEXT and presses Enter once, as an operator does; on a busy
# channel the line waits and goes when the channel clears. Waits until it is on the air.
send_line() {
  local dir=$1 before i
  before=$(grep -c '^dalmire-station: transmitting$' "$dir/err" || true)
  type_line "$dir" "$2"
  for ((i = 0; i < 300; i++)); do
    sleep 0.2
    [ "$(grep -c '^dalmire-station: transmitting$' "$dir/err" || true)" -gt "$before" ] && return 0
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
  local left=() pid
  for pid in "${STATION_PIDS[@]}"; do [ "$pid" = "$1" ] || left+=("$pid"); done
  STATION_PIDS=("${left[@]}")
}
