/*
 * Reads the system's monotonic and wall clocks and converts their results to the program's own
 * types.
 */
#include "base/system_time.h"

#include <time.h>

namespace dalmire {

std::int64_t MonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

LocalTime SystemLocalTime() {
  const time_t seconds = time(nullptr);
  tm local{};
  localtime_r(&seconds, &local);
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and January.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::int64_t SystemCalendarSeconds() { return static_cast<std::int64_t>(time(nullptr)); }

}  // namespace dalmire
