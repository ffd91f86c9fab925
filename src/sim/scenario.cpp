/*
 * Runs a scenario's steps in file order against simulated stations sharing one ether. SetUp gives
 * each station a folder with a setup file, starts it and adds it to the band. An at-step is only
 * queued; it acts when a later run step moves the band to its time. Expectations look at the
 * stations as they stand and record failures without stopping the run. RunScenario drives all this
 * to the end, while other callers can call Next themselves.
 */
#include "sim/scenario.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "modem/symbol_decoder.h"
#include "station/control_ids.h"
#include "station/settings_file.h"

namespace dalmire {

namespace fs = std::filesystem;

ScenarioRunner::ScenarioRunner(Scenario scenario, RunOptions options)
    : scenario_(std::move(scenario)), options_(std::move(options)) {}

// Stations are shut down while the ether still exists, and the picture windows go before the
// stations they refer to. The folder is removed last, and only if SetUp created it; one named by
// the caller stays.
ScenarioRunner::~ScenarioRunner() {
  for (auto& station : stations_) station->Shutdown();
  ether_.reset();
  pictures_.clear();
  stations_.clear();
  if (temporary_) {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
}

bool ScenarioRunner::SetUp() {
  std::error_code ec;
  if (options_.dir.empty()) {
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) {
      error_ = "no temporary folder: " + ec.message();
      return false;
    }
    std::random_device entropy;
    for (int attempt = 0; attempt < 100 && !temporary_; ++attempt) {
      root_ = base / ("dalmire-sim-" + std::to_string(entropy()));
      // create_directory returns false for a folder that already exists, so a name in use is
      // passed over and temporary_ marks only a folder made here.
      temporary_ = fs::create_directory(root_, ec);
    }
    if (!temporary_) {
      error_ = "could not create a temporary folder in " + base.string();
      return false;
    }
  } else {
    root_ = options_.dir;
    fs::create_directories(root_, ec);
    if (ec) {
      error_ = "could not create " + root_.string() + ": " + ec.message();
      return false;
    }
  }

  ether_ = std::make_unique<Ether>(scenario_.channel);
  for (const ScenarioStation& setup : scenario_.stations) {
    // Calls must differ: a second station with the same call would find the first one's setup file
    // here and be refused.
    const fs::path folder = root_ / setup.call;
    // An earlier run's files would answer this run's expectations.
    if (fs::exists(folder, ec) && !fs::is_empty(folder, ec)) {
      error_ = "folder " + folder.string() + " already holds files";
      return false;
    }
    fs::create_directories(folder, ec);
    StationSettings settings;
    settings.callsign = setup.call;
    // ec still holds the outcome of create_directories, so both failures share one message.
    if (ec || !SaveSettings(folder / kSetupFileName, settings, {0, 0, 943, 575})) {
      error_ = "could not write the setup file in " + folder.string();
      return false;
    }
    auto station = std::make_unique<SimStation>(folder, options_.startSeconds);
    if (scenario_.channel.serverLatencyMs > 0) {
      station->SetSoundServer({scenario_.channel.serverLatencyMs, 60});
    }
    if (!station->Start()) {
      error_ = "station " + setup.call + " did not start: " + station->StartError();
      return false;
    }
    if (setup.speedCommand) station->Click(*setup.speedCommand);
    // A click switches Active mode over, so it is made only for a station that should have it off.
    if (!setup.active) station->Click(kIdActive);
    if (setup.squelch) station->Get().Rx().Decoder().SetSquelchLevel(*setup.squelch);
    station->Get().Modem().deepReceiver = setup.deepReceiver;
    ether_->Add(*station);
    // The ether, pictures_ and stations_ are filled in the scenario's order, so a station index
    // means the same in each. Moving the pointer below leaves the station in place, and the
    // reference taken here stays good.
    pictures_.push_back(std::make_unique<PictureDouble>(*station));
    stations_.push_back(std::move(station));
  }
  // Paths name stations by index, so they wait until all are added.
  for (const ScenarioPath& p : scenario_.paths) ether_->SetPath(p.first, p.second, p.path);
  return true;
}

void ScenarioRunner::Next() {
  if (!ether_ || Done()) return;
  const ScenarioStep& step = scenario_.steps[next_++];
  switch (step.kind) {
    case StepKind::kAt: {
      // upper_bound places a step after those of equal time, which keeps file order. With steps
      // queued for 1 s and 3 s, another for 1 s goes between them.
      const auto later = std::upper_bound(
          pending_.begin(), pending_.end(), step.frames,
          [](std::int64_t frames, const ScenarioStep* s) { return frames < s->frames; });
      // The queue points into scenario_.steps, which must not change while the runner lives.
      pending_.insert(later, &step);
      return;
    }
    case StepKind::kRun:
      RunTo(step.frames);
      return;
    case StepKind::kExpectRx:
    case StepKind::kExpectFile:
    case StepKind::kExpectPicture:
      Check(step);
      return;
  }
}

// The time is absolute: a run to 5 s after a run to 3 s adds 2 s. Due actions fire before the time
// is tested, so one set for exactly the end still happens, even if the band need not move.
void ScenarioRunner::RunTo(std::int64_t frames) {
  for (;;) {
    FireDue();
    if (ether_->Now() >= frames) return;
    ether_->Step();
  }
}

void ScenarioRunner::FireDue() {
  // A step queued after its time has passed acts late: one for 2 s, written after a run to 5 s,
  // fires when the next run begins. With no further run it does not act.
  while (!pending_.empty() && pending_.front()->frames <= ether_->Now()) {
    const ScenarioStep* step = pending_.front();
    pending_.erase(pending_.begin());
    Act(*step);
  }
}

void ScenarioRunner::Act(const ScenarioStep& step) {
  SimStation& station = *stations_[step.station];
  switch (step.action) {
    case ActionKind::kType:
      station.Type(step.text);
      return;
    case ActionKind::kClick:
      station.Click(step.id);
      return;
    case ActionKind::kFile: {
      const fs::path file = station.Folder() / step.path;
      std::error_code ec;
      fs::create_directories(file.parent_path(), ec);
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(step.text.data(), static_cast<std::streamsize>(step.text.size()));
      // A stream that failed to open stays failed through the write, so this also catches a folder
      // that could not be created.
      if (!out) failures_.push_back({step.line, step.source, "could not write " + file.string()});
      return;
    }
    case ActionKind::kCloseAlerts:
      station.CloseAlerts();
      return;
    case ActionKind::kTestCard: {
      const fs::path file = station.Folder() / step.path;
      std::error_code ec;
      fs::create_directories(file.parent_path(), ec);
      if (!WritePpm(file, TestCard())) {
        failures_.push_back({step.line, step.source, "could not write " + file.string()});
      }
      return;
    }
  }
}

void ScenarioRunner::Check(const ScenarioStep& step) {
  if (step.kind == StepKind::kExpectPicture) {
    Station& station = stations_[step.station]->Get();
    // The mode is read now, not when the picture arrived, so the station must still be in the mode
    // it received in.
    const auto psnr =
        ReceivedPsnr(station.PictureReceiver(), TestCard(), station.Images().mode.load());
    if (!psnr) {
      failures_.push_back({step.line, step.source, "no picture received"});
      return;
    }
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.1f dB", *psnr);
    // Noted whether or not the expectation is met.
    notes_.push_back(scenario_.stations[step.station].call + " picture PSNR " + figure);
    // The unrounded value is compared: 19.96 against a limit of 20 fails, although the figure
    // reads 20.0 dB.
    if (*psnr < step.psnr) {
      failures_.push_back({step.line, step.source, std::string("PSNR only ") + figure});
    }
    return;
  }
  if (step.kind == StepKind::kExpectRx) {
    // Searches the whole screen, so text that arrived before earlier steps also counts.
    if (RxText(step.station).find(step.text) == std::string::npos) {
      failures_.push_back({step.line, step.source, "not on the receive screen"});
    }
    return;
  }
  // Tone records are written on a thread of their own: all of them first.
  stations_[step.station]->Get().Records().Flush();
  // Binary, so the bytes are compared without newline translation.
  std::ifstream in(stations_[step.station]->Folder() / step.path, std::ios::binary);
  if (!in) {
    failures_.push_back({step.line, step.source, "no such file"});
    return;
  }
  const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // An empty text is found in any content, so such a step only asks that the file can be opened.
  if (content.find(step.text) == std::string::npos) {
    failures_.push_back({step.line, step.source, "not in the file"});
  }
}

RunResult RunScenario(const Scenario& scenario, const RunOptions& options) {
  RunResult result;
  ScenarioRunner runner(scenario, options);
  if (!runner.SetUp()) {
    result.error = runner.Error();
    return result;
  }
  while (!runner.Done()) runner.Next();
  // Copied out before the runner goes, since its destructor shuts the stations down and may delete
  // their files.
  result.failures = runner.Failures();
  result.notes = runner.Notes();
  for (std::size_t i = 0; i < runner.StationCount(); ++i) {
    result.rx.push_back({scenario.stations[i].call, runner.RxText(i)});
  }
  return result;
}

}  // namespace dalmire
