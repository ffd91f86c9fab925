// A simulated radio channel and the measure of what got through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace dalmire {

// Noise power for a given S/N of a unit-amplitude tone (power 1/2), measured in a 2500 Hz
// bandwidth as operators quote it, at 12000 samples per second.
double NoiseVarianceFor(double snrDb2500);

// Adds seeded white Gaussian noise at the given S/N (in 2500 Hz) for a signal of
// amplitude `amplitude`.
void AddWhiteNoise(std::vector<float>& samples, double snrDb2500, std::uint64_t seed,
                   double amplitude = 1.0);

// A sine at `hz` of amplitude `amplitude`, steady or keyed on and off as Morse ("PARIS"
// timing, 5 ms edges) at `keyedWpm` words a minute; one sample at a time at 12000/s.
class CarrierSource {
 public:
  CarrierSource(double hz, double amplitude, double keyedWpm = 0.0);
  float Next();

 private:
  double step_;
  double amplitude_;
  double unit_;  // samples a dot, 0 when steady
  double gain_;
  double left_;
  std::size_t run_ = 0;
  std::uint64_t n_ = 0;
};

// Clicks at random moments, `perSecond` on average: pulses of `ms` milliseconds at `peak`
// amplitude and random sign, as static and appliances make them.
class ClickSource {
 public:
  ClickSource(double perSecond, double ms, double peak, std::uint64_t seed);
  float Next();

 private:
  std::mt19937_64 rng_;
  std::exponential_distribution<double> gap_;
  std::size_t length_;
  double peak_;
  double untilNext_;
  std::size_t left_ = 0;
  double sign_ = 1.0;
};

// Adds a CarrierSource `dbOverSignal` above (or below) a tone of amplitude `amplitude`.
void AddCarrier(std::vector<float>& samples, double hz, double dbOverSignal, double amplitude = 1.0,
                double keyedWpm = 0.0);

// Adds the clicks of a ClickSource.
void AddClicks(std::vector<float>& samples, double perSecond, double ms, double peak,
               std::uint64_t seed);

// `x` (at 12000/s) with every frequency moved by `startHz`, rising linearly by
// `driftHzPerSecond`: a radio off frequency and drifting, or another station elsewhere in
// the passband.
std::vector<float> FrequencyShifted(const std::vector<float>& x, double startHz,
                                    double driftHzPerSecond = 0.0);

// Edit distance between what was sent and what arrived, over the length sent.
double CharacterErrorRate(std::string_view sent, std::string_view received);

}  // namespace dalmire
