// Dates and times on the proleptic Gregorian calendar as seconds from 1970-01-01 00:00:00,
// with no time zone: the same count for a local clock's reading as for UTC's.
#pragma once

#include <cstdint>

#include "base/local_time.h"

namespace dalmire {

std::int64_t CalendarSecondsOf(const LocalTime& t);
// Seconds before 1970 count back from the day they fall in.
LocalTime LocalTimeOf(std::int64_t calendarSeconds);

}  // namespace dalmire
