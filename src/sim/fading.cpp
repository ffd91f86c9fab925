/*
 * Builds the path from one station to another out of per-sample stages that keep their state
 * between blocks. PathChannel makes the real input analytic, sends it through the two-path fading
 * if a profile asks for it, turns its phase for the frequency shift and adds the scaled real part
 * to the output. The fading gains are shaped noise from seeded generators, so a seed gives the
 * same fading again. Samples must go through in order, silence included, or the path falls behind
 * the band's time.
 */
#include "sim/fading.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dalmire {

// kNone has a spread of 0, by which DopplerProcess would divide, so PathChannel builds no
// WattersonChannel for it.
FadingProfile ProfileOf(Fading fading) {
  switch (fading) {
    case Fading::kNone:
      return {};
    case Fading::kGood:
      return {0.5, 0.1};
    case Fading::kModerate:
      return {1.0, 0.5};
    case Fading::kPoor:
      return {2.0, 1.0};
  }
  return {};
}

std::optional<Fading> ParseFading(std::string_view name) {
  if (name == "none") return Fading::kNone;
  if (name == "good") return Fading::kGood;
  if (name == "moderate") return Fading::kModerate;
  if (name == "poor") return Fading::kPoor;
  return std::nullopt;
}

// Adding 1 to the stream keeps seed 0 with stream 0 from starting at 0, which the mixing would
// leave at 0. The steps are reversible, so two streams of one seed never share a result.
std::uint64_t MixSeed(std::uint64_t seed, std::uint64_t stream) {
  // splitmix64 finaliser: nearby seeds and streams give unrelated generators.
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ull * (stream + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

HilbertTransformer::HilbertTransformer() {
  constexpr double kPi = std::numbers::pi;
  constexpr int kHalf = kDelay + 1;  // the window reaches zero just outside the taps
  for (int j = 0; j < kTaps; ++j) {
    const int m = kDelay - j;
    // The ideal response is zero at even offsets, and the skip also avoids dividing by zero at m =
    // 0. These are the odd j, which is why Process steps through the taps by two.
    if (m % 2 == 0) continue;
    const double window =
        0.42 + 0.5 * std::cos(kPi * m / kHalf) + 0.08 * std::cos(2 * kPi * m / kHalf);
    taps_[static_cast<std::size_t>(j)] = 2.0 / (kPi * m) * window;
  }
}

std::complex<double> HilbertTransformer::Process(double x) {
  history_[static_cast<std::size_t>(pos_)] = x;
  history_[static_cast<std::size_t>(pos_ + kTaps)] = x;
  // The 63 samples from here end at the copy just written, so no index wraps. The real part is
  // taken from the middle, 31 samples back, to line up with the filter's output.
  const double* window = &history_[static_cast<std::size_t>(pos_ + 1)];  // oldest first
  double imag = 0.0;
  for (int j = 0; j < kTaps; j += 2) imag += taps_[static_cast<std::size_t>(j)] * window[j];
  const double real = window[kDelay];
  pos_ = pos_ + 1 == kTaps ? 0 : pos_ + 1;
  return {real, imag};
}

DopplerProcess::DopplerProcess(double spreadHz, double sampleRate, std::uint64_t seed)
    : rng_(seed), gauss_(0.0, std::sqrt(0.5)) {
  // Twenty low-rate samples per hertz of spread keep the interpolation's loss of power
  // under one percent.
  factor_ = std::max(1, static_cast<int>(std::lround(sampleRate / (20.0 * spreadHz))));
  // A spread of 0.5 Hz at 12000 Hz gives a factor of 1200 and a low rate of 10 Hz; half then comes
  // to 19, so the filter has 39 taps.
  const double lowRate = sampleRate / factor_;
  // Power spectrum exp(-f^2 / 2 sigma^2) with sigma = spread / 2: the filter's amplitude
  // response is its square root, a Gaussian in time of this width.
  const double sigma = spreadHz / 2.0;
  const double width = 1.0 / (2.0 * std::numbers::pi * std::numbers::sqrt2 * sigma);
  const int half = static_cast<int>(std::ceil(4.0 * width * lowRate));
  double energy = 0.0;
  for (int k = -half; k <= half; ++k) {
    const double t = k / lowRate;
    taps_.push_back(std::exp(-t * t / (2.0 * width * width)));
    energy += taps_.back() * taps_.back();
  }
  // Unit energy in the taps and a variance of 0.5 in each part of the noise give a mean power of
  // 1. Noise fills the whole history below, so the first gains are already at full strength.
  for (double& tap : taps_) tap /= std::sqrt(energy);
  noise_.resize(taps_.size());
  for (auto& n : noise_) n = {gauss_(rng_), gauss_(rng_)};
  previous_ = Shaped();
  next_ = Shaped();
}

std::complex<double> DopplerProcess::Shaped() {
  noise_[noisePos_] = {gauss_(rng_), gauss_(rng_)};
  noisePos_ = (noisePos_ + 1) % noise_.size();
  std::complex<double> sum;
  for (std::size_t i = 0; i < taps_.size(); ++i) {
    sum += taps_[i] * noise_[(noisePos_ + i) % noise_.size()];
  }
  return sum;
}

std::complex<double> DopplerProcess::Next() {
  const double t = static_cast<double>(phase_) / factor_;
  const std::complex<double> value = previous_ + (next_ - previous_) * t;
  if (++phase_ == factor_) {
    phase_ = 0;
    previous_ = next_;
    next_ = Shaped();
  }
  return value;
}

namespace {

std::size_t DelaySamples(Fading fading, double sampleRate) {
  return static_cast<std::size_t>(std::lround(ProfileOf(fading).delayMs * sampleRate / 1000.0));
}

}  // namespace

WattersonChannel::WattersonChannel(Fading fading, double sampleRate, std::uint64_t seed)
    : first_(ProfileOf(fading).spreadHz, sampleRate, MixSeed(seed, 1)),
      second_(ProfileOf(fading).spreadHz, sampleRate, MixSeed(seed, 2)),
      delay_(DelaySamples(fading, sampleRate) + 1) {}

std::complex<double> WattersonChannel::Process(std::complex<double> z) {
  delay_[delayPos_] = z;
  delayPos_ = (delayPos_ + 1) % delay_.size();
  // A delay of 2 ms at 12000 Hz makes a ring of 25, where the place after the newest is 24 samples
  // old.
  const std::complex<double> late = delay_[delayPos_];  // written delay_.size() - 1 ago
  return std::sqrt(0.5) * (first_.Next() * z + second_.Next() * late);
}

PathChannel::PathChannel(const PathSettings& settings, double sampleRate)
    : gain_(settings.gain),
      phaseStep_(2.0 * std::numbers::pi * settings.offsetHz / sampleRate),
      analytic_(settings.offsetHz != 0.0 || settings.fading != Fading::kNone) {
  if (settings.fading != Fading::kNone)
    watterson_.emplace(settings.fading, sampleRate, settings.seed);
}

void PathChannel::AddTo(const float* in, float* out, int n) {
  if (!analytic_) {
    // A plain gain holds no state, so silence has nothing to move on.
    if (in == nullptr) return;
    for (int i = 0; i < n; ++i) out[i] = static_cast<float>(out[i] + gain_ * in[i]);
    return;
  }
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  for (int i = 0; i < n; ++i) {
    std::complex<double> z = hilbert_.Process(in != nullptr ? in[i] : 0.0);
    if (watterson_) z = watterson_->Process(z);
    if (phaseStep_ != 0.0) {
      z *= std::polar(1.0, phase_);
      phase_ += phaseStep_;
      // Keeping the phase within one turn preserves its precision over long runs; the test below
      // does the same for negative offsets.
      if (phase_ >= kTwoPi) phase_ -= kTwoPi;
      if (phase_ < 0.0) phase_ += kTwoPi;
    }
    out[i] = static_cast<float>(out[i] + gain_ * z.real());
  }
}

}  // namespace dalmire
