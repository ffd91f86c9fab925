/*
 * Keeps one QTimer and one target slot per TimerId, at the same index. The constructor connects
 * every timer once; later starts and stops change only the slot and the timer's run.
 */
#include "app/qt_scheduler.h"

namespace dalmire {

QtScheduler::QtScheduler(QObject* parent) : QObject(parent) {
  clock_.start();
  for (std::size_t i = 0; i < timers_.size(); ++i) {
    // Window timers keep a steady rhythm; the display must not drift on a coarse timer.
    timers_[i].setTimerType(Qt::PreciseTimer);
    const auto id = static_cast<TimerId>(i);
    connect(&timers_[i], &QTimer::timeout, this, [this, id, i] {
      if (TimerTarget* target = targets_[i]) target->OnTimer(id);
      if (afterTick_) afterTick_(id);
    });
  }
}

void QtScheduler::StartTimer(TimerId id, int periodMs, TimerTarget& target) {
  const auto i = static_cast<std::size_t>(id);
  // Not owned: the target must outlive the timer's run.
  targets_[i] = &target;
  // A zero interval would fire on every pass of the event loop, so 0 becomes 1 ms.
  timers_[i].start(std::max(periodMs, 1));
}

void QtScheduler::StopTimer(TimerId id) {
  const auto i = static_cast<std::size_t>(id);
  timers_[i].stop();
  targets_[i] = nullptr;
}

bool QtScheduler::TimerRunning(TimerId id) const {
  return timers_[static_cast<std::size_t>(id)].isActive();
}

int QtScheduler::Period(TimerId id) const {
  return timers_[static_cast<std::size_t>(id)].interval();
}

}  // namespace dalmire
