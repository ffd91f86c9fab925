// The station's window timers on Qt timers; each tick goes to the target that started the
// timer, on the GUI thread, and then to the window's after-tick handler.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <array>
#include <functional>

#include "station/environment.h"

namespace dalmire {

class QtScheduler final : public QObject, public Scheduler {
 public:
  explicit QtScheduler(QObject* parent = nullptr);

  // The window's own work after each tick (the waterfall on a display tick).
  void SetAfterTick(std::function<void(TimerId)> afterTick) { afterTick_ = std::move(afterTick); }

  void StartTimer(TimerId id, int periodMs, TimerTarget& target) override;
  void StopTimer(TimerId id) override;
  bool TimerRunning(TimerId id) const override;
  std::int64_t MillisecondsSinceStart() const override { return clock_.elapsed(); }
  int Period(TimerId id) const;

 private:
  std::array<QTimer, kTimerCount> timers_;
  std::array<TimerTarget*, kTimerCount> targets_{};
  std::function<void(TimerId)> afterTick_;
  QElapsedTimer clock_;
};

}  // namespace dalmire
