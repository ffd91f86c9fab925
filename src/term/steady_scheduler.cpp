/*
 * Keeps periodic timers by polling: a caller asks UntilNextTick how long it may wait, then calls
 * FireDue, which runs the ticks that have come due. Due times are milliseconds of the clock
 * function given to the constructor. The system clock at the end reads calendar time instead.
 */
#include "term/steady_scheduler.h"

#include <time.h>

#include <limits>

namespace dalmire {

std::int64_t MonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

SteadyScheduler::SteadyScheduler(std::function<std::int64_t()> now)
    : now_(std::move(now)), start_(now_()) {}

void SteadyScheduler::StartTimer(TimerId id, int periodMs) {
  Timer& t = timers_[static_cast<std::size_t>(id)];
  t.running = true;
  // With a period of zero the timer would always be due, and UntilNextTick would keep answering 0.
  t.period = periodMs > 0 ? periodMs : 1;
  t.due = now_() + t.period;
}

void SteadyScheduler::StopTimer(TimerId id) {
  timers_[static_cast<std::size_t>(id)].running = false;
}

bool SteadyScheduler::TimerRunning(TimerId id) const {
  return timers_[static_cast<std::size_t>(id)].running;
}

std::optional<std::int64_t> SteadyScheduler::UntilNextTick() const {
  std::optional<std::int64_t> next;
  for (const Timer& t : timers_) {
    if (t.running && (!next || t.due < *next)) next = t.due;
  }
  if (!next) return std::nullopt;
  const std::int64_t wait = *next - now_();
  return wait > 0 ? wait : 0;
}

void SteadyScheduler::FireDue(const std::function<void(TimerId)>& fire) {
  const std::int64_t now = now_();
  // Each timer ticks at most once per call, so a tick that restarts timers cannot loop.
  std::array<bool, kTimerCount> fired{};
  for (;;) {
    int which = -1;
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    for (int i = 0; i < kTimerCount; ++i) {
      const Timer& t = timers_[static_cast<std::size_t>(i)];
      if (t.running && !fired[static_cast<std::size_t>(i)] && t.due <= now && t.due < earliest) {
        earliest = t.due;
        which = i;
      }
    }
    if (which < 0) return;
    fired[static_cast<std::size_t>(which)] = true;
    Timer& t = timers_[static_cast<std::size_t>(which)];
    t.due += t.period;
    // With period 100 and due 1000, a call at 1030 moves due to 1100 and keeps the rhythm; a call
    // at 1250 finds 1100 past as well and sets 1350, dropping the missed ticks.
    if (t.due <= now) t.due = now + t.period;
    // The due time is moved on before the call, so a StopTimer or StartTimer made inside the tick
    // stands.
    fire(static_cast<TimerId>(which));
  }
}

LocalTime SystemClock::Now() const {
  const time_t seconds = time(nullptr);
  tm local{};
  localtime_r(&seconds, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::int64_t SystemClock::CalendarSeconds() const {
  return static_cast<std::int64_t>(time(nullptr));
}

}  // namespace dalmire
