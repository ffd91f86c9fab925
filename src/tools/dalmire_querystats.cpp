// dalmire-querystats: how often a directed query gets its answer over a simulated band.
//   dalmire-querystats [--trials N] [--limit SECONDS] [--seed N] [--squelch N]
//                      [--receiver standard|deep]
// Station A1AA asks B2BB for its S/N report ("B2BB?") in Active mode; a trial counts when
// A1AA's receive screen shows the answer within the limit. Prints a Markdown table by S/N
// and fading.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "base/option_table.h"
#include "base/parse_number.h"
#include "dalmire/version.h"
#include "sim/scenario.h"

namespace dalmire {
namespace {

// Exit status for bad arguments and also for stations that could not be set up.
constexpr int kBadInput = 2;

const OptionSpec kOptions[] = {
    {"--trials", "N", "queries per S/N and fading (default 20)"},
    {"--limit", "SECONDS", "how long a query may wait for its answer (default 60)"},
    {"--seed", "N", "the band's noise and fading seed (default 1)"},
    {"--squelch", "N", "the stations' squelch level, 367 (strongest) to 459"},
    {"--receiver", "standard|deep", "the receiver both stations decode with"},
    {"--help", "", "show this and exit"},
    {"--version", "", "show the program's name and version and exit"},
};

std::string Usage() {
  return "usage: dalmire-querystats [OPTIONS]\n"
         "How often a directed query gets its answer over a simulated band, as a table.\n"
         "\n"
         "Options:\n" +
         OptionLines(kOptions);
}

// Takes the text only when all of it is a number: "60" passes, while "60s" fails because the
// conversion stops at the "s" and p falls short of end. With such trailing text, out has already
// been overwritten, so a caller must test the result before using it.
bool ParseSeconds(std::string_view s, double& out) {
  const char* end = s.data() + s.size();
  const auto [p, ec] = std::from_chars(s.data(), end, out);
  return !s.empty() && ec == std::errc() && p == end;
}

int Main(int argc, char** argv) {
  QueryStatsOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::cout << Usage();
      return 0;
    }
    if (arg == "--version") {
      std::cout << "dalmire-querystats " << kVersion << "\n";
      return 0;
    }
    // The two options without a value have returned by now, so whatever passes here must be
    // followed by one.
    if (!FindOption(kOptions, arg)) {
      std::cerr << "dalmire-querystats: unknown option " << arg << "\n" << Usage();
      return kBadInput;
    }
    if (i + 1 >= argc) {
      std::cerr << "dalmire-querystats: " << arg << " needs a value\n" << Usage();
      return kBadInput;
    }
    const std::string_view value = argv[++i];
    // Stays false until the branch for this option accepts the value, so an option listed in the
    // table without a branch below would be refused as a bad value.
    bool ok = false;
    if (arg == "--trials") {
      // Text that is no whole number becomes 0, so one test refuses it along with zero and
      // negatives. The percentages below divide by this count.
      options.trials = ParseWhole<int>(value).value_or(0);
      ok = options.trials > 0;
    }
    if (arg == "--limit") {
      ok = ParseSeconds(value, options.limitSeconds) && options.limitSeconds > 1;
    }
    if (arg == "--seed") {
      const auto seed = ParseWhole<std::uint64_t>(value);
      ok = seed.has_value();
      options.seed = seed.value_or(0);
    }
    if (arg == "--receiver") {
      ok = value == "standard" || value == "deep";
      // A bad value sets this to false too, which has no effect because ok is then false and the
      // program returns.
      options.deepReceiver = value == "deep";
    }
    if (arg == "--squelch") {
      options.squelch = ParseWhole(value, 367, 459);
      ok = options.squelch.has_value();
    }
    if (!ok) {
      std::cerr << "dalmire-querystats: bad value for " << arg << "\n" << Usage();
      return kBadInput;
    }
  }

  // The column order here must match the order of the fadings in the inner loop.
  std::printf("| S/N (2500 Hz) | no fading | CCIR moderate |\n|---|---|---|\n");
  for (const double snr : {0.0, -5.0, -10.0}) {
    std::printf("| %g dB |", snr);
    for (const Fading fading : {Fading::kNone, Fading::kModerate}) {
      // A negative count means the stations failed to start; 17 answers out of 20 print as "17/20
      // (85 %)".
      const int answered = CountQueryAnswers(snr, fading, options);
      if (answered < 0) {
        std::cerr << "dalmire-querystats: the stations could not be set up\n";
        return kBadInput;
      }
      std::printf(" %d/%d (%.0f %%) |", answered, options.trials,
                  100.0 * answered / options.trials);
      // Output to a pipe or file is held in a buffer, so each finished cell is pushed out before
      // the next simulation starts.
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace
}  // namespace dalmire

int main(int argc, char** argv) {
  // A true answer ends the program before Main looks at the arguments.
  if (dalmire::AnswerVersion(argc, argv, "dalmire-querystats")) return 0;
  return dalmire::Main(argc, argv);
}
