// A stop signal must end the station within two seconds whatever the sound system does: a
// device or server that stops answering can hold a library's stop call for minutes. The
// ordered shutdown runs as usual; if it has not finished when the watchdog fires, the
// process ends there (the setup file is written and the radio unkeyed before the sound
// system is let go, so nothing of the order is lost but the goodbye to the sound system).
#pragma once

namespace dalmire {

// Starts the watchdog once; later calls change nothing. `note` goes to standard error if
// it fires.
void ArmShutdownWatchdog(int milliseconds, const char* note);

}  // namespace dalmire
