// What a sound thread asks for, and that what it tells the operator is what it got.
#include "audio/audio_priority.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace dalmire {
namespace {

TEST(AudioPriority, TheThreadGetsWhatItSays) {
  std::string told;
  int policy = -1;
  sched_param param{};
  int nice = 0;
  std::thread sound([&] {
    RaiseAudioThreadPriority();
    RaiseAudioThreadPriority();  // once per thread
    told = AudioThreadPriority();
    pthread_getschedparam(pthread_self(), &policy, &param);
    policy &= ~SCHED_RESET_ON_FORK;
    nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  });
  sound.join();
  if (policy == SCHED_RR) {
    EXPECT_EQ(told, "real-time priority " + std::to_string(param.sched_priority));
    EXPECT_LE(param.sched_priority, kAudioRealtimePriority);
  } else if (nice < 0) {
    EXPECT_EQ(told, "raised priority (nice " + std::to_string(nice) + ")");
  } else {
    EXPECT_EQ(told.rfind("normal priority (the system allows neither", 0), 0u)
        << told << " policy " << policy << " nice " << nice;
  }
  // The thread that asked ended; the test's own thread was left as it was.
  int mine = -1;
  sched_param mineParam{};
  pthread_getschedparam(pthread_self(), &mine, &mineParam);
  EXPECT_EQ(mine, SCHED_OTHER);
}

}  // namespace
}  // namespace dalmire
