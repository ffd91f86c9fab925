// A whole station on recording doubles, with its window shown on the offscreen platform.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "app/main_window.h"
#include "common/test_run.h"
#include "modem/channel.h"
#include "station/station.h"
#include "station/virtual_env.h"

namespace dalmire {

// The order of the members matters: the recording doubles are built on log_, folder_ is taken from
// temp_, and the station receives the doubles by name, so each has to be declared before whatever
// uses it.
class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    station_ = std::make_unique<Station>(
        StationEnvironment{audio_, radio_, scheduler_, clock_, ui_}, folder_);
    // The window is built on a station that has not started; Start() must follow, and the menu bar
    // is attached only after that.
    window_ = std::make_unique<MainWindow>(*station_);
    ASSERT_TRUE(station_->Start());
    station_->Settings().callsign = "Q1AAA";
    window_->AttachMenuBar();
    ChannelClear();
    window_->show();
    // Comes after AttachMenuBar() and show(), so that the menu bar already counts in the
    // difference ResizeClient() measures.
    ResizeClient(QSize(927, 518));
  }

  void TearDown() override {
    // The window goes first because it was built on a reference to the station.
    window_.reset();
    station_.reset();
  }

  void ResizeClient(QSize client) {
    // What the window adds round its client area, so a test can name the client size alone.
    const QSize extra = window_->size() - window_->Client()->size();
    window_->resize(client + extra);
    QApplication::processEvents();
    ASSERT_EQ(window_->Client()->size(), client);
  }

  // Band noise alone: the receiver sees a clear channel, so TX may go.
  void ChannelClear() {
    std::vector<float> mono(300 * 256, 0.0f);
    AddWhiteNoise(mono, 10 * std::log10(0.5 * 2.4 / 0.01), 7);
    std::vector<float> stereo(2 * mono.size());
    // Both channels carry the same noise. The count passed on is of frames, 76800, not of the
    // 153600 floats.
    for (std::size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
    station_->ReceiveCallback(stereo.data(), static_cast<int>(mono.size()));
  }

  ClientArea& Client() { return *window_->Client(); }
  void Drain() { station_->DrainRequests(); }

  const test_files::TempFolder temp_{test_files::TestFolderPrefix()};
  const std::filesystem::path folder_ = temp_.path();
  EventLog log_;
  RecordingAudio audio_{log_};
  RecordingRadio radio_{log_};
  VirtualScheduler scheduler_;
  SettableClock clock_;
  RecordingUi ui_{log_};
  std::unique_ptr<Station> station_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace dalmire
