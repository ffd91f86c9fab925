/*
 * Runs SteadyScheduler against a clock that the test sets by hand, so no real time passes. At
 * moves the clock and calls FireDue, which calls back OnTimer for each due timer; every call is
 * recorded as id@milliseconds, and the returned list shows which timers fired and in what order.
 */
#include "station/system_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dalmire {
namespace {

class SteadySchedulerTest : public ::testing::Test, public TimerTarget {
 protected:
  // Moves the clock to `ms` after start and fires what is due, as the main loop does.
  std::vector<std::string> At(std::int64_t ms) {
    now_ = 1000000 + ms;
    fired_.clear();
    scheduler_.FireDue();
    return fired_;
  }
  void OnTimer(TimerId id) override {
    fired_.push_back(std::to_string(static_cast<int>(id)) + "@" + std::to_string(now_ - 1000000));
    if (onFire_) onFire_(id);
  }

  // Declared before scheduler_, since members are initialised in that order and the scheduler's
  // clock function reads it.
  std::int64_t now_ = 1000000;
  SteadyScheduler scheduler_{[this] { return now_; }};
  std::function<void(TimerId)> onFire_;
  std::vector<std::string> fired_;
};

using Fired = std::vector<std::string>;

TEST_F(SteadySchedulerTest, TicksComeEveryPeriodEarliestFirst) {
  scheduler_.StartTimer(TimerId::kClock, 970, *this);
  scheduler_.StartTimer(TimerId::kDisplay, 50, *this);
  EXPECT_EQ(scheduler_.UntilNextTick(), 50);
  EXPECT_EQ(At(49), Fired{});
  EXPECT_EQ(At(50), Fired{"3@50"});
  EXPECT_EQ(scheduler_.UntilNextTick(), 50);
  EXPECT_EQ(At(100), Fired{"3@100"});
  now_ = 1000000 + 970;
  // The display tick has been overdue since 150, yet the wait is 0 and not negative.
  EXPECT_EQ(scheduler_.UntilNextTick(), 0);
  // Both due: the one due first (display, at 150) fires first, whatever its id.
  EXPECT_EQ(At(1000), (Fired{"3@1000", "0@1000"}));
  EXPECT_EQ(scheduler_.MillisecondsSinceStart(), 1000);
}

// Ten periods have passed by 1050, but the timer fires once. The next tick is due at 1150, not
// 1100.
TEST_F(SteadySchedulerTest, ALateTimerTicksOnceAndKeepsItsRhythmFromThen) {
  scheduler_.StartTimer(TimerId::kLamp, 100, *this);
  EXPECT_EQ(At(1050), Fired{"4@1050"});
  EXPECT_EQ(scheduler_.UntilNextTick(), 100);
  EXPECT_EQ(At(1149), Fired{});
  EXPECT_EQ(At(1150), Fired{"4@1150"});
}

TEST_F(SteadySchedulerTest, RestartingAndStoppingFromATick) {
  scheduler_.StartTimer(TimerId::kSendWhenClear, 500, *this);
  scheduler_.StartTimer(TimerId::kClock, 970, *this);
  onFire_ = [&](TimerId id) {
    if (id == TimerId::kSendWhenClear) {
      scheduler_.StopTimer(TimerId::kSendWhenClear);
      // Started during the pass at 500, so it is due at 510 and must not fire in that same pass.
      scheduler_.StartTimer(TimerId::kSounding, 10, *this);
    }
  };
  EXPECT_EQ(At(500), Fired{"1@500"});
  EXPECT_FALSE(scheduler_.TimerRunning(TimerId::kSendWhenClear));
  EXPECT_TRUE(scheduler_.TimerRunning(TimerId::kSounding));
  EXPECT_EQ(At(510), Fired{"2@510"});
  scheduler_.StartTimer(TimerId::kClock, 2000, *this);  // a restart counts from now
  EXPECT_EQ(At(1000), Fired{"2@1000"});
  // Sounding has been due since 1010 and the clock since 2510, hence the order.
  EXPECT_EQ(At(2510), (Fired{"2@2510", "0@2510"}));
  scheduler_.StopTimer(TimerId::kClock);
  scheduler_.StopTimer(TimerId::kSounding);
  EXPECT_EQ(scheduler_.UntilNextTick(), std::nullopt);
}

}  // namespace
}  // namespace dalmire
