// The program: the station with its real environment (sound card, serial port, Qt timers,
// the window's dialogs) and the station window.
#pragma once

#include <optional>

#include "wiring/api_start.h"

namespace dalmire {

class MainWindow;
struct StationSettings;

struct WindowOptions {
  // Run on the practice band when the setup file's sound device cannot be opened.
  bool practiceFallback = false;
  // Serve the network interface from the start.
  std::optional<ApiOptions> api;
};

// Runs the station in the current directory until its window is closed; the exit code.
int RunStationWindow(const WindowOptions& options);

// Sizes and places the window from the outer frame the setup file keeps, inside the
// available area of the screen the frame lies on (the primary screen's where none is).
void PlaceWindow(MainWindow& window, const StationSettings& settings);

}  // namespace dalmire
