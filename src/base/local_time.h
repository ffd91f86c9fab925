// A broken-down local date and time, as the station clock reports it.
#pragma once

namespace dalmire {

struct LocalTime {
  int year = 0;   // four digits
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

}  // namespace dalmire
