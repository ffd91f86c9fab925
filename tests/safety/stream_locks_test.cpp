// The sound library waits for a running callback to return when a stream is stopped or
// started. If an audio callback needed a lock that the GUI thread holds around those calls,
// the station would hang there. This library runs callbacks on an audio thread from inside
// each start and stop and waits for them, as the real one can.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/audio_engine.h"
#include "sandbox.h"
#include "station/control_ids.h"

namespace dalmire {
namespace {

constexpr int kFrames = 90;

class WaitingBackend final : public AudioBackend {
 public:
  explicit WaitingBackend(AudioClient& client) : client_(client) {}
  int Initialize() override { return 0; }
  void Terminate() override {}
  int Open(StreamRole, int, int) override { return 0; }
  int Start(StreamRole role) override {
    RunCallbacks(role);
    return 0;
  }
  void Stop(StreamRole role) override { RunCallbacks(role); }
  void Close(StreamRole) override {}
  bool Active(StreamRole) override { return true; }
  std::string ErrorText(int) override { return "?"; }
  void Sleep(int) override {}
  int callbacks = 0;

 private:
  // A few buffers on another thread while this (the GUI) thread waits inside the call.
  void RunCallbacks(StreamRole role) {
    struct Shared {
      std::mutex m;
      std::condition_variable cv;
      bool done = false;
    };
    auto shared = std::make_shared<Shared>();
    std::thread audio([this, role, shared] {
      std::vector<float> buffer(2 * kFrames, 0.0f);
      for (int i = 0; i < 4; ++i) {
        if (role == StreamRole::kTransmit) {
          client_.Transmit(buffer.data(), kFrames);
        } else {
          client_.Receive(buffer.data(), kFrames);
        }
      }
      std::lock_guard lock(shared->m);
      shared->done = true;
      shared->cv.notify_all();
    });
    std::unique_lock lock(shared->m);
    // A guard against hanging the suite, not a measure of speed: a callback that needs the
    // GUI thread's lock never returns at all.
    if (!shared->cv.wait_for(lock, std::chrono::seconds(60), [&] { return shared->done; })) {
      std::fprintf(stderr, "an audio callback waits for a lock the GUI thread holds\n");
      std::abort();
    }
    lock.unlock();
    audio.join();
    callbacks += 4;
  }

  AudioClient& client_;
};

class StationClient final : public AudioClient {
 public:
  void Transmit(float* out, int frames) noexcept override { station->TransmitCallback(out, frames); }
  void Receive(const float* in, int frames) noexcept override {
    station->ReceiveCallback(in, frames);
  }
  Station* station = nullptr;
};

TEST(StreamLocks, CallbacksRunWhileTheGuiThreadStopsAndStartsStreams) {
  fuzz::Sandbox sandbox("safety-locks");
  sandbox.Reset();
  EventLog log;
  RecordingRadio radio(log);
  RecordingUi ui(log);
  VirtualScheduler scheduler;
  SettableClock clock;
  StationClient client;
  WaitingBackend backend(client);
  AudioEngine engine(backend, ui, nullptr, nullptr);
  Station station({engine, radio, scheduler, clock, ui}, sandbox.StationDir());
  client.station = &station;
  ASSERT_TRUE(station.Start());
  station.Rx().Decoder().SetSquelchLevel(-1);  // a clear channel
  // Text in the box, so the transmit callback takes it while the streams switch.
  station.Panes().InsertAtCaret(PaneId::kTxBox, "cq cq de Q1AA");
  for (const int id : {kIdTx, kIdRx, kIdTx, kIdPause, kIdRx, kIdTx}) {
    station.Command(id);
    station.DrainRequests();
  }
  station.Shutdown({0, 0, 943, 575});
  EXPECT_GT(backend.callbacks, 20);
  EXPECT_FALSE(radio.keyed);
}

}  // namespace
}  // namespace dalmire
