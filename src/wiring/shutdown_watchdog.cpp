/*
 * A detached thread sleeps for the given time and then ends the process. Nothing disarms it: a
 * shutdown that finishes in time exits the process before the thread wakes.
 */
#include "wiring/shutdown_watchdog.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "base/shutdown_step.h"

namespace dalmire {

void ArmShutdownWatchdog(int milliseconds, const char* program) {
  static std::once_flag once;
  std::call_once(once, [milliseconds, program] {
    std::thread([milliseconds, program] {
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
      char note[256];
      const int n = std::snprintf(
          note, sizeof note, "%s: shutdown did not finish in time (hung %s); ended without it\n",
          program, ShutdownStep());
      if (n > 0) {
        [[maybe_unused]] const ssize_t w =
            write(2, note, static_cast<std::size_t>(n) < sizeof note ? n : sizeof note - 1);
      }
      // _exit runs no destructors or exit handlers, which could wait on the step that hangs.
      _exit(kShutdownHungStatus);
    }).detach();
  });
}

}  // namespace dalmire
