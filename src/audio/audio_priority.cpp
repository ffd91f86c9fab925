/*
 * Tries real-time scheduling for the calling sound thread, then a lower nice value, and otherwise
 * leaves it as it is. The outcome goes into process-wide atomics, the detail before the kind, so
 * the text function can read it from another thread without a lock.
 */
#include "audio/audio_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace dalmire {

namespace {

// 0 none yet, 1 real-time, 2 raised, 3 normal; the values beside it go with it.
std::atomic<int> kind{0};
std::atomic<int> value{0};
std::atomic<long> rtLimit{0};
std::atomic<long> niceLimit{0};

long Limit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0) return 0;
  // Unlimited becomes 99, which the caps in the caller bring down to priority 4 or nice -10.
  return limit.rlim_cur == RLIM_INFINITY ? 99 : static_cast<long>(limit.rlim_cur);
}

}  // namespace

void RaiseAudioThreadPriority() noexcept {
  // The sound callbacks call this for every buffer, so only a thread's first call pays for the
  // system calls.
  thread_local bool asked = false;
  if (asked) return;
  asked = true;
  const long rt = Limit(RLIMIT_RTPRIO);
  const long nice = Limit(RLIMIT_NICE);
  rtLimit.store(rt, std::memory_order_relaxed);
  niceLimit.store(nice, std::memory_order_relaxed);
  // A limit of 0 still lets a process with CAP_SYS_NICE through; the call says.
  sched_param param{};
  param.sched_priority =
      rt > 0 ? std::min<long>(kAudioRealtimePriority, rt) : kAudioRealtimePriority;
  if (pthread_setschedparam(pthread_self(), SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0) {
    value.store(param.sched_priority, std::memory_order_relaxed);
    kind.store(1, std::memory_order_release);
    return;
  }
  // RLIMIT_NICE allows a nice value down to 20 - limit.
  const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  // getpriority may rightly return -1, so only errno tells a failure.
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  // A limit of 25 gives 20 - 25 = -5, which wins over -10; a limit of 0 gives 20, which is never
  // below the present value, so nothing is raised.
  const int wanted = std::max<int>(kAudioNice, 20 - static_cast<int>(nice));
  if (errno == 0 && wanted < now &&
      setpriority(PRIO_PROCESS, static_cast<id_t>(tid), wanted) == 0) {
    value.store(wanted, std::memory_order_relaxed);
    kind.store(2, std::memory_order_release);
    return;
  }
  kind.store(3, std::memory_order_release);
}

std::string AudioThreadPriority() {
  switch (kind.load(std::memory_order_acquire)) {
    case 1:
      return "real-time priority " + std::to_string(value.load());
    case 2:
      return "raised priority (nice " + std::to_string(value.load()) + ")";
    case 3:
      return "normal priority (the system allows neither real-time nor raised priority: "
             "RLIMIT_RTPRIO " +
             std::to_string(rtLimit.load()) + ", RLIMIT_NICE " + std::to_string(niceLimit.load()) +
             ")";
    default:
      return {};
  }
}

}  // namespace dalmire
