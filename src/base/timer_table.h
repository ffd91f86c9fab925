// Periodic timers as plain data: when each is due, its period and whom its ticks go to. The
// schedulers (virtual time for tests and simulations, the monotonic clock for a front end's
// own loop) differ only in how they move time on; the table, its ordering and the targets
// are shared. (Qt's window timers keep their own time and only the targets beside them.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace dalmire {

template <std::size_t N, typename Target = void>
class TimerTable {
 public:
  // Starts timer `i` for `target`, or restarts it with the new period and target: the next
  // tick comes one period after `now`.
  void Start(std::size_t i, int periodMs, std::int64_t now, Target* target = nullptr) {
    Timer& t = timers_[i];
    t.running = true;
    t.period = periodMs > 0 ? periodMs : 1;
    t.due = now + t.period;
    t.target = target;
  }
  // A stopped timer forgets its target, so no later tick can reach it.
  void Stop(std::size_t i) {
    timers_[i].running = false;
    timers_[i].target = nullptr;
  }
  bool Running(std::size_t i) const { return timers_[i].running; }
  Target* TargetOf(std::size_t i) const { return timers_[i].target; }
  int Period(std::size_t i) const { return timers_[i].period; }
  std::int64_t Due(std::size_t i) const { return timers_[i].due; }

  // The running timer due first, ties to the lower index, leaving out those marked in
  // `skip`; nothing while none runs.
  std::optional<std::size_t> Earliest(const std::array<bool, N>& skip = {}) const {
    std::optional<std::size_t> which;
    for (std::size_t i = 0; i < N; ++i) {
      if (timers_[i].running && !skip[i] && (!which || timers_[i].due < timers_[*which].due)) {
        which = i;
      }
    }
    return which;
  }

  // After timer `i` ticked: due one period later, but never at or before `notBefore`
  // (a timer that fell behind keeps its rhythm from now instead of catching up).
  void Ticked(std::size_t i, std::optional<std::int64_t> notBefore = std::nullopt) {
    Timer& t = timers_[i];
    t.due += t.period;
    if (notBefore && t.due <= *notBefore) t.due = *notBefore + t.period;
  }

 private:
  struct Timer {
    bool running = false;
    int period = 0;
    std::int64_t due = 0;
    Target* target = nullptr;
  };
  std::array<Timer, N> timers_{};
};

}  // namespace dalmire
