// The station's window timers on Qt timers; each tick goes to the handler on the GUI thread.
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

  void SetHandler(std::function<void(TimerId)> onTick) { onTick_ = std::move(onTick); }

  void StartTimer(TimerId id, int periodMs) override;
  void StopTimer(TimerId id) override;
  bool TimerRunning(TimerId id) const override;
  std::int64_t MillisecondsSinceStart() const override { return clock_.elapsed(); }
  int Period(TimerId id) const;

 private:
  std::array<QTimer, kTimerCount> timers_;
  std::function<void(TimerId)> onTick_;
  QElapsedTimer clock_;
};

}  // namespace dalmire
