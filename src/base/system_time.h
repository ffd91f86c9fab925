// The machine's own clocks.
#pragma once

#include <cstdint>

#include "base/local_time.h"

namespace dalmire {

// Milliseconds on CLOCK_MONOTONIC.
std::int64_t MonotonicMs();
// Local time from the system.
LocalTime SystemLocalTime();
// Seconds since 1970 UTC.
std::int64_t SystemCalendarSeconds();

}  // namespace dalmire
