#!/usr/bin/env bash
# dalmire-station --adif: the fixture heard log to an ADIF file on standard output, the
# frequency and band from --dial, and a log that cannot be read refused with status 2.
# Usage: adif_export.sh DALMIRE_STATION FIXTURES
source "$(dirname "$0")/lib.sh"
STATION=$1
FIXTURES=$2

# The heard log keeps local time; in UTC the file is the fixture, but for its time stamp.
TZ=UTC "$STATION" --adif "$FIXTURES/Heardlog.txt" --dial 14.074 >"$WORK/out.adi" 2>"$WORK/err" ||
  fail "exit $?"
sed 's/<CREATED_TIMESTAMP:15>[0-9]\{8\} [0-9]\{6\}/<CREATED_TIMESTAMP:15>20261216 030000/' \
  "$WORK/out.adi" >"$WORK/fixed.adi"
cmp "$WORK/fixed.adi" "$FIXTURES/heardlog.adi" || fail "the file differs from the fixture"
grep -qx 'dalmire-station: 3 lines that are not heard records were skipped' "$WORK/err" ||
  fail "no skipped count"
grep -qx 'dalmire-station: 3 records' "$WORK/err" || fail "no record count"

status=0
"$STATION" --adif "$WORK/no-such-log" >/dev/null 2>"$WORK/err2" || status=$?
[ "$status" -eq 2 ] || fail "a missing log gave status $status"
grep -qx "dalmire-station: cannot read the heard log $WORK/no-such-log" "$WORK/err2" ||
  fail "no message for a missing log"
echo "ADIF export: as the fixture"
