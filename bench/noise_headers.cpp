// dalmire-noise-headers: what each receiver makes of band noise alone. Feeds hours of
// white noise to the standard and the deep receiver and counts the characters they hand
// on and the frame headers among them that a station would accept (a call sign, ":" and
// the call's two CRC-8 digits), per hour, and the characters the panes would show (the
// default squelch). A steady carrier may be added, its S/N in 2500 Hz as for a signal.
//   dalmire-noise-headers [--hours H] [--speed 6|4.5|3|2] [--seed N]
//                         [--carrier HZ [--carrier-snr DB]]
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "messaging/directed_receiver.h"
#include "modem/channel.h"
#include "modem/offline.h"

using namespace dalmire;

namespace {

// The header test of the directed receiver, on a sliding window of 23 characters.
class HeaderCounter {
 public:
  void Push(char c) {
    std::copy(window_.begin() + 1, window_.end(), window_.begin());
    window_[22] = c;
    if (window_[20] == ':' && CheckHeader(window_, nullptr) == HeaderResult::kRecognised) {
      ++headers_;
    }
  }
  long Headers() const { return headers_; }

 private:
  std::array<char, kHeaderWindowSize> window_{};
  long headers_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  double hours = 1.0;
  float factor = 1.5f;
  unsigned seed = 1;
  double carrierHz = 0;
  double carrierSnr = 0;
  bool usage = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--hours")) hours = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--seed")) seed = static_cast<unsigned>(std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--speed")) {
      const std::string s = argv[i + 1];
      factor = s == "6" ? 1.0f : s == "3" ? 2.0f : s == "2" ? 3.0f : 1.5f;
    } else if (!std::strcmp(argv[i], "--carrier")) {
      carrierHz = std::atof(argv[i + 1]);
    } else if (!std::strcmp(argv[i], "--carrier-snr")) {
      carrierSnr = std::atof(argv[i + 1]);
    } else {
      usage = true;
    }
  }
  if (hours <= 0 || usage || argc % 2 == 0) {
    std::fprintf(stderr,
                 "usage: dalmire-noise-headers [--hours H] [--speed 6|4.5|3|2] [--seed N]\n"
                 "                             [--carrier HZ [--carrier-snr DB]]\n");
    return 2;
  }
  constexpr double kNoiseDeviation = 0.1;
  // A carrier of this amplitude stands carrierSnr over the noise, in 2500 Hz.
  const double carrierAmplitude =
      std::sqrt(kNoiseDeviation * kNoiseDeviation / NoiseVarianceFor(carrierSnr));
  std::printf("%.1f hours of white noise at %.1f speed factor", hours, factor);
  if (carrierHz > 0) std::printf(", a carrier at %.2f Hz %+.1f dB over it", carrierHz, carrierSnr);
  std::printf("\n");
  for (const bool deep : {false, true}) {
    ModemSettings settings;
    settings.speedFactor = factor;
    settings.deepReceiver = deep;
    OfflineReceiver receiver(settings, true, 425);
    HeaderCounter counter;
    std::mt19937_64 rng(seed);
    std::normal_distribution<float> gauss(0.0f, static_cast<float>(kNoiseDeviation));
    CarrierSource carrier(carrierHz, carrierHz > 0 ? carrierAmplitude : 0.0);
    std::vector<float> chunk(static_cast<std::size_t>(kSampleRate) * 10);
    long characters = 0;
    long shown = 0;
    const long chunks = static_cast<long>(hours * 360);
    for (long n = 0; n < chunks; ++n) {
      for (auto& x : chunk) x = gauss(rng) + carrier.Next();
      receiver.Feed(chunk.data(), chunk.size());
      shown += static_cast<long>(receiver.TakeMonitor().size());
      for (const char c : receiver.TakeCharacters()) {
        ++characters;
        counter.Push(c);
      }
    }
    std::printf("%-8s receiver: %.0f characters (%.0f shown) and %.1f accepted headers per hour\n",
                deep ? "deep" : "standard", characters / hours, shown / hours,
                counter.Headers() / hours);
  }
  return 0;
}
