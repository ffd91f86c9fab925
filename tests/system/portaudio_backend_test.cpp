// The backends on a real sound server (run under with_pulse.sh): the streams' buffers, and
// the transmit stream's sound coming back through the null sink into the receive stream.
#include "audio/portaudio_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <thread>

#include "audio/pulse_backend.h"

namespace dalmire {
namespace {

constexpr double kTone = 1500.0;

class ToneClient final : public AudioClient {
 public:
  void Transmit(float* out, int frames) noexcept override {
    for (int i = 0; i < frames; ++i) {
      const auto s = static_cast<float>(0.5 * std::sin(phase_));
      phase_ += 2 * M_PI * kTone / 12000.0;
      out[2 * i] = out[2 * i + 1] = s;
    }
    Note(frames, transmitted);
  }
  void Receive(const float* in, int frames) noexcept override {
    // Goertzel power at the tone against the total, over the left channel.
    const double k = 2 * std::cos(2 * M_PI * kTone / 12000.0);
    for (int i = 0; i < frames; ++i) {
      const double x = in[2 * i];
      const double s = x + k * s1_ - s2_;
      s2_ = s1_;
      s1_ = s;
      energy_ += x * x;
      if (++n_ == 1200) {
        const double tone = (s1_ * s1_ + s2_ * s2_ - k * s1_ * s2_) * 2 / n_;
        if (energy_ > 1.0 && tone > 0.8 * energy_) toneBlocks.fetch_add(1);
        s1_ = s2_ = energy_ = 0;
        n_ = 0;
      }
    }
    Note(frames, received);
  }

  std::atomic<long> transmitted{0};
  std::atomic<long> received{0};
  std::atomic<int> toneBlocks{0};
  std::atomic<int> otherSizes{0};

 private:
  void Note(int frames, std::atomic<long>& total) {
    if (frames != 90) otherSizes.fetch_add(1);
    total.fetch_add(frames);
  }
  double phase_ = 0;
  double s1_ = 0, s2_ = 0, energy_ = 0;
  int n_ = 0;
};

int PulseDevice() {
  std::string error;
  const auto devices = ListAudioDevices(&error);
  if (!devices) return -1;
  return FindAudioDevice(*devices, "pulse").value_or(-1);
}

template <typename Done>
void WaitUntil(Done done) {
  for (int i = 0; i < 3000 && !done(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST(PortAudioBackendTest, TransmittedToneComesBackThroughTheSinkIn90FrameBuffers) {
  const int device = PulseDevice();
  ASSERT_GE(device, 0) << "no pulse device: run under with_pulse.sh";
  ToneClient client;
  PortAudioBackend backend(client);
  ASSERT_EQ(backend.Initialize(), 0);
  ASSERT_EQ(backend.Open(StreamRole::kReceive, device, device), 0);
  ASSERT_EQ(backend.Open(StreamRole::kTransmit, device, device), 0);
  ASSERT_EQ(backend.Start(StreamRole::kTransmit), 0);
  ASSERT_EQ(backend.Start(StreamRole::kReceive), 0);
  // Ten tone blocks of 0.1 s each: the loop is closed, whatever the server's latency.
  WaitUntil([&] { return client.toneBlocks >= 10; });
  EXPECT_GE(client.toneBlocks.load(), 10);
  backend.Stop(StreamRole::kTransmit);
  backend.Stop(StreamRole::kReceive);
  EXPECT_GT(client.transmitted.load(), 0);
  EXPECT_GT(client.received.load(), 0);
  EXPECT_EQ(client.otherSizes.load(), 0);
  backend.Close(StreamRole::kReceive);
  backend.Close(StreamRole::kTransmit);
  backend.Terminate();
}

TEST(PortAudioBackendTest, DeviceOutsideTheListIsAnInvalidDevice) {
  ToneClient client;
  PortAudioBackend backend(client);
  ASSERT_EQ(backend.Initialize(), 0);
  for (const int device : {-1, 999}) {
    const int code = backend.Open(StreamRole::kReceive, device, device);
    EXPECT_EQ(backend.ErrorText(code), "Invalid device") << device;
  }
  backend.Terminate();
}

// Whatever rate the server runs at (DALMIRE_SERVER_RATE), the station sees 12000 per second
// in 90-frame blocks, and its tone comes back.
TEST(PulseBackendTest, ToneComesBackAtTheServersRateIn90FrameBlocks) {
  const char* rate = std::getenv("DALMIRE_SERVER_RATE");
  ToneClient client;
  PulseBackend backend(client);
  backend.SetDevices("", "");
  ASSERT_EQ(backend.Initialize(), 0);
  ASSERT_EQ(backend.Open(StreamRole::kReceive, 0, 0), 0);
  ASSERT_EQ(backend.Open(StreamRole::kTransmit, 0, 0), 0);
  if (rate != nullptr) {
    EXPECT_EQ(backend.DeviceRate(StreamRole::kReceive), std::atoi(rate));
  }
  ASSERT_EQ(backend.Start(StreamRole::kTransmit), 0);
  ASSERT_EQ(backend.Start(StreamRole::kReceive), 0);
  WaitUntil([&] { return client.toneBlocks >= 10; });
  EXPECT_GE(client.toneBlocks.load(), 10);
  EXPECT_TRUE(backend.Active(StreamRole::kReceive));
  EXPECT_TRUE(backend.Active(StreamRole::kTransmit));
  backend.Stop(StreamRole::kTransmit);
  backend.Stop(StreamRole::kReceive);
  EXPECT_FALSE(backend.Active(StreamRole::kReceive));
  EXPECT_EQ(client.otherSizes.load(), 0);
  backend.Terminate();
}

// A receive callback held up, as a frame's files on a slow disk once held the sound
// server's thread: the GUI thread's calls still answer at once. Were they to take the loop's
// lock, the first would wait for a release that only comes after it returns.
class HeldClient final : public AudioClient {
 public:
  void Transmit(float* out, int frames) noexcept override {
    std::fill(out, out + 2 * frames, 0.0f);
  }
  void Receive(const float*, int) noexcept override {
    if (held_.exchange(true)) return;
    entered.set_value();
    released.wait();
  }
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();

 private:
  std::atomic<bool> held_{false};
};

TEST(PulseBackendTest, TheGuiThreadNeverWaitsOnTheSoundThread) {
  HeldClient client;
  PulseBackend backend(client);
  backend.SetDevices("", "");
  ASSERT_EQ(backend.Open(StreamRole::kReceive, 0, 0), 0);
  ASSERT_EQ(backend.Start(StreamRole::kReceive), 0);
  client.entered.get_future().wait();
  EXPECT_TRUE(backend.Active(StreamRole::kReceive));
  EXPECT_FALSE(backend.Active(StreamRole::kTransmit));
  EXPECT_EQ(backend.Glitches().receiveGaps, 0);
  client.release.set_value();
  backend.Stop(StreamRole::kReceive);
  backend.Terminate();
}

TEST(PulseBackendTest, ADeviceTheServerDoesNotHaveIsRefusedByName) {
  ToneClient client;
  PulseBackend backend(client);
  backend.SetDevices("no_such_source", "no_such_sink");
  const int code = backend.Open(StreamRole::kReceive, 0, 0);
  EXPECT_EQ(code, kPulseNoDevice);
  EXPECT_EQ(backend.ErrorText(code), "the sound server has no such device");
  backend.Terminate();
}

}  // namespace
}  // namespace dalmire
