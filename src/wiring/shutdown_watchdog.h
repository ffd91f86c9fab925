// A stop signal must end the station within two seconds whatever the sound system does: a
// device or server that stops answering can hold a library's stop call for minutes. The
// ordered shutdown runs as usual; if it has not finished when the watchdog fires, the
// process ends there with kShutdownHungStatus, naming the step that hung (the setup file is
// written, the radio unkeyed and the tone records written before the sound system is let
// go, so what hangs there costs nothing but the goodbye to the sound system).
#pragma once

namespace dalmire {

inline constexpr int kShutdownHungStatus = 3;
// Both front ends give the ordered shutdown this long, inside the two seconds.
inline constexpr int kShutdownLimitMs = 1800;

// Starts the watchdog once; later calls change nothing. If it fires, standard error reads
// "PROGRAM: shutdown did not finish in time (hung STEP); ended without it".
void ArmShutdownWatchdog(int milliseconds, const char* program);

}  // namespace dalmire
