// dalmire-noise-headers: what each receiver makes of band noise alone. Feeds hours of
// white noise to the standard and the deep receiver and counts the characters they hand
// on and the frame headers among them that a station would accept (a call sign, ":" and
// the call's two CRC-8 digits), per hour.
//   dalmire-noise-headers [--hours H] [--speed 6|4.5|3|2] [--seed N]
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "messaging/directed_receiver.h"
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
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--hours")) hours = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--seed")) seed = static_cast<unsigned>(std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--speed")) {
      const std::string s = argv[i + 1];
      factor = s == "6" ? 1.0f : s == "3" ? 2.0f : s == "2" ? 3.0f : 1.5f;
    }
  }
  if (hours <= 0) {
    std::fprintf(stderr, "usage: dalmire-noise-headers [--hours H] [--speed 6|4.5|3|2] [--seed N]\n");
    return 2;
  }
  std::printf("%.1f hours of white noise at %.1f speed factor\n", hours, factor);
  for (const bool deep : {false, true}) {
    ModemSettings settings;
    settings.speedFactor = factor;
    settings.deepReceiver = deep;
    OfflineReceiver receiver(settings, true, 425);
    HeaderCounter counter;
    std::mt19937_64 rng(seed);
    std::normal_distribution<float> gauss(0.0f, 0.1f);
    std::vector<float> chunk(static_cast<std::size_t>(kSampleRate) * 10);
    long characters = 0;
    const long chunks = static_cast<long>(hours * 360);
    for (long n = 0; n < chunks; ++n) {
      for (auto& x : chunk) x = gauss(rng);
      receiver.Feed(chunk.data(), chunk.size());
      for (const char c : receiver.TakeCharacters()) {
        ++characters;
        counter.Push(c);
      }
    }
    std::printf("%-8s receiver: %.0f characters and %.1f accepted headers per hour\n",
                deep ? "deep" : "standard", characters / hours, counter.Headers() / hours);
  }
  return 0;
}
