// A simulated radio channel and the measure of what got through it.
#pragma once

#include <cstdint>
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

// Adds a steady sine at `hz`, `dbOverSignal` above (or below) a tone of amplitude
// `amplitude`. With `keyedWpm` above 0 it is keyed on and off as Morse dots and dashes
// ("PARIS" timing) at that speed, with 5 ms edges.
void AddCarrier(std::vector<float>& samples, double hz, double dbOverSignal,
                double amplitude = 1.0, double keyedWpm = 0.0);

// Adds `perSecond` clicks of `ms` milliseconds at random moments (seeded): full-scale
// pulses of random sign and `peak` amplitude, as static and appliances make them.
void AddClicks(std::vector<float>& samples, double perSecond, double ms, double peak,
               std::uint64_t seed);

// Edit distance between what was sent and what arrived, over the length sent.
double CharacterErrorRate(std::string_view sent, std::string_view received);

}  // namespace dalmire
