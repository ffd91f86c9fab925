#include "modem/channel.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>
#include <random>

namespace dalmire {

double NoiseVarianceFor(double snrDb2500) {
  // White noise spreads over 6000 Hz; 2500 Hz of it must be 1/2 / 10^(snr/10).
  return 0.5 * (6000.0 / 2500.0) / std::pow(10.0, snrDb2500 / 10.0);
}

void AddWhiteNoise(std::vector<float>& samples, double snrDb2500, std::uint64_t seed,
                   double amplitude) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> gauss(0.0, amplitude * std::sqrt(NoiseVarianceFor(snrDb2500)));
  for (auto& s : samples) s = static_cast<float>(s + gauss(rng));
}

void AddCarrier(std::vector<float>& samples, double hz, double dbOverSignal, double amplitude,
                double keyedWpm) {
  const double a = amplitude * std::pow(10.0, dbOverSignal / 20.0);
  const double step = 2 * 3.14159265358979323846 * hz / 12000.0;
  // "PARIS ": 50 dot units, as on/off runs in units.
  static constexpr int kParis[] = {1, 1, 3, 1, 3, 1, 1, 3, 1, 1, 3, 1, 3, 1, 1, 3,
                                   1, 1, 3, 1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 7};
  const double unit = keyedWpm > 0 ? 1.2 / keyedWpm * 12000.0 : 0.0;  // samples a dot
  const double edge = 0.005 * 12000.0;
  double gain = keyedWpm > 0 ? 0.0 : 1.0;
  std::size_t run = 0;
  double left = unit * kParis[0];
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (keyedWpm > 0) {
      const bool on = run % 2 == 0;
      gain = std::clamp(gain + (on ? 1.0 : -1.0) / edge, 0.0, 1.0);
      if ((left -= 1.0) <= 0) {
        run = (run + 1) % std::size(kParis);
        left += unit * kParis[run];
      }
    }
    samples[i] = static_cast<float>(samples[i] + gain * a * std::sin(step * static_cast<double>(i)));
  }
}

void AddClicks(std::vector<float>& samples, double perSecond, double ms, double peak,
               std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::exponential_distribution<double> gap(perSecond / 12000.0);
  const auto length = static_cast<std::size_t>(ms * 12.0);
  for (double at = gap(rng); at < static_cast<double>(samples.size()); at += gap(rng)) {
    const double sign = rng() % 2 == 0 ? 1.0 : -1.0;
    const auto from = static_cast<std::size_t>(at);
    for (std::size_t i = from; i < std::min(samples.size(), from + length); ++i) {
      samples[i] = static_cast<float>(samples[i] + sign * peak);
    }
  }
}

double CharacterErrorRate(std::string_view sent, std::string_view received) {
  if (sent.empty()) return received.empty() ? 0.0 : 1.0;
  std::vector<std::size_t> row(received.size() + 1);
  std::iota(row.begin(), row.end(), 0);
  for (std::size_t i = 1; i <= sent.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= received.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (sent[i - 1] == received[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return static_cast<double>(row[received.size()]) / static_cast<double>(sent.size());
}

}  // namespace dalmire
