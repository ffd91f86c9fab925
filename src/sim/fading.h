// What the band does to a signal on its way from one station to another: the analytic
// signal, a single-sideband frequency shift, and Watterson fading with the CCIR profiles.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

namespace dalmire {

enum class Fading { kNone, kGood, kModerate, kPoor };

struct FadingProfile {
  double delayMs = 0.0;   // of the second path
  double spreadHz = 0.0;  // Doppler spread: twice the standard deviation of its spectrum
};

FadingProfile ProfileOf(Fading fading);
std::optional<Fading> ParseFading(std::string_view name);

// A seed for one of many streams drawn from one scenario seed.
std::uint64_t MixSeed(std::uint64_t seed, std::uint64_t stream);

// The analytic signal of a real stream through a Blackman-windowed FIR Hilbert transformer;
// each output belongs to the input kDelay samples earlier. Flat to 0.03 % from 500 to
// 5500 Hz, which holds every tone the modem sends.
class HilbertTransformer {
 public:
  static constexpr int kTaps = 63;
  static constexpr int kDelay = kTaps / 2;

  HilbertTransformer();
  std::complex<double> Process(double x);

 private:
  std::array<double, kTaps> taps_{};
  std::array<double, 2 * kTaps> history_{};  // written twice so one window is contiguous
  int pos_ = 0;
};

// One tap gain of a fading path: a complex Gaussian process of unit mean power whose
// spectrum is Gaussian with the given spread. White noise is shaped at a low rate, where
// the filter is short, and interpolated up to the audio rate.
class DopplerProcess {
 public:
  DopplerProcess(double spreadHz, double sampleRate, std::uint64_t seed);
  std::complex<double> Next();

 private:
  std::complex<double> Shaped();

  std::mt19937_64 rng_;
  std::normal_distribution<double> gauss_;
  std::vector<double> taps_;
  std::vector<std::complex<double>> noise_;  // the last taps_.size() white samples
  std::size_t noisePos_ = 0;
  int factor_ = 1;  // audio samples per low-rate sample
  int phase_ = 0;
  std::complex<double> previous_;
  std::complex<double> next_;
};

// The two-path model: equal mean power on each path, independent gains, the second path
// delayed by the profile's delay. Works on the analytic signal and keeps its mean power.
class WattersonChannel {
 public:
  WattersonChannel(Fading fading, double sampleRate, std::uint64_t seed);
  std::complex<double> Process(std::complex<double> z);

 private:
  DopplerProcess first_;
  DopplerProcess second_;
  std::vector<std::complex<double>> delay_;
  std::size_t delayPos_ = 0;
};

struct PathSettings {
  double gain = 1.0;  // amplitude
  double offsetHz = 0.0;
  Fading fading = Fading::kNone;
  std::uint64_t seed = 1;
};

// One direction between two stations: fading, then frequency shift, then gain. A path
// with neither fading nor shift is a plain gain with no delay.
class PathChannel {
 public:
  explicit PathChannel(const PathSettings& settings, double sampleRate = 12000.0);

  // Adds the path's output for `n` input samples to `out`; null `in` is silence, which
  // still moves the fading and the filters on.
  void AddTo(const float* in, float* out, int n);

 private:
  double gain_;
  double phaseStep_;
  double phase_ = 0.0;
  bool analytic_;
  HilbertTransformer hilbert_;
  std::optional<WattersonChannel> watterson_;
};

}  // namespace dalmire
