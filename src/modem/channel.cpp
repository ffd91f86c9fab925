/*
 * Adds noise, carriers, clicks and frequency shift to audio at 12000 samples a second, and scores
 * received text against what was sent. The two sources make one sample per Next call and keep
 * their phase, keying and click state between calls, so their output depends on being called once
 * per sample in order. Noise, carriers and clicks are added to the samples in place, while
 * FrequencyShifted returns a new vector. The random parts start from the caller's seed.
 */
#include "modem/channel.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>
#include <random>

#include "modem/fft.h"

namespace dalmire {

// The 1/2 is the power of a sine of amplitude 1. At 0 dB the variance is 1.2, at 10 dB it is 0.12.
double NoiseVarianceFor(double snrDb2500) {
  // White noise spreads over 6000 Hz; 2500 Hz of it must be 1/2 / 10^(snr/10).
  return 0.5 * (6000.0 / 2500.0) / std::pow(10.0, snrDb2500 / 10.0);
}

void AddWhiteNoise(std::vector<float>& samples, double snrDb2500, std::uint64_t seed,
                   double amplitude) {
  std::mt19937_64 rng(seed);
  // Scaling the deviation by the amplitude keeps the ratio for a signal of any level.
  std::normal_distribution<double> gauss(0.0, amplitude * std::sqrt(NoiseVarianceFor(snrDb2500)));
  for (auto& s : samples) s = static_cast<float>(s + gauss(rng));
}

namespace {
// "PARIS ": 50 dot units, as alternating on and off runs.
constexpr int kParis[] = {1, 1, 3, 1, 3, 1, 1, 3, 1, 1, 3, 1, 3, 1, 1, 3,
                          1, 1, 3, 1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 7};
constexpr double kRate = 12000.0;
}  // namespace

// A dot lasts 1.2 / keyedWpm seconds: 720 samples at 20 words a minute. Without keying unit_ is 0
// and the gain stays at 1. left_ is computed from unit_, so unit_ must be declared first.
CarrierSource::CarrierSource(double hz, double amplitude, double keyedWpm)
    : step_(2 * kPi * hz / kRate),
      amplitude_(amplitude),
      unit_(keyedWpm > 0 ? 1.2 / keyedWpm * kRate : 0.0),
      gain_(keyedWpm > 0 ? 0.0 : 1.0),
      left_(unit_ * kParis[0]) {}

float CarrierSource::Next() {
  if (unit_ > 0) {
    // The gain takes 60 samples, 5 ms, to rise or fall, which softens the keying edges.
    constexpr double kEdge = 0.005 * kRate;
    gain_ = std::clamp(gain_ + (run_ % 2 == 0 ? 1.0 : -1.0) / kEdge, 0.0, 1.0);
    if ((left_ -= 1.0) <= 0) {
      run_ = (run_ + 1) % std::size(kParis);
      // Adding to the remainder keeps fractions of a sample, so rounding does not build up over
      // the runs.
      left_ += unit_ * kParis[run_];
    }
  }
  // n_ also advances while the gain is 0, so the phase runs on through the gaps.
  return static_cast<float>(gain_ * amplitude_ * std::sin(step_ * static_cast<double>(n_++)));
}

// A rate of 0 still needs a positive parameter for gap_; the zero peak then silences any click
// that comes. 1 ms gives 12 samples, and a fraction is dropped.
ClickSource::ClickSource(double perSecond, double ms, double peak, std::uint64_t seed)
    : rng_(seed),
      gap_(perSecond > 0 ? perSecond / kRate : 1e-12),
      length_(static_cast<std::size_t>(ms * kRate / 1000.0)),
      peak_(perSecond > 0 ? peak : 0.0),
      untilNext_(gap_(rng_)) {}

float ClickSource::Next() {
  if ((untilNext_ -= 1.0) <= 0) {
    untilNext_ += gap_(rng_);
    // A click that starts during another restarts the length; the two do not add up.
    left_ = length_;
    sign_ = rng_() % 2 == 0 ? 1.0 : -1.0;
  }
  if (left_ == 0) return 0.0f;
  --left_;
  return static_cast<float>(sign_ * peak_);
}

void AddCarrier(std::vector<float>& samples, double hz, double dbOverSignal, double amplitude,
                double keyedWpm) {
  CarrierSource carrier(hz, amplitude * std::pow(10.0, dbOverSignal / 20.0), keyedWpm);
  for (auto& s : samples) s += carrier.Next();
}

void AddClicks(std::vector<float>& samples, double perSecond, double ms, double peak,
               std::uint64_t seed) {
  ClickSource clicks(perSecond, ms, peak, seed);
  for (auto& s : samples) s += clicks.Next();
}

double CharacterErrorRate(std::string_view sent, std::string_view received) {
  if (sent.empty()) return received.empty() ? 0.0 : 1.0;
  // One row of the edit distance table: row[j] is the distance from the sent characters so far to
  // the first j received.
  std::vector<std::size_t> row(received.size() + 1);
  std::iota(row.begin(), row.end(), 0);
  for (std::size_t i = 1; i <= sent.size(); ++i) {
    // Holds the previous row's value at j - 1, which row[j - 1] has already lost.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= received.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min(
          {row[j] + 1, row[j - 1] + 1, diagonal + (sent[i - 1] == received[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  // Insertions can take the rate above 1: "A" received as "BCD" gives 3.
  return static_cast<double>(row[received.size()]) / static_cast<double>(sent.size());
}

// Shifts every frequency by `startHz` rising linearly by `driftHzPerSecond`, through an
// analytic signal from a windowed Hilbert filter.
std::vector<float> FrequencyShifted(const std::vector<float>& x, double startHz,
                                    double driftHzPerSecond) {
  constexpr int kHalf = 127;
  std::vector<double> h(2 * kHalf + 1, 0.0);
  for (int n = -kHalf; n <= kHalf; ++n) {
    // Even taps of a Hilbert filter are zero; skipping them also avoids dividing by n = 0.
    if (n % 2 == 0) continue;
    const double w = 0.54 + 0.46 * std::cos(kPi * n / kHalf);
    h[static_cast<std::size_t>(n + kHalf)] = 2.0 / (kPi * n) * w;
  }
  std::vector<float> y(x.size(), 0.0f);
  double phase = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    double q = 0;
    for (int n = -kHalf; n <= kHalf; ++n) {
      // Samples beyond either end count as zero, so the filter is less exact within 127 samples of
      // the ends.
      const long j = static_cast<long>(i) - n;
      if (j >= 0 && j < static_cast<long>(x.size()))
        q += h[static_cast<std::size_t>(n + kHalf)] * x[static_cast<std::size_t>(j)];
    }
    const double t = static_cast<double>(i) / kRate;
    // The real part of the analytic signal turned by phase; a positive shift moves tones up.
    y[i] = static_cast<float>(x[i] * std::cos(phase) - q * std::sin(phase));
    // Summing the phase keeps it continuous as the shift changes: 5 Hz with a drift of 2 is 7 Hz
    // after one second.
    phase += 2 * kPi * (startHz + driftHzPerSecond * t) / kRate;
  }
  return y;
}

}  // namespace dalmire
