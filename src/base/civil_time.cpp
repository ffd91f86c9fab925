/*
 * Converts between date and time fields and one count of seconds, using the chrono calendar types
 * for the whole days and plain arithmetic for the time within the day.
 */
#include "base/civil_time.h"

#include <chrono>

namespace dalmire {

std::int64_t CalendarSecondsOf(const LocalTime& t) {
  using namespace std::chrono;
  const sys_days day{year{t.year} / month{static_cast<unsigned>(t.month)} /
                     static_cast<unsigned>(t.day)};
  return day.time_since_epoch().count() * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

LocalTime LocalTimeOf(std::int64_t calendarSeconds) {
  using namespace std::chrono;
  std::int64_t days = calendarSeconds / 86400;
  std::int64_t rest = calendarSeconds % 86400;
  // Division truncates toward zero, so -1 gives day 0 and rest -1. The shift makes that day -1 and
  // rest 86399, which is 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const year_month_day date{sys_days{std::chrono::days{days}}};
  return {static_cast<int>(date.year()),
          static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())),
          static_cast<int>(rest / 3600),
          static_cast<int>(rest / 60 % 60),
          static_cast<int>(rest % 60)};
}

}  // namespace dalmire
