# Helpers for tests of the station window on a virtual display; sourced after lib.sh.
# SHOT is where a screenshot goes; WINDOW_PID, when set, is the window's program.

# A failure keeps a screenshot too: what the window showed tells most.
fail() {
  if [ -n "${DISPLAY:-}" ]; then import -window root "$SHOT" 2>/dev/null || true; fi
  echo "FAIL: $*" >&2
  exit 1
}

# start_display [WIDTHxHEIGHT]: a virtual display of our own; Xvfb picks a free number.
# Two started at the same moment can both take one number: the one that loses the socket
# fails, and its test then draws on the other's display and loses it when that test ends
# ("The X11 connection broke"). So displays start one at a time, each checked to be ours.
start_display() {
  local size=${1:-1280x1024} fifo=$WORK/display i lock xvfb
  exec {lock}>/tmp/dalmire-display.lock
  flock "$lock"
  # Without the lock: a server holding it would keep every other test's display waiting.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo" 2>"$WORK/xvfb.log" {lock}>&- &
  xvfb=$!
  PIDS+=("$xvfb")
  LOGS+=("$WORK/xvfb.log")
  for ((i = 0; i < 100; i++)); do
    kill -0 "$xvfb" 2>/dev/null || fail "the virtual display did not start"
    if [ -s "$fifo" ]; then
      export DISPLAY=:$(head -n 1 "$fifo")
      if xdotool getmouselocation >/dev/null 2>&1; then
        exec {lock}>&-
        return 0
      fi
    fi
    sleep 0.1
  done
  fail "the virtual display did not start"
}

# find_window NAME SECONDS: the id of the newest visible window whose title matches NAME.
find_window() {
  local name=$1 seconds=$2 i id
  for ((i = 0; i < seconds * 5; i++)); do
    id=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | tail -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    if [ -n "${WINDOW_PID:-}" ]; then
      kill -0 "$WINDOW_PID" 2>/dev/null || fail "the window's program ended"
    fi
    sleep 0.2
  done
  fail "no window \"$name\" after $seconds s"
}
