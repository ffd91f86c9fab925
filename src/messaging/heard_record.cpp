/*
 * Writes a heard record as text and reads one back by its fixed punctuation. Reading is a chain of
 * small steps that cut what they matched off the front of a view, so their order is the record's
 * format. TakeHeardRecord runs the chain on its own view and record, and hands both over only
 * after the calendar and clock checks pass. Writing checks nothing, so a bad call or time shows up
 * only when read.
 */
#include "messaging/heard_record.h"

#include <cstdio>

namespace dalmire {
namespace {

// An optionally signed figure inside the meter's range.
bool SnrFigure(std::string_view& s, int& out) {
  // Work on a copy, so a "-" with no figure after it is not consumed.
  std::string_view rest = s;
  const bool negative = TakePrefix(rest, "-");
  int v = 0;
  std::size_t n = 0;
  // Looking for a third digit lets "123" be refused instead of read as 12 with "3" left over;
  // "-07" gives -7.
  while (n < rest.size() && n < 3 && rest[n] >= '0' && rest[n] <= '9')
    v = v * 10 + (rest[n++] - '0');
  if (n == 0 || n == 3) return false;
  v = negative ? -v : v;
  if (v < kLowestHeardSnr || v > kHighestHeardSnr) return false;
  s = rest.substr(n);
  out = v;
  return true;
}

bool CallChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
         c == '-';
}

}  // namespace

bool TakePrefix(std::string_view& s, std::string_view prefix) {
  // substr stops at the end of a short view, which then compares unequal.
  if (s.substr(0, prefix.size()) != prefix) return false;
  s.remove_prefix(prefix.size());
  return true;
}

bool TakeDigits(std::string_view& s, std::size_t digits, int& out) {
  if (s.size() < digits) return false;
  int v = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  s.remove_prefix(digits);
  out = v;
  return true;
}

bool IsHeardCall(std::string_view call) {
  if (call.empty() || call.size() > kMaxHeardCallLength) return false;
  for (const char c : call) {
    if (!CallChar(c)) return false;
  }
  return true;
}

bool IsRealDate(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before it indexes kDays.
  if (year < kEarliestHeardYear || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= (month == 2 && leap ? 29 : kDays[month - 1]);
}

std::string HeardRecordText(std::string_view call, const LocalTime& at, int snr) {
  char status[160];
  // Seven ints of full width still fit in status, so the text is never cut.
  std::snprintf(status, sizeof status, ", %02d/%02d/%02d, %02d:%02d:%02d, %s,%d,%s", at.day,
                at.month, at.year, at.hour, at.minute, at.second, "snr=", snr, "dB");
  std::string record(call);
  record += status;
  return record;
}

bool TakeHeardRecord(std::string_view& text, HeardRecord& out) {
  std::string_view s = text;
  const std::size_t comma = s.find(',');
  if (comma == std::string_view::npos || !IsHeardCall(s.substr(0, comma))) return false;
  HeardRecord r;
  r.call.assign(s.substr(0, comma));
  // The comma stays in front because the chain below starts with ", ".
  s.remove_prefix(comma);
  LocalTime& t = r.at;
  if (!TakePrefix(s, ", ") || !TakeDigits(s, 2, t.day) || !TakePrefix(s, "/") ||
      !TakeDigits(s, 2, t.month) || !TakePrefix(s, "/") || !TakeDigits(s, 4, t.year) ||
      !TakePrefix(s, ", ") || !TakeDigits(s, 2, t.hour) || !TakePrefix(s, ":") ||
      !TakeDigits(s, 2, t.minute) || !TakePrefix(s, ":") || !TakeDigits(s, 2, t.second) ||
      !TakePrefix(s, ", snr=,") || !SnrFigure(s, r.snr) || !TakePrefix(s, ",dB")) {
    return false;
  }
  // A local clock never shows a 60th second; a record with one, or with a day the calendar
  // lacks, is damaged, and moving it to a real time would invent a time nobody heard.
  if (!IsRealDate(t.year, t.month, t.day) || t.hour > 23 || t.minute > 59 || t.second > 59) {
    return false;
  }
  out = std::move(r);
  text = s;
  return true;
}

}  // namespace dalmire
