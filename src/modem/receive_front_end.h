// First half of the receive callback: blocks of 256 samples, AGC, the sliding history,
// two 4096-point spectra smoothed per bin, the tone and raw peaks, the speed estimate.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "modem/modem_settings.h"

namespace dalmire {

inline constexpr int kBlockSize = 256;
inline constexpr int kHistoryRows = 18;
inline constexpr int kSpectrumBins = 1328;  // bins 0..1327, up to 3890.6 Hz

struct ReceiveBand {
  int lo;  // first bin
  int hi;  // end bin, exclusive
};

ReceiveBand BandFor(float centreOffset);

// The strongest bin of `spectrum` in [lo, hi): the first that beats every earlier one,
// starting from 0; 0 when none exceeds 0.
int PeakBin(const float* spectrum, ReceiveBand band);

class ReceiveFrontEnd {
 public:
  explicit ReceiveFrontEnd(const ModemSettings& settings);

  // Per-callback settings: band and AGC decay.
  void BeginCallback();

  // Levels one block, shifts the history, transforms and smooths. Returns the tone peak
  // bin of the block. Also updates the raw peak and the speed estimate.
  int ProcessBlock(const float* block);

  const float* Smoothed() const { return smoothed_.data(); }
  const float* RawSmoothed() const { return rawSmoothed_.data(); }
  const float* PeakMarkers() const { return peakMarkers_.data(); }
  void MarkPeak(int bin) { peakMarkers_[bin] = 255.0f; }
  ReceiveBand Band() const { return band_; }
  int TonePeak() const { return tonePeak_; }
  int RawPeak() const { return rawPeak_; }
  float SymbolRunAverage() const { return symbolRunAverage_; }
  float TrackedPeak() const { return trackedPeak_; }
  // The newest history row as the transforms will see it (for tests of the levelling).
  const float* NewestHistoryRow() const;

 private:
  const ModemSettings& settings_;
  ReceiveBand band_{437, 586};
  AgcMode agc_ = AgcMode::Slow;
  float decay_ = 0.9999f;
  float trackedPeak_ = 0.0f;
  int hold_ = 0;

  // Ring of history rows; oldest_ is the oldest row.
  std::array<std::array<float, kBlockSize>, kHistoryRows> history_{};
  int oldest_ = 0;

  alignas(64) std::array<float, kFftSize> winRe_{};
  alignas(64) std::array<float, kFftSize> winIm_{};
  alignas(64) std::array<float, kFftSize> rawRe_{};
  alignas(64) std::array<float, kFftSize> rawIm_{};

  std::array<float, kSpectrumBins> smoothed_{};
  std::array<float, kSpectrumBins> rawSmoothed_{};
  std::array<float, kSpectrumBins> peakMarkers_{};

  int tonePeak_ = 0;
  int rawPeak_ = 0;
  int previousRawPeak_ = 0;
  float symbolRunAverage_ = 0.0f;
  int runCounter_ = 0;
};

}  // namespace dalmire
