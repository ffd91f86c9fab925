#include <algorithm>
#include <cmath>

#include "modem/cp1252.h"
#include "sim/scenario.h"

namespace dalmire {

int CountQueryAnswers(double snrDb, Fading fading, const QueryStatsOptions& options) {
  // The answering station replies "CALLER snr=NdB"; the caller shows it under the sender's call.
  const std::string answer = options.called + ":snr=";
  const auto limit = std::llround(options.limitSeconds * kSimRate);
  int answered = 0;
  for (int trial = 0; trial < options.trials; ++trial) {
    Scenario scenario;
    scenario.stations = {{options.caller, {}, true, options.squelch, options.deepReceiver},
                         {options.called, {}, true, options.squelch, options.deepReceiver}};
    scenario.channel.snrDb = snrDb;
    scenario.channel.seed = MixSeed(options.seed, static_cast<std::uint64_t>(trial));
    scenario.channel.fading = fading;
    ScenarioStep query;
    query.kind = StepKind::kAt;
    query.frames = kSimRate;
    query.action = ActionKind::kType;
    query.text = Utf8ToCp1252(options.called + "?");
    scenario.steps.push_back(query);
    // Runs of a second each, so a trial ends as soon as the answer shows.
    for (std::int64_t t = kSimRate; t < limit + kSimRate; t += kSimRate) {
      ScenarioStep run;
      run.kind = StepKind::kRun;
      run.frames = std::min<std::int64_t>(t, limit);
      scenario.steps.push_back(run);
    }
    ScenarioRunner runner(std::move(scenario), {});
    if (!runner.SetUp()) return -1;
    while (!runner.Done()) {
      runner.Next();
      if (runner.RxText(0).find(answer) != std::string::npos) {
        ++answered;
        break;
      }
    }
  }
  return answered;
}

}  // namespace dalmire
