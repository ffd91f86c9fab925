#include "modem/channel.h"

#include <algorithm>
#include <cmath>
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
