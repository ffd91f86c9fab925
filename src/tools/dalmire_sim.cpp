// dalmire-sim: runs a scenario of whole stations talking over a simulated band.
//   dalmire-sim [--dir DIR] [--start YYYY-MM-DDTHH:MM:SS] [--receiver standard|deep] SCENARIO
// Prints every station's receive screen; exits 0 when every expectation holds, 1 when one
// does not, 2 for a malformed scenario or bad arguments.
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "base/option_table.h"
#include "dalmire/version.h"
#include "modem/cp1252.h"
#include "sim/scenario.h"

namespace dalmire {
namespace {

// The scenario ran to its end but an expectation did not hold; a scenario that could not be read,
// parsed or run gives kBadInput instead.
constexpr int kFailed = 1;
constexpr int kBadInput = 2;

const OptionSpec kOptions[] = {
    {"--dir", "DIR", "each station's folder is DIR/CALL (default: a temporary folder)"},
    {"--start", "YYYY-MM-DDTHH:MM:SS", "the virtual clock's start, local time"},
    {"--receiver", "standard|deep",
     "every station decodes with this receiver, whatever its line\nsays"},
    {"--help", "", "show this and exit"},
    {"--version", "", "show the program's name and version and exit"},
};

std::string Usage() {
  return "usage: dalmire-sim [--dir DIR] [--start YYYY-MM-DDTHH:MM:SS] [--receiver standard|deep]\n"
         "                   SCENARIO\n"
         "Runs a scenario of stations on a simulated band in virtual time.\n"
         "\n"
         "Options:\n" +
         OptionLines(kOptions);
}

// Returns the exit status so that Main can report and leave in one statement. The usage text
// follows mistakes in the shape of the command line, not values that were merely refused.
int BadInput(const std::string& message, bool withUsage = false) {
  std::cerr << "dalmire-sim: " << message << "\n" << (withUsage ? Usage() : "");
  return kBadInput;
}

int Main(int argc, char** argv) {
  RunOptions options;
  std::optional<std::string> scenarioPath;
  // Three states: unset leaves each station's own receiver alone, while true or false overrides
  // them all. A plain bool could not tell "standard" from "not given".
  std::optional<bool> deep;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" is not taken for an option and ends up as the scenario's path.
    if (arg.size() > 1 && arg[0] == '-' && !FindOption(kOptions, arg)) {
      return BadInput("unknown option " + arg, true);
    }
    if (arg == "--help") {
      std::cout << Usage();
      return 0;
    } else if (arg == "--version") {
      std::cout << "dalmire-sim " << kVersion << "\n";
      return 0;
    } else if (arg == "--receiver") {
      if (i + 1 >= argc) return BadInput("option --receiver needs a value", true);
      const std::string value = argv[++i];
      if (value != "standard" && value != "deep")
        return BadInput("--receiver takes standard or deep");
      deep = value == "deep";
    } else if (arg == "--dir" || arg == "--start") {
      if (i + 1 >= argc) return BadInput("option " + arg + " needs a value", true);
      const std::string value = argv[++i];
      if (arg == "--dir") {
        if (value.empty()) return BadInput("--dir needs a folder");
        options.dir = value;
      } else {
        const auto start = ParseStartTime(value);
        if (!start) return BadInput("bad --start " + value + ": use YYYY-MM-DDTHH:MM:SS");
        options.startSeconds = *start;
      }
    } else if (scenarioPath) {
      return BadInput("one scenario at a time", true);
    } else {
      scenarioPath = arg;
    }
  }
  if (!scenarioPath) return BadInput("no scenario given", true);

  // Binary mode hands the parser the file's bytes without line-end translation.
  std::ifstream file(*scenarioPath, std::ios::binary);
  if (!file) return BadInput("cannot read " + *scenarioPath);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};

  // The whole text is parsed before any station runs, so a malformed line stops the program with
  // its number and no partial output.
  const ParsedScenario parsed = ParseScenario(text);
  if (parsed.error) {
    std::cerr << *scenarioPath << ":" << parsed.error->line << ": " << parsed.error->reason << "\n";
    return kBadInput;
  }

  // A copy, because the parsed result is const and the receiver override has to change its
  // stations.
  Scenario scenario = parsed.scenario;
  if (deep) {
    for (auto& station : scenario.stations) station.deepReceiver = *deep;
  }
  const RunResult result = RunScenario(scenario, options);
  if (!result.error.empty()) return BadInput(result.error);

  for (const StationText& station : result.rx) {
    // The screen text is converted from code page 1252 for the terminal. A missing final newline
    // is added so that the next heading starts its own line; an empty screen prints nothing.
    std::string rx = Cp1252ToUtf8(station.rx);
    if (!rx.empty() && rx.back() != '\n') rx.push_back('\n');
    std::cout << "== " << station.call << " ==\n" << rx;
  }
  for (const std::string& note : result.notes) std::cout << note << "\n";
  // Puts the screens and notes out ahead of the failures, which go to the other stream and would
  // otherwise appear first on a shared terminal.
  std::cout.flush();
  for (const ExpectFailure& failure : result.failures) {
    std::cerr << *scenarioPath << ":" << failure.line << ": " << failure.source << " -- "
              << failure.detail << "\n";
  }
  return result.failures.empty() ? 0 : kFailed;
}

}  // namespace
}  // namespace dalmire

int main(int argc, char** argv) {
  if (dalmire::AnswerVersion(argc, argv, "dalmire-sim")) return 0;
  return dalmire::Main(argc, argv);
}
