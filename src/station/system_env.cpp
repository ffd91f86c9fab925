/*
 * Runs periodic timers on an injected clock: starting one enters its target and the current time
 * in a table, whose earliest due time gives the loop its wait and picks the next target to call.
 */
#include "station/system_env.h"

#include <array>

namespace dalmire {

namespace {
std::size_t Index(TimerId id) { return static_cast<std::size_t>(id); }
}  // namespace

SteadyScheduler::SteadyScheduler(std::function<std::int64_t()> now)
    : now_(std::move(now)), start_(now_()) {}

void SteadyScheduler::StartTimer(TimerId id, int periodMs, TimerTarget& target) {
  timers_.Start(Index(id), periodMs, now_(), &target);
}

void SteadyScheduler::StopTimer(TimerId id) { timers_.Stop(Index(id)); }

bool SteadyScheduler::TimerRunning(TimerId id) const { return timers_.Running(Index(id)); }

std::optional<std::int64_t> SteadyScheduler::UntilNextTick() const {
  const std::optional<std::size_t> next = timers_.Earliest();
  if (!next) return std::nullopt;
  const std::int64_t wait = timers_.Due(*next) - now_();
  return wait > 0 ? wait : 0;
}

void SteadyScheduler::FireDue(const std::function<void(TimerId)>& afterTick) {
  // One clock reading serves the whole call, so a tick falling due after it waits for the next
  // call.
  const std::int64_t now = now_();
  // Each timer ticks at most once per call, so a tick that restarts timers cannot loop.
  std::array<bool, kTimerCount> fired{};
  for (;;) {
    const std::optional<std::size_t> which = timers_.Earliest(fired);
    if (!which || timers_.Due(*which) > now) return;
    fired[*which] = true;
    // Booked before the target runs, so a stop or restart made in the handler is not overwritten.
    timers_.Ticked(*which, now);
    const auto id = static_cast<TimerId>(*which);
    timers_.TargetOf(*which)->OnTimer(id);
    if (afterTick) afterTick(id);
  }
}

}  // namespace dalmire
