// A whole station with its threads as a sound card runs them: a receive thread and a transmit
// thread calling the audio callbacks, alert windows on threads of their own, and this thread
// as the GUI thread running timers and draining requests. Under the thread sanitizer every
// access that crosses between them is checked.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sandbox.h"
#include "station/control_ids.h"

namespace dalmire {
namespace {

namespace fs = std::filesystem;
constexpr int kFrames = 90;  // per callback, as the station's streams are opened

// Timers belong to the GUI thread; the clock is also read on the receive thread (reply
// delays), so it is published atomically.
class SharedClockScheduler : public Scheduler, private TimerTarget {
 public:
  void StartTimer(TimerId id, int periodMs, TimerTarget& target) override {
    targets_[static_cast<std::size_t>(id)] = &target;
    timers_.StartTimer(id, periodMs, *this);
  }
  void StopTimer(TimerId id) override { timers_.StopTimer(id); }
  bool TimerRunning(TimerId id) const override { return timers_.TimerRunning(id); }
  std::int64_t MillisecondsSinceStart() const override { return now_.load(); }
  void AdvanceTo(std::int64_t ms, const std::function<void(TimerId)>& afterTick) {
    timers_.AdvanceTo(ms, afterTick);
    now_ = ms;
  }

 private:
  // Each tick with the clock published at its time first.
  void OnTimer(TimerId id) override {
    now_ = timers_.MillisecondsSinceStart();
    targets_[static_cast<std::size_t>(id)]->OnTimer(id);
  }

  VirtualScheduler timers_;
  std::array<TimerTarget*, kTimerCount> targets_{};
  std::atomic<std::int64_t> now_{0};
};

// Stream states that the audio threads read.
class ThreadedAudio : public AudioIo {
 public:
  bool BringUp() override {
    receiving = true;
    return true;
  }
  void AudioToTransmit() override {
    transmitting = true;
    receiving = false;
  }
  void AudioToReceive() override {
    transmitting = false;
    receiving = true;
  }
  void AudioStopAll() override { transmitting = receiving = false; }
  void ShutDown() override { transmitting = receiving = false; }
  std::atomic<bool> transmitting{false};
  std::atomic<bool> receiving{false};
};

// What Q2BBB sends, with a pause after each frame for the answer.
std::vector<float> SenderAudio(const std::vector<std::string>& bodies) {
  fuzz::Sandbox sandbox("safety-threads-sender");
  StationSettings settings;
  settings.callsign = "Q2BBB";
  SaveSettings(sandbox.StationDir() / kSetupFileName, settings, {0, 0, 943, 575});
  fuzz::StationRig sender(sandbox.StationDir());
  sender.SquelchClosed();
  std::vector<float> audio;
  std::vector<float> stereo(2 * kFrames);
  for (const std::string& body : bodies) {
    sender.Get().Panes().InsertAtCaret(PaneId::kTxBox, body);
    sender.Get().Command(kIdTx);
    while (sender.Get().State() == LinkState::kTransmitting) {
      sender.Get().TransmitCallback(stereo.data(), kFrames);
      sender.Get().DrainRequests();
      for (int k = 0; k < kFrames; ++k) audio.push_back(0.5f * stereo[2 * k]);
    }
    audio.resize(audio.size() + 20 * kSampleRate, 0.0f);
  }
  return audio;
}

TEST(Threads, AStationRunsWithItsAudioAndAlertThreads) {
  const std::vector<float> heard =
      SenderAudio({"Q1AA?", "Q1AA#[t.txt]hello", "Q1AA|wake up", "Q1AA$"});

  fuzz::Sandbox sandbox("safety-threads");
  EventLog log;
  ThreadedAudio audio;
  RecordingRadio radio(log);
  RecordingUi ui(log);
  SharedClockScheduler scheduler;
  SettableClock clock;
  clock.Set({2026, 12, 15, 12, 1, 0}, 1797336060);  // off the ten-minute stamp
  Station station({audio, radio, scheduler, clock, ui}, sandbox.StationDir());
  ASSERT_TRUE(station.Start());

  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> frames{0};     // played by either stream: the station's time
  std::atomic<std::int64_t> guiFrames{0};  // how far the GUI thread has caught up
  std::atomic<std::size_t> received{0};
  // A sound card plays in real time, so the audio threads never run far ahead of the GUI.
  auto ahead = [&] { return frames - guiFrames > 20 * kFrames; };
  std::thread receive([&] {
    std::vector<float> stereo(2 * kFrames);
    std::size_t at = 0;
    std::uint32_t noise = 1;
    while (!stop) {
      if (!audio.receiving || ahead()) {
        std::this_thread::yield();
        continue;
      }
      for (int k = 0; k < kFrames; ++k, ++at) {
        noise = noise * 1664525u + 1013904223u;
        const float n = 0.02f * (static_cast<float>(noise >> 8) / (1 << 23) - 1.0f);
        const float s = (at < heard.size() ? heard[at] : 0.0f) + n;
        stereo[2 * k] = stereo[2 * k + 1] = s;
      }
      station.ReceiveCallback(stereo.data(), kFrames);
      received = at;
      frames += kFrames;
    }
  });
  std::thread transmit([&] {
    std::vector<float> stereo(2 * kFrames);
    while (!stop) {
      if (!audio.transmitting || ahead()) {
        std::this_thread::yield();
        continue;
      }
      station.TransmitCallback(stereo.data(), kFrames);
      frames += kFrames;
    }
  });

  const std::size_t end = heard.size() + 60 * kSampleRate;
  bool telemetryDropped = false;
  // Bounded, should the station ever stop going back to receiving.
  while (received < end && frames < 4 * static_cast<std::int64_t>(end)) {
    const std::int64_t now = frames;
    scheduler.AdvanceTo(now / (kSampleRate / 1000), [&](TimerId) { station.DrainRequests(); });
    station.DrainRequests();
    guiFrames = now;
    // The operator answers an alert once it is on screen.
    if (station.OpenAlerts() > 0 && ui.OpenAlertTexts().size() >= station.OpenAlerts()) {
      ui.CloseAlerts();
    }
    if (!telemetryDropped && received >= heard.size()) {
      std::ofstream(sandbox.SharedDir() / "Data.txt") << "Q2BBB#[t-1.txt]21.5\n";
      telemetryDropped = true;
    }
    std::this_thread::yield();
  }
  stop = true;
  receive.join();
  transmit.join();
  station.DrainRequests();

  EXPECT_EQ(station.Panes().Heard().Entry(1), "Q2BBB");
  std::ifstream stored(sandbox.SharedDir() / "t.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), "hello  \n");
  EXPECT_EQ(ui.AlertsShown(), 1u);
  // Answers to "?", the store, the alert and "$", and the telemetry text.
  const std::string rx = station.Panes().ReceiveScreen().Text();
  for (const char* sent : {"Q2BBB snr=", "Q2BBB ack", "Q2BBB Alert ack", "Q2BBB Heard \nQ2BBB\n",
                           "Q2BBB#[t-1.txt]21.5\n"}) {
    EXPECT_NE(rx.find(sent), std::string::npos) << sent << "\nin:\n" << rx;
  }
  EXPECT_EQ(station.State(), LinkState::kReceiving);
  station.Shutdown({0, 0, 943, 575});
  EXPECT_FALSE(radio.keyed);
}

}  // namespace
}  // namespace dalmire
