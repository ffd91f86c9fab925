// Options chosen from the menus. None is saved: every run starts with these defaults.
// Options the audio threads read live in StationFlags and ModemSettings instead.
#pragma once

#include <atomic>

namespace dalmire {

enum class WaterfallColour { kBlue, kGreen };

// Station flags read on the audio threads, each a single word without locks.
struct StationFlags {
  std::atomic<bool> activeMode{true};  // Active mode
  std::atomic<bool> textColour{true};  // colour the text written into the receive pane
};

struct Options {
  int soundingIntervalMs = 1800000;
  int replyRetries = 10;
  bool symbolMarker = true;
  int displayPeriodMs = 50;
  WaterfallColour waterfallColour = WaterfallColour::kBlue;
  bool timeStamp = true;  // the ten-minute stamp in the receive pane
  bool soundingTextOn = false;
  std::atomic<bool> telemetryTimeStamp{false};  // read where received files are stored
  // Longest transmission before the watchdog ends it; longer than an HD picture (768 s).
  int txLimitMs = 20 * 60 * 1000;
};

}  // namespace dalmire
