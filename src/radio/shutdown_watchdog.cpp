/*
 * Starts one detached thread that sleeps, writes the note to standard error and ends the process
 * with _exit, so no destructor or exit handler can hold it up.
 */
#include "radio/shutdown_watchdog.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace dalmire {

void ArmShutdownWatchdog(int milliseconds, const char* note) {
  static std::once_flag once;
  std::call_once(once, [milliseconds, note] {
    std::thread([milliseconds, note] {
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
      [[maybe_unused]] const ssize_t n = write(2, note, std::strlen(note));
      _exit(0);
    }).detach();
  });
}

}  // namespace dalmire
