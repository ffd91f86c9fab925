#!/usr/bin/env bash
# dalmire-station --adif: the fixture heard log to an ADIF file on standard output, the
# frequency and band from --dial, the call and locator from the setup file beside the log,
# the file read by an ADIF reader that is not ours; a log that cannot be read refused with
# status 2, an output that cannot be written with status 1.
# Usage: adif_export.sh DALMIRE_STATION FIXTURES
source "$(dirname "$0")/lib.sh"
STATION=$1
FIXTURES=$2
READER="$(dirname "$0")/../adif_reader"

# The heard log keeps local time; in UTC the file is the fixture, but for its time stamp and
# version.
mkdir -p "$WORK/folder"
cp "$FIXTURES/Heardlog.txt" "$WORK/folder/"
setup_file "$WORK/folder" q9zz 0
sed -i 's/^AA99zz30$/jn48FX30/' "$WORK/folder/DALMIREv042_setup.txt"
TZ=UTC "$STATION" --adif "$WORK/folder/Heardlog.txt" --dial 14.074 >"$WORK/out.adi" \
  2>"$WORK/err" || fail "exit $?"
sed -e 's/<CREATED_TIMESTAMP:15>[0-9]\{8\} [0-9]\{6\}/<CREATED_TIMESTAMP:15>20261216 030000/' \
  -e 's/<PROGRAMVERSION:[0-9]*>[^ ]*/<PROGRAMVERSION:5>9.9.9/' "$WORK/out.adi" >"$WORK/fixed.adi"
cmp "$WORK/fixed.adi" "$FIXTURES/heardlog.adi" || fail "the file differs from the fixture"
grep -q "<PROGRAMVERSION:[0-9]*>$("$STATION" --version | cut -d' ' -f2) " "$WORK/out.adi" ||
  fail "the version in the file is not the program's"
grep -qx 'dalmire-station: 10 lines that are not heard records were skipped' "$WORK/err" ||
  fail "no skipped count: $(cat "$WORK/err")"
grep -qx 'dalmire-station: 5 records' "$WORK/err" || fail "no record count"

# Every record as another program reads it, field by field.
node "$READER/check.js" "$WORK/out.adi" >"$WORK/read" || fail "$(cat "$WORK/read")"
[ "$(wc -l <"$WORK/read")" -eq 5 ] || fail "the reader found $(wc -l <"$WORK/read") records"
grep -c 'STATION_CALLSIGN=Q9ZZ SWL=Y' "$WORK/read" | grep -qx 5 || fail "$(cat "$WORK/read")"
grep -c 'MY_GRIDSQUARE=JN48FX' "$WORK/read" | grep -qx 5 || fail "no grid square"

status=0
"$STATION" --adif "$WORK/no-such-log" >/dev/null 2>"$WORK/err2" || status=$?
[ "$status" -eq 2 ] || fail "a missing log gave status $status"
grep -qx "dalmire-station: cannot read the heard log $WORK/no-such-log (No such file or directory)" \
  "$WORK/err2" || fail "no message for a missing log: $(cat "$WORK/err2")"

# A full disk: told, and not a success.
status=0
"$STATION" --adif "$WORK/folder/Heardlog.txt" >/dev/full 2>"$WORK/err3" || status=$?
[ "$status" -eq 1 ] || fail "a full disk gave status $status"
grep -qx "dalmire-station: the ADIF file could not be written (No space left on device); what was written is incomplete" \
  "$WORK/err3" || fail "no message for a full disk: $(cat "$WORK/err3")"
echo "ADIF export: as the fixture, read by tcadif"
