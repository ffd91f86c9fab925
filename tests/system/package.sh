#!/usr/bin/env bash
# The Debian package as an operator gets it: built by scripts/package from this build,
# unpacked into a folder of its own (dpkg -x) and checked there: the files it lays out, its
# dependencies, the manual pages, the desktop entry and metadata, the systemd unit, every
# program's --version, and the installed dalmire-station, started in an empty folder, finding
# its help pages and answering on the practice band.
# Usage: package.sh SOURCE_DIR BUILD_DIR VERSION
source "$(dirname "$0")/lib.sh"
SOURCE=$1
BUILD=$2
VERSION=$3
PROGRAMS=(dalmire dalmire-modem dalmire-plot dalmire-sim dalmire-station)

deb=$("$SOURCE/scripts/package" --build "$BUILD" --out "$WORK/deb" 2>"$WORK/package.log" |
  tail -n 1) || { tail -n 30 "$WORK/package.log"; fail "scripts/package failed"; }
[ "$deb" = "$WORK/deb/dalmire_${VERSION}_$(dpkg --print-architecture).deb" ] ||
  fail "scripts/package ended with \"$deb\""
[ -f "$deb" ] || fail "no $deb"

# Control fields; the dependencies come from the libraries the programs link.
[ "$(dpkg-deb -f "$deb" Package)" = dalmire ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$VERSION" ] || fail "package version"
[ "$(dpkg-deb -f "$deb" Section)" = hamradio ] || fail "section"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6serialport6 libqt6multimedia6 \
    libportaudio2 libpulse0 libsndfile1 libsamplerate0 libnetcdf19 qt6-qpa-plugins; do
  [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] ||
    fail "$lib is not among the dependencies: $depends"
done

root=$WORK/root
dpkg -x "$deb" "$root"

# Exactly these files, no more.
expected=$(
  for p in "${PROGRAMS[@]}"; do echo "usr/bin/$p"; done
  echo usr/lib/systemd/user/dalmire-station@.service
  echo usr/share/applications/org.dalmire.Dalmire.desktop
  for page in IMAGEhelp Rules Syntax Telemhelp Tour VORQhelp; do
    echo "usr/share/dalmire/help/$page.htm"
  done
  for size in 128x128 256x256 48x48; do echo "usr/share/icons/hicolor/$size/apps/dalmire.png"; done
  echo usr/share/icons/hicolor/scalable/apps/dalmire.svg
  for p in "${PROGRAMS[@]}"; do echo "usr/share/man/man1/$p.1.gz"; done
  echo usr/share/metainfo/org.dalmire.Dalmire.metainfo.xml
)
actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$(LC_ALL=C sort <<<"$expected")" ] ||
  fail "the package holds:"$'\n'"$actual"$'\n'"instead of:"$'\n'"$expected"
for page in "$SOURCE"/resources/help/*.htm; do
  cmp -s "$page" "$root/usr/share/dalmire/help/$(basename "$page")" || fail "$page differs"
done

for p in "${PROGRAMS[@]}"; do
  [ -x "$root/usr/bin/$p" ] || fail "$p is not executable"
  [ "$("$root/usr/bin/$p" --version)" = "$p $VERSION" ] || fail "$p --version"
  # Each page renders without a formatter warning and names its program.
  page=$root/usr/share/man/man1/$p.1.gz
  MANWIDTH=80 man --warnings -l "$page" >"$WORK/man.txt" 2>"$WORK/man.err" || fail "man -l $p"
  [ ! -s "$WORK/man.err" ] || fail "man -l $p: $(cat "$WORK/man.err")"
  grep -Eq "^ +$p +- " "$WORK/man.txt" || fail "the page of $p does not name it"
  grep -q -- '--version' "$WORK/man.txt" || fail "the page of $p lacks --version"
done

desktop=$root/usr/share/applications/org.dalmire.Dalmire.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'Exec=dalmire' "$desktop" || fail "the entry does not start dalmire"
grep -qx 'Icon=dalmire' "$desktop" || fail "the entry's icon"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.dalmire.Dalmire.metainfo.xml" \
  >"$WORK/appstream.txt" || { cat "$WORK/appstream.txt"; fail "appstreamcli validate"; }
grep -q "<release version=\"$VERSION\"" "$root/usr/share/metainfo/org.dalmire.Dalmire.metainfo.xml" ||
  fail "the metadata's release is not $VERSION"

# The unattended station: the installed program, in ~/INSTANCE, restarted when it fails,
# stopped by SIGTERM.
unit=$root/usr/lib/systemd/user/dalmire-station@.service
for line in 'ExecStart=/usr/bin/dalmire-station' 'WorkingDirectory=-%h/%I' \
    'ExecStartPre=/bin/mkdir -p %h/%I' 'StandardInput=null' 'Restart=on-failure' \
    'KillSignal=SIGTERM' 'WantedBy=default.target'; do
  grep -qxF "$line" "$unit" || fail "the unit lacks $line"
done
if command -v systemd-analyze >/dev/null; then
  # Checked with the unpacked programs standing in for /usr/bin.
  sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$unit" >"$WORK/dalmire-station@shack.service"
  systemd-analyze verify --man=no "$WORK/dalmire-station@shack.service" >"$WORK/verify.txt" 2>&1 ||
    { cat "$WORK/verify.txt"; fail "systemd-analyze verify"; }
  ! grep -F 'dalmire-station@shack.service:' "$WORK/verify.txt" || fail "the unit has faults"
fi

# The installed station in an empty folder, its input and output kept outside it.
export PULSE_SERVER=unix:$WORK/no-such-server
station=$WORK/empty
io=$WORK/io
mkdir -p "$station" "$io"
mkfifo "$io/in"
sleep infinity >"$io/in" &
PIDS+=($!)
(cd "$station" && exec "$root/usr/bin/dalmire-station" --device practice --speed 6 \
  <"$io/in" >"$io/out" 2>"$io/err") &
STATION_PID=$!
PIDS+=("$STATION_PID")
LOGS+=("$io/err")
wait_for "$io/err" '^dalmire-station: receiving as .* in ' 60
wait_for "$io/err" '^dalmire-station: on the practice band \(simulated\)' 10
for page in "$SOURCE"/resources/help/*.htm; do
  cmp -s "$page" "$station/Help/$(basename "$page")" || fail "Help/$(basename "$page") missing"
done
# Asked once more after 25 s without an answer, as practice_band.sh does and for its reason.
send_line "$io" 'Q0BOT?'
asked=$SECONDS
for ((i = 0; i < 125; i++)); do
  grep -Eq 'Q0BOT:sn(r=)?-?[0-9]+dB' "$io/out" && break
  sleep 0.2
done
if ! grep -Eq 'Q0BOT:sn(r=)?-?[0-9]+dB' "$io/out"; then
  echo "no answer after 25 s; asking again"
  send_line "$io" 'Q0BOT?'
  wait_for "$io/out" 'Q0BOT:sn(r=)?-?[0-9]+dB' $((60 - (SECONDS - asked)))
fi
stop_station "$STATION_PID"
[ "$STOP_STATUS" -eq 0 ] || fail "station exit $STOP_STATUS"
[ -f "$station/DALMIREv042_setup.txt" ] || fail "no setup file saved"
echo "package: $(basename "$deb") lays out $(wc -l <<<"$actual") files; the installed station answered"
