// The program: the station with its real environment (sound card, serial port, Qt timers,
// the window's dialogs) and the station window.
#pragma once

namespace dalmire {

// Runs the station in the current directory until its window is closed; the exit code.
int RunStationWindow();

}  // namespace dalmire
