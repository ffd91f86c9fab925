// What an orderly shutdown is doing now, for the watchdog that ends a shutdown that hangs:
// its last words name the step that did not finish.
#pragma once

#include <atomic>

namespace dalmire {

inline std::atomic<const char*>& ShutdownStepSlot() {
  static std::atomic<const char*> step{"shutting down"};
  return step;
}

// `step` must be a string literal (it is read from the watchdog's thread at any time).
inline void SetShutdownStep(const char* step) {
  ShutdownStepSlot().store(step, std::memory_order_relaxed);
}
inline const char* ShutdownStep() { return ShutdownStepSlot().load(std::memory_order_relaxed); }

}  // namespace dalmire
