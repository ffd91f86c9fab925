// The heard log's record, "CALL, DD/MM/YYYY, hh:mm:ss, snr=,S,dB" in local time: written by
// the station, read back by the ADIF export and the plots under one set of rules, so a
// record one of them takes is never refused (or bent) by another.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/local_time.h"

namespace dalmire {

inline constexpr std::size_t kMaxHeardCallLength = 20;
// The S/N figure's range; the meter never reads outside it, so anything else is damage.
inline constexpr int kLowestHeardSnr = -99;
inline constexpr int kHighestHeardSnr = 99;
inline constexpr int kEarliestHeardYear = 1930;  // ADIF takes no earlier date

struct HeardRecord {
  std::string call;  // as heard: letters, digits, "/" and "-"
  LocalTime at;      // local time, a real date and time of day (seconds 0 to 59)
  int snr = 0;
};

// The record's text without its leading line feed.
std::string HeardRecordText(std::string_view call, const LocalTime& at, int snr);

// Reads a record from the front of `text`; on success removes it, leaving what follows (a
// spot record's fields). `text` is left as it was when the record is not one.
bool TakeHeardRecord(std::string_view& text, HeardRecord& out);

bool IsHeardCall(std::string_view call);

// The pieces records are read with, also used for the fields a spot record adds: remove
// `prefix` from the front of `s`, or exactly `digits` decimal digits into `out`; `s` is
// left as it was when they are not there.
bool TakePrefix(std::string_view& s, std::string_view prefix);
bool TakeDigits(std::string_view& s, std::size_t digits, int& out);
bool IsRealDate(int year, int month, int day);

}  // namespace dalmire
