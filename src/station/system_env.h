// The station's timers and clock on the machine's own clocks, for a front end that runs
// its own loop: it sleeps until UntilNextTick() and then calls FireDue().
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "base/system_time.h"
#include "base/timer_table.h"
#include "station/environment.h"

namespace dalmire {

class SteadyScheduler final : public Scheduler {
 public:
  explicit SteadyScheduler(std::function<std::int64_t()> now = MonotonicMs);

  void StartTimer(TimerId id, int periodMs, TimerTarget& target) override;
  void StopTimer(TimerId id) override;
  bool TimerRunning(TimerId id) const override;
  std::int64_t MillisecondsSinceStart() const override { return now_() - start_; }

  // Time to the next tick (0 when one is due), or nothing while no timer runs.
  std::optional<std::int64_t> UntilNextTick() const;
  // Hands every due tick to its timer's target, earliest first (ties by timer id), with
  // `afterTick` after each. Like window timers, a timer that fell behind by several periods
  // ticks once, then keeps its rhythm from now.
  void FireDue(const std::function<void(TimerId)>& afterTick = {});

 private:
  std::function<std::int64_t()> now_;
  std::int64_t start_;
  TimerTable<kTimerCount, TimerTarget> timers_;
};

// Local time from the system.
class SystemClock final : public Clock {
 public:
  LocalTime Now() const override { return SystemLocalTime(); }
  std::int64_t CalendarSeconds() const override { return SystemCalendarSeconds(); }
};

}  // namespace dalmire
