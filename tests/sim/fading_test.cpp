/*
 * Checks the parts of a simulated radio path, from the filter up to the fading channel. Known
 * cosines go through the Hilbert transformer and PathChannel, and the output is measured for
 * amplitude, frequency and power. The random fading process is judged by its statistics over long
 * runs with fixed seeds, so its tolerances are wider than those of the fixed paths. The last test
 * covers the fading profiles and their names.
 */
#include "sim/fading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace dalmire {
namespace {

constexpr double kRate = 12000.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::vector<float> Tone(double hz, std::size_t n) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(std::cos(kTwoPi * hz * i / kRate));
  return x;
}

// Amplitude of the component at `hz`.
double AmplitudeAt(const std::vector<float>& x, double hz) {
  // Turning x back by hz brings that component to a standstill, so it adds up while the others
  // average out.
  std::complex<double> sum;
  for (std::size_t i = 0; i < x.size(); ++i)
    sum += double{x[i]} * std::polar(1.0, -kTwoPi * hz * i / kRate);
  // Twice the mean, as a real cosine has half its amplitude at the positive frequency and half at
  // the negative.
  return 2.0 * std::abs(sum) / static_cast<double>(x.size());
}

double PeakFrequency(const std::vector<float>& x, double from, double to, double step) {
  // Starting below zero lets the first frequency win even on silence; on a tie the lower frequency
  // stays.
  double best = from, bestAmplitude = -1.0;
  // The small margin keeps the last frequency in the scan when the added steps round slightly
  // above it.
  for (double f = from; f <= to + 1e-9; f += step) {
    const double a = AmplitudeAt(x, f);
    if (a > bestAmplitude) {
      bestAmplitude = a;
      best = f;
    }
  }
  return best;
}

TEST(HilbertTransformer, GivesTheUnitPhasorOfACosineAcrossTheModemBand) {
  for (const double hz : {600.0, 1500.0, 3000.0, 5400.0}) {
    SCOPED_TRACE(hz);
    HilbertTransformer hilbert;
    const std::vector<float> x = Tone(hz, 2000);
    for (std::size_t n = 0; n < x.size(); ++n) {
      const std::complex<double> z = hilbert.Process(x[n]);
      // Until the filter has filled with input, its output is not yet the steady phasor.
      if (n < HilbertTransformer::kTaps) continue;
      const std::size_t late = n - HilbertTransformer::kDelay;
      // Compared exactly: the real part is the input itself, delayed by kDelay samples, and only
      // the imaginary part is an approximation.
      EXPECT_EQ(z.real(), x[late]);
      EXPECT_NEAR(std::abs(z), 1.0, 1e-3);
      // Positive frequency: the phasor turns forward at the tone's rate.
      EXPECT_NEAR(z.imag(), std::sin(kTwoPi * hz * late / kRate), 1e-3);
    }
  }
}

TEST(PathChannel, ShiftsATonebyTheOffsetOnOneSideOnly) {
  struct Case {
    double offset;
    double expected;
  };
  for (const Case c : {Case{20.0, 1520.0}, Case{-35.0, 1465.0}}) {
    SCOPED_TRACE(c.offset);
    PathChannel path({1.0, c.offset, Fading::kNone, 1});
    const std::vector<float> in = Tone(1500.0, 36000);
    std::vector<float> out(in.size(), 0.0f);
    path.AddTo(in.data(), out.data(), static_cast<int>(in.size()));
    // Drops the first second, in which the filter settles. The 24000 samples left are 2 s, so
    // every multiple of 0.5 Hz completes whole cycles and a tone does not leak into the other
    // frequencies measured here.
    const std::vector<float> settled(out.begin() + 12000, out.end());
    // Can be compared exactly, since steps of 0.5 from 1400 add up without rounding and land on
    // 1520 and 1465.
    EXPECT_EQ(PeakFrequency(settled, 1400.0, 1600.0, 0.5), c.expected);
    EXPECT_NEAR(AmplitudeAt(settled, c.expected), 1.0, 1e-3);
    EXPECT_LT(AmplitudeAt(settled, 1500.0), 1e-3);             // nothing left behind
    // For an offset of 20 Hz the mirror image would be at 1480 Hz, for -35 Hz at 1535 Hz.
    EXPECT_LT(AmplitudeAt(settled, 1500.0 - c.offset), 1e-3);  // and no mirror image
  }
}

TEST(PathChannel, WithoutFadingOrShiftIsAPlainGainAddedOn) {
  PathChannel path({0.5, 0.0, Fading::kNone, 1});
  const std::vector<float> in = {1.0f, -2.0f, 0.25f};
  std::vector<float> out = {10.0f, 10.0f, 10.0f};
  path.AddTo(in.data(), out.data(), 3);
  // 10 + 0.5 * 1 = 10.5, 10 - 1 = 9 and 10 + 0.125 = 10.125, all exact in a float. The first
  // sample comes through at once, so this plain path has no filter delay.
  EXPECT_EQ(out, (std::vector<float>{10.5f, 9.0f, 10.125f}));
  // A null input adds nothing and leaves what is already in the output.
  path.AddTo(nullptr, out.data(), 3);  // silence
  EXPECT_EQ(out, (std::vector<float>{10.5f, 9.0f, 10.125f}));
}

TEST(DopplerProcess, HasUnitPowerAndTheGaussianCorrelationOfItsSpread) {
  // Spread 0.5 Hz: sigma 0.25 Hz, correlation exp(-2 pi^2 sigma^2 tau^2), one half at
  // tau = sqrt(ln 2 / 2) / (pi sigma).
  constexpr double kSampleRate = 100.0;
  const double halfLag = std::sqrt(std::log(2.0) / 2.0) / (std::numbers::pi * 0.25);
  // The half lag is about 0.75 s, which is 75 samples at 100 a second.
  const auto lag = static_cast<std::size_t>(std::lround(halfLag * kSampleRate));
  DopplerProcess process(0.5, kSampleRate, 7);
  // 20000 s of fading: the process changes over about a second, so a short run would hold too few
  // independent values for a 4 percent tolerance.
  std::vector<std::complex<double>> g(2'000'000);
  for (auto& v : g) v = process.Next();
  double power = 0.0;
  std::complex<double> correlation;
  for (std::size_t i = 0; i + lag < g.size(); ++i) {
    power += std::norm(g[i]);
    correlation += g[i + lag] * std::conj(g[i]);
  }
  EXPECT_NEAR(power / static_cast<double>(g.size() - lag), 1.0, 0.04);
  // Both sums run over the same pairs, so their ratio needs no division by the count.
  EXPECT_NEAR(std::abs(correlation) / power, 0.5, 0.04);
}

TEST(WattersonChannel, KeepsTheMeanPowerAndMakesTheEnvelopeFade) {
  // At a tenth of the audio rate the same hours of fading cost a tenth of the work; the
  // mean of a fading path settles only over thousands of seconds.
  constexpr double kLowRate = 1200.0;
  for (const Fading fading : {Fading::kModerate, Fading::kPoor}) {
    SCOPED_TRACE(static_cast<int>(fading));
    PathChannel path({1.0, 0.0, fading, 11}, kLowRate);
    // One second holds exactly 300 cycles, so the same buffer can be fed again and again without a
    // jump in phase.
    std::vector<float> in(static_cast<std::size_t>(kLowRate));
    for (std::size_t i = 0; i < in.size(); ++i) {
      in[i] = static_cast<float>(std::cos(kTwoPi * 300.0 * i / kLowRate));
    }
    std::vector<float> out(in.size());
    std::vector<double> secondPowers;
    for (int second = 0; second < 6000; ++second) {
      // AddTo mixes into the output, so without clearing, the seconds would pile up.
      std::fill(out.begin(), out.end(), 0.0f);
      path.AddTo(in.data(), out.data(), static_cast<int>(in.size()));
      double p = 0.0;
      for (const float s : out) p += double{s} * s;
      secondPowers.push_back(p / static_cast<double>(out.size()));
    }
    double mean = 0.0, square = 0.0;
    for (const double p : secondPowers) {
      mean += p;
      square += p * p;
    }
    mean /= static_cast<double>(secondPowers.size());
    // Standard deviation of the one-second powers relative to their mean; a steady tone would give
    // about 0.
    const double spread =
        std::sqrt(square / static_cast<double>(secondPowers.size()) - mean * mean) / mean;
    EXPECT_NEAR(mean / 0.5, 1.0, 0.05);  // the tone's power is 1/2
    EXPECT_GT(spread, 0.4);
  }
}

TEST(Fading, ProfilesAndNames) {
  struct Case {
    const char* name;
    Fading fading;
    double delayMs;
    double spreadHz;
  };
  for (const Case c :
       {Case{"none", Fading::kNone, 0.0, 0.0}, Case{"good", Fading::kGood, 0.5, 0.1},
        Case{"moderate", Fading::kModerate, 1.0, 0.5}, Case{"poor", Fading::kPoor, 2.0, 1.0}}) {
    EXPECT_EQ(ParseFading(c.name), c.fading);
    EXPECT_EQ(ProfileOf(c.fading).delayMs, c.delayMs);
    EXPECT_EQ(ProfileOf(c.fading).spreadHz, c.spreadHz);
  }
  // Names are matched with their case, and an unknown or empty one gives no value instead of
  // falling back to no fading.
  EXPECT_EQ(ParseFading("Moderate"), std::nullopt);
  EXPECT_EQ(ParseFading(""), std::nullopt);
}

}  // namespace
}  // namespace dalmire
