/*
 * Turns each block of samples into two smoothed spectra, one windowed and one raw, and finds the
 * strongest bin of each within the receive band. BeginCallback fixes band and AGC mode for the
 * blocks that follow; ProcessBlock then levels, stores, transforms, smooths and measures in that
 * order. History, AGC peak and averages carry over from block to block.
 */
#include "modem/receive_front_end.h"

#include <algorithm>
#include <cmath>

#include "modem/fft.h"

namespace dalmire {

// The exact comparison works because 350 is exactly representable as a float. Any other offset
// selects the lower band, 119 bins (about 349 Hz) down.
ReceiveBand BandFor(float centreOffset) {
  if (centreOffset == 350.0f) return {437, 586};
  return {318, 467};
}

int PeakBin(const float* spectrum, ReceiveBand band) {
  int best = 0;
  float max = 0.0f;
  for (int k = band.lo; k < band.hi; ++k) {
    if (spectrum[k] > max) {
      max = spectrum[k];
      best = k;
    }
  }
  return best;
}

ReceiveFrontEnd::ReceiveFrontEnd(const ModemSettings& settings) : settings_(settings) {
  BlackmanTable();  // build the window now, not on the audio thread
}

void ReceiveFrontEnd::BeginCallback() {
  band_ = BandFor(settings_.centreOffset.load(std::memory_order_relaxed));
  agc_ = settings_.agc.load(std::memory_order_relaxed);
  // Applied per sample: after one second without a new peak, Slow keeps about 30% of the tracked
  // peak, Fast about 0.25%.
  decay_ = agc_ == AgcMode::Fast ? 0.9995f : 0.9999f;
}

const float* ReceiveFrontEnd::NewestHistoryRow() const {
  return history_[(oldest_ + kHistoryRows - 1) % kHistoryRows].data();
}

namespace {

void Smooth(const float* re, const float* im, float* smoothed, int m) {
  for (int k = 0; k < kSpectrumBins; ++k) {
    const float power = re[k] * re[k] + im[k] * im[k];
    const double mag = std::sqrt(static_cast<double>(power));
    // Each block closes 0.4 of the gap with m = 3, or 0.133 with m = 1. At 0.4, a bin rising from
    // 0 to a steady 10 reads 4, 6.4, then 7.84.
    const float increment = static_cast<float>((mag - smoothed[k]) * m * 0.13333333);
    smoothed[k] += increment;
  }
}

}  // namespace

int ReceiveFrontEnd::ProcessBlock(const float* block) {
  // 1. Levelling; the new samples become the newest history row, the oldest row drops out.
  float* newest = history_[oldest_].data();
  oldest_ = (oldest_ + 1) % kHistoryRows;
  const int holdSamples = agc_ == AgcMode::Fast ? 1 : 6;
  for (int k = 0; k < kBlockSize; ++k) {
    float x = block[k];
    if (agc_ != AgcMode::Off) {
      const float a = std::fabs(x);
      if (a > trackedPeak_) {
        trackedPeak_ = (9.0f * trackedPeak_ + a) / 10.0f;
        hold_ = holdSamples;
      }
      // The floor avoids dividing by zero in silence and caps the gain at about 483. A tracked
      // peak of 0.1 gives a gain of 2.9.
      x = static_cast<float>(x * (0.29 / std::max(static_cast<double>(trackedPeak_), 0.0006)));
      // The sample that sets the hold also uses up one count, so Fast may decay from the next
      // sample and Slow after five more.
      if (hold_ == 0) {
        trackedPeak_ *= decay_;
      } else if (hold_ > 0) {
        --hold_;
      }
    }
    newest[k] = x * 4.0f;
  }

  // 2. Transform inputs from the oldest 16 rows.
  const auto& window = BlackmanTable();
  for (int r = 0; r < 16; ++r) {
    // The two newest of the 18 rows are left out, so samples reach the spectra two blocks (512
    // samples) late.
    const float* row = history_[(oldest_ + r) % kHistoryRows].data();
    const int base = r * kBlockSize;
    for (int k = 0; k < kBlockSize; ++k) {
      const float h = row[k];
      winRe_[base + k] = static_cast<float>(window[base + k] * h);
      rawRe_[base + k] = h;
    }
  }

  // 3. Both spectra.
  FftReal(kFftSize, winRe_.data(), winIm_.data());
  FftReal(kFftSize, rawRe_.data(), rawIm_.data());

  // 4. Smoothing.
  const int m = settings_.averaging.load(std::memory_order_relaxed) == Averaging::Fast ? 3 : 1;
  peakMarkers_.fill(0.0f);
  Smooth(winRe_.data(), winIm_.data(), smoothed_.data(), m);
  Smooth(rawRe_.data(), rawIm_.data(), rawSmoothed_.data(), m);

  // 5. Tone peak (its record for the emergency save is kept by whoever takes it), 7. raw
  // peak.
  tonePeak_ = PeakBin(smoothed_.data(), band_);
  rawPeak_ = PeakBin(rawSmoothed_.data(), band_);

  // 9. Speed estimate: how many blocks the raw peak stays put.
  if (rawPeak_ == previousRawPeak_) {
    ++runCounter_;
  } else {
    // The counter holds repeats, one less than the blocks a peak lasted: 12 blocks count as 11.
    // Flickers are raised to 2, and each finished run moves the average by a tenth.
    runCounter_ = std::max(runCounter_, 2);
    symbolRunAverage_ = (9.0f * symbolRunAverage_ + static_cast<float>(runCounter_)) / 10.0f;
    runCounter_ = 0;
  }
  previousRawPeak_ = rawPeak_;
  return tonePeak_;
}

}  // namespace dalmire
