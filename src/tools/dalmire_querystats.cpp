// dalmire-querystats: how often a directed query gets its answer over a simulated band.
//   dalmire-querystats [--trials N] [--limit SECONDS] [--seed N] [--squelch N]
//                      [--receiver standard|deep]
// Station A1AA asks B2BB for its S/N report ("B2BB?") in Active mode; a trial counts when
// A1AA's receive screen shows the answer within the limit. Prints a Markdown table by S/N
// and fading.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "dalmire/version.h"
#include "sim/scenario.h"

namespace dalmire {
namespace {

constexpr int kBadInput = 2;

const char kUsage[] =
    "usage: dalmire-querystats [--trials N] [--limit SECONDS] [--seed N] [--squelch N]\n"
    "                          [--receiver standard|deep]\n";

template <typename T>
bool ParseNumber(std::string_view s, T& out) {
  const char* end = s.data() + s.size();
  const auto [p, ec] = std::from_chars(s.data(), end, out);
  return !s.empty() && ec == std::errc() && p == end;
}

int Main(int argc, char** argv) {
  QueryStatsOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool known =
        arg == "--trials" || arg == "--limit" || arg == "--seed" || arg == "--squelch" ||
        arg == "--receiver";
    if (!known || i + 1 >= argc) {
      std::cerr << "dalmire-querystats: bad argument " << arg << "\n" << kUsage;
      return kBadInput;
    }
    const std::string_view value = argv[++i];
    bool ok = false;
    if (arg == "--trials") ok = ParseNumber(value, options.trials) && options.trials > 0;
    if (arg == "--limit") ok = ParseNumber(value, options.limitSeconds) && options.limitSeconds > 1;
    if (arg == "--seed") ok = ParseNumber(value, options.seed);
    if (arg == "--receiver") {
      ok = value == "standard" || value == "deep";
      options.deepReceiver = value == "deep";
    }
    if (arg == "--squelch") {
      int level = 0;
      ok = ParseNumber(value, level) && level >= 367 && level <= 459;
      options.squelch = level;
    }
    if (!ok) {
      std::cerr << "dalmire-querystats: bad value for " << arg << "\n" << kUsage;
      return kBadInput;
    }
  }

  std::printf("| S/N (2500 Hz) | no fading | CCIR moderate |\n|---|---|---|\n");
  for (const double snr : {0.0, -5.0, -10.0}) {
    std::printf("| %g dB |", snr);
    for (const Fading fading : {Fading::kNone, Fading::kModerate}) {
      const int answered = CountQueryAnswers(snr, fading, options);
      if (answered < 0) {
        std::cerr << "dalmire-querystats: the stations could not be set up\n";
        return kBadInput;
      }
      std::printf(" %d/%d (%.0f %%) |", answered, options.trials,
                  100.0 * answered / options.trials);
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace
}  // namespace dalmire

int main(int argc, char** argv) {
  if (dalmire::AnswerVersion(argc, argv, "dalmire-querystats")) return 0;
  return dalmire::Main(argc, argv);
}
