// The sound threads (the sound server client's and the audio library's) ask for real-time
// scheduling themselves, within what the system allows: a busy machine then cannot starve
// the transmitter's queue. Their work is a copy and a resampling per period, so a real-time
// thread of ours never holds a core for long.
#pragma once

#include <string>

namespace dalmire {

// Just under a sound server's own (PulseAudio's default is 5): a client never preempts the
// server it feeds.
inline constexpr int kAudioRealtimePriority = 4;
// Without real-time scheduling, a nice value this far up, where RLIMIT_NICE allows it.
inline constexpr int kAudioNice = -10;

// For the calling thread, once per thread (later calls do nothing): SCHED_RR at
// kAudioRealtimePriority (capped by RLIMIT_RTPRIO unless the process may exceed it), else a
// lower nice value within RLIMIT_NICE, else nothing.
void RaiseAudioThreadPriority() noexcept;

// What the last sound thread got, for the operator: "real-time priority 4", "raised
// priority (nice -10)", "normal priority (...why...)"; empty until a sound thread has asked.
std::string AudioThreadPriority();

}  // namespace dalmire
