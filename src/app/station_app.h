// The program: the station with its real environment (sound card, serial port, Qt timers,
// the window's dialogs) and the station window.
#pragma once

namespace dalmire {

struct WindowOptions {
  // Run on the practice band when the setup file's sound device cannot be opened.
  bool practiceFallback = false;
};

// Runs the station in the current directory until its window is closed; the exit code.
int RunStationWindow(const WindowOptions& options);

}  // namespace dalmire
