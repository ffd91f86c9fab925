// A whole station on virtual time, a settable clock and recording stand-ins, in its own
// temporary working folder.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/test_run.h"
#include "modem/channel.h"
#include "station/station.h"
#include "station/virtual_env.h"

namespace dalmire {

class StationFixture : public ::testing::Test {
 protected:
  // The station goes before its folder.
  void TearDown() override { station_.reset(); }

  // Writes a setup file with this call sign before the station starts.
  void WithCallsign(const std::string& call) {
    StationSettings s;
    s.callsign = call;
    SaveSettings(folder_ / "DALMIREv042_setup.txt", s, {0, 0, 943, 575});
  }

  Station& Start() {
    station_ = std::make_unique<Station>(
        StationEnvironment{audio_, radio_, scheduler_, clock_, ui_}, folder_);
    EXPECT_TRUE(station_->Start()) << station_->StartError();
    log_.Clear();
    return *station_;
  }

  // Runs station time forward as the GUI thread would: timer ticks, then the requests
  // that other threads and the ticks themselves posted.
  void Run(std::int64_t ms) {
    scheduler_.Advance(ms, [&](TimerId) { station_->DrainRequests(); });
    station_->DrainRequests();
  }

  // Receive audio: band noise alone leaves the channel clear; a strong tone over it makes
  // it busy.
  void Hear(bool tone, int blocks) {
    std::vector<float> mono(static_cast<std::size_t>(blocks) * 256, 0.0f);
    if (tone) {
      for (std::size_t i = 0; i < mono.size(); ++i) {
        mono[i] = static_cast<float>(std::sin(2 * M_PI * 1490.625 * (phase_ + i) / 12000.0));
      }
    }
    phase_ += mono.size();
    // Noise of 0.1 rms: a unit tone stands about 21 dB above it in 2500 Hz.
    AddWhiteNoise(mono, 10 * std::log10(0.5 * 2.4 / 0.01), seed_++);
    std::vector<float> stereo(2 * mono.size());
    for (std::size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
    station_->ReceiveCallback(stereo.data(), static_cast<int>(mono.size()));
  }
  // Long enough for the deep receiver, which judges a symbol by those around it.
  void ChannelBusy() { Hear(true, 300); }
  // The Active-mode level average takes a few seconds to forget a strong signal.
  void ChannelClear() { Hear(false, 300); }

  std::string TxText() { return station_->Panes().Tx().Text(); }

  const test_files::TempFolder temp_{test_files::TestFolderPrefix()};
  std::filesystem::path folder_ = temp_.path();  // a test may go deeper
  EventLog log_;
  RecordingAudio audio_{log_};
  RecordingRadio radio_{log_};
  RecordingUi ui_{log_};
  VirtualScheduler scheduler_;
  SettableClock clock_;
  std::unique_ptr<Station> station_;
  std::size_t phase_ = 0;
  std::uint64_t seed_ = 1;
};

}  // namespace dalmire
