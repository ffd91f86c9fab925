#include "app/qt_scheduler.h"

namespace dalmire {

QtScheduler::QtScheduler(QObject* parent) : QObject(parent) {
  clock_.start();
  for (std::size_t i = 0; i < timers_.size(); ++i) {
    // Window timers keep a steady rhythm; the display must not drift on a coarse timer.
    timers_[i].setTimerType(Qt::PreciseTimer);
    const auto id = static_cast<TimerId>(i);
    connect(&timers_[i], &QTimer::timeout, this, [this, id] {
      if (onTick_) onTick_(id);
    });
  }
}

void QtScheduler::StartTimer(TimerId id, int periodMs) {
  timers_[static_cast<std::size_t>(id)].start(std::max(periodMs, 1));
}

void QtScheduler::StopTimer(TimerId id) { timers_[static_cast<std::size_t>(id)].stop(); }

bool QtScheduler::TimerRunning(TimerId id) const {
  return timers_[static_cast<std::size_t>(id)].isActive();
}

int QtScheduler::Period(TimerId id) const {
  return timers_[static_cast<std::size_t>(id)].interval();
}

}  // namespace dalmire
