// Calendar dates and seconds from 1970 without a time zone, both ways.
#include "base/civil_time.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace dalmire {
namespace {

std::array<int, 6> Fields(const LocalTime& t) {
  return {t.year, t.month, t.day, t.hour, t.minute, t.second};
}

TEST(CivilTime, DatesAndSecondsConvertBothWays) {
  struct Case {
    LocalTime time;
    std::int64_t seconds;
  };
  const Case cases[] = {
      {{1970, 1, 1, 0, 0, 0}, 0},
      {{1969, 12, 31, 23, 59, 59}, -1},
      {{1969, 12, 30, 23, 59, 59}, -86401},
      {{2000, 2, 28, 23, 59, 59}, 951782399},
      {{2000, 2, 29, 0, 0, 0}, 951782400},  // a leap day: 2000 divides by 400
      {{1900, 2, 28, 23, 59, 59}, -2203891201},
      {{1900, 3, 1, 0, 0, 0}, -2203891200},  // no 29th: 1900 divides by 100
      {{2100, 2, 28, 12, 0, 0}, 4107499200},
      {{2100, 3, 1, 0, 0, 0}, 4107542400},
      {{1999, 12, 31, 23, 59, 59}, 946684799},
      {{2000, 1, 1, 0, 0, 0}, 946684800},
      {{2024, 12, 31, 23, 59, 59}, 1735689599},
      {{2038, 1, 19, 3, 14, 8}, 2147483648},  // past a 32-bit count
      {{1600, 2, 29, 0, 0, 0}, -11670998400},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CalendarSecondsOf(c.time), c.seconds) << c.seconds;
    EXPECT_EQ(Fields(LocalTimeOf(c.seconds)), Fields(c.time)) << c.seconds;
  }
}

}  // namespace
}  // namespace dalmire
