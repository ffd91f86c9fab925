#!/usr/bin/env bash
# A picture from one station window to another through the sound server, as operators
# send one: Q1AAA writes "Q2BBB%" into the transmit box, opens "Image Send" from the
# Picture menu, loads a file through the open-file box, picks Lo-res and presses SEND PIC.
# The announcement opens Q2BBB's "Image Receive" window by itself; after the picture its
# operator saves it with a right click. The saved JPEG is 160 by 120, bright above and dark
# below, as the picture sent. A screenshot is kept.
# Usage: window_picture.sh DALMIRE DALMIRE_STATION SCREENSHOT
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/window_lib.sh"
WINDOW=$1
STATION=$2
SHOT=$3

# start_window DIR CALL: the station window in DIR, past its PTT/CAT dialog; sets MAIN.
start_window() {
  local dir=$1 call=$2 dialog
  (cd "$dir" && exec "$WINDOW" >out 2>err) &
  PIDS+=($!)
  LOGS+=("$dir/err")
  dialog=$(find_window '^PTT/CAT settings$' 60)
  xdotool windowfocus --sync "$dialog"
  xdotool key Escape
  MAIN=$(find_window "^ DALMIRE v0\\.42  $call\$" 30)
}

# A file box of Qt's own: the name field has the focus.
choose_file() {
  local box
  box=$(find_window "$1" 20)
  xdotool windowfocus --sync "$box"
  sleep 0.5
  xdotool type --delay 20 "$2"
  xdotool key Return
}

start_sound_server pulseaudio 48000
start_band_noise
start_display 1600x1200
device=0

a=$WORK/a
b=$WORK/b
setup_file "$a" Q1AAA "$device"
setup_file "$b" Q2BBB "$device"
start_window "$b" Q2BBB
main_b=$MAIN
start_window "$a" Q1AAA
main_a=$MAIN

# 320 by 240: white above, black below.
convert -size 320x120 xc:white -size 320x120 xc:black -append "$WORK/half.png" ||
  fail "no test picture"

# The addressee and "%" first; SEND PIC adds the mode letter.
xdotool windowfocus --sync "$main_a"
xdotool mousemove --window "$main_a" 150 340 click 1
sleep 0.5
xdotool type --delay 60 'Q2BBB%'

# Picture menu, "Send File Pic", its first item (the menu bar's titles in the window's
# fonts: "Picture" spans x 365 to 395).
xdotool mousemove --window "$main_a" 379 9 click 1
sleep 0.7
xdotool mousemove --window "$main_a" 400 33 click 1
send=$(find_window '^Image Send$' 20)
xdotool mousemove --window "$send" 100 100 click 3
choose_file '^Open$' "$WORK/half.png"
sleep 1
xdotool windowfocus --sync "$send"
xdotool mousemove --window "$send" 690 34 click 1   # "Lo-res image  48 sec"
sleep 0.3
xdotool mousemove --window "$send" 715 219 click 1  # "SEND PIC"

# SEND PIC once: the announcement opens the peer's receive window by itself.
receive=""
for ((i = 0; i < 300; i++)); do
  receive=$(xdotool search --onlyvisible --name '^Image Receive$' 2>/dev/null | head -n 1 || true)
  [ -n "$receive" ] && break
  sleep 0.2
done
[ -n "$receive" ] || fail "Q2BBB's receive window never opened"

# Lo-res takes 48 s; the sending window closes itself once the last line has begun.
for ((i = 0; i < 120; i++)); do
  [ -z "$(xdotool search --onlyvisible --name '^Image Send$' 2>/dev/null || true)" ] && break
  sleep 1
done
[ -z "$(xdotool search --onlyvisible --name '^Image Send$' 2>/dev/null || true)" ] ||
  fail "the Image Send window did not close after the picture"
sleep 3
import -window root "$SHOT" || fail "no screenshot"

xdotool windowfocus --sync "$receive"
xdotool mousemove --window "$receive" 300 200 click 3
choose_file '^Save Pic$' "$WORK/got"
for ((i = 0; i < 50; i++)); do
  [ -s "$WORK/got.jpg" ] && break
  sleep 0.2
done
[ -s "$WORK/got.jpg" ] || fail "Save Pic wrote no $WORK/got.jpg"
[ "$(identify -format '%m %wx%h' "$WORK/got.jpg")" = "JPEG 160x120" ] ||
  fail "saved picture is $(identify -format '%m %wx%h' "$WORK/got.jpg")"
mean() { convert "$WORK/got.jpg" -crop "$1" -colorspace gray -format '%[fx:int(255*mean)]' info:; }
top=$(mean 160x40+0+10)
bottom=$(mean 160x40+0+70)
echo "received picture: top $top, bottom $bottom (of 255)"
[ "$top" -gt 150 ] && [ "$bottom" -lt 100 ] || fail "the received picture is not the one sent"
echo "window_picture: picture sent from Image Send, received and saved by the peer;" \
  "screenshot in $SHOT"
