#include "modem/symbol_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "modem/deep_decoder.h"
#include "modem/varicode.h"

namespace dalmire {

std::uint8_t FilterCharacter(std::int32_t v) {
  switch (v) {
    case 163:
    case 176:
    case 177:
    case 215:
    case 247:
      return static_cast<std::uint8_t>(v);
    default:
      break;
  }
  if (v < 8 || v > 127) return 0;
  if (v == 9 || (v >= 11 && v <= 30)) return 0;
  return static_cast<std::uint8_t>(v);
}

int TruncToInt(double x) {
  if (std::isnan(x)) return 0;
  if (x >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (x <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(x);
}

void SymbolDecoder::ProcessBlock(const float* smoothed, int p) {
  // 1. Signal-to-noise ratio around the tone peak.
  float total = 0.0f;
  for (int k = 292; k < kSpectrumBins; ++k) total += smoothed[k];
  auto bin = [&](int k) { return (k >= 0 && k < kSpectrumBins) ? smoothed[k] : 0.0f; };
  const float signal = bin(p - 1) + bin(p) + bin(p + 1);
  const float noise = total - signal;
  float ratio = static_cast<float>(signal / noise * 1.4 * 1.4);
  if (ratio < 0.0001f || std::isnan(ratio)) ratio = 0.0001f;
  // All noise bins exactly zero would give an infinite ratio, which would stick in the
  // average forever; hold it at a large finite value instead.
  if (std::isinf(ratio)) ratio = 1e30f;
  lastRatio_ = ratio;
  double r = 20.0 * std::log10(static_cast<double>(ratio));

  // 2./3. Level and meter.
  int level = signalLevel_.load(std::memory_order_relaxed);
  float snr = snrMeter_.load(std::memory_order_relaxed);
  if (flags_.averagedLevel.load(std::memory_order_relaxed)) {
    if (std::isnan(ratioAverage_)) ratioAverage_ = 0.0001f;
    ratioAverage_ = static_cast<float>((ratioAverage_ + ratio) * 0.95);
    r = 20.0 * std::log10(static_cast<double>(ratioAverage_));
    level = TruncToInt(415 - 2.7 * r);
    snr = (static_cast<float>(TruncToInt(1.15 * r)) + 5.0f + 19.0f * snr) / 20.0f;
  } else {
    level = TruncToInt((2.0 * level - 2.7 * TruncToInt(r) + 350) / 3);
    snr = (static_cast<float>(TruncToInt(1.15 * r)) + 5.0f + 2.0f * snr) / 3.0f;
  }
  level = std::clamp(level, kSignalLevelMin, kSignalLevelMax);
  const bool deep = settings_.deepReceiver.load(std::memory_order_relaxed);
  signalLevel_.store(level, std::memory_order_relaxed);
  snrMeter_.store(snr, std::memory_order_relaxed);
  // The standard receiver's characters belong to this very moment.
  if (!deep) {
    characterLevel_ = level;
    characterSnr_ = snr;
  }

  // 5. A tone counts once its peak has repeated more often than the hit-parade count.
  if (p == previousPeak_) ++stableCount_;
  previousPeak_ = p;
  if (stableCount_ > settings_.hitParade.load(std::memory_order_relaxed)) {
    accepted_ = p;
    stableCount_ = 0;
  }

  // 6. Symbol from the step between accepted tones.
  const auto symbol = StepToSymbol(accepted_ - previousAccepted_,
                                   settings_.toneSpacing.load(std::memory_order_relaxed));
  if (symbol) {
    const int q = previousSymbol_;
    const int s = *symbol;
    std::uint8_t c = 0;
    if (q <= kLastLeadSymbol) c = FilterCharacter(VaricodeDecodeValue(q, s));
    previousSymbol_ = s;
    if (!deep) Deliver(c, level);
  }
  previousAccepted_ = accepted_;
}

void SymbolDecoder::Deliver(std::uint8_t c, int level) {
  if (c != 0 && output_ != nullptr) {
    output_->Decoded(c, level <= squelchLevel_.load(std::memory_order_relaxed));
  }
}

void SymbolDecoder::DeliverDeep(std::uint8_t c, float snrMeter) {
  characterLevel_ = deepLevel_;
  characterSnr_ = snrMeter;
  Deliver(c, deepLevel_);
}

void SymbolDecoder::DeliverDeepEnd() {
  if (output_ != nullptr) output_->EndOfSignal();
}

void SymbolDecoder::SetDeepRatio(double ratio) {
  // The deep receiver's presence threshold sits on the default squelch, and noise alone
  // (a ratio of about 5) at 450, where the spectrum's level puts it too; a clear signal
  // reaches the meter's top.
  const double db = ratio > 0 ? 10.0 * std::log10(ratio / DeepDecoder::kPresentRatio) : -100.0;
  deepLevel_ =
      std::clamp(TruncToInt(kSquelchDefault - 17.0 * db), kSignalLevelMin, kSignalLevelMax);
}

}  // namespace dalmire
