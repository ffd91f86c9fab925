/*
 * Moves one channel of audio through libsamplerate between device buffers and the station's fixed
 * stereo blocks. Receiving is driven by Push: frames are cut into chunks, filtered and gathered
 * until a block is full and goes to the client. Transmitting is driven by Pull, which drains
 * converted samples and asks the client for a block when they and the filter's input run out. Both
 * constructors measure what the filter holds back, and Reset turns that into owed silence, paid
 * before real samples. Partial blocks and filter history persist between calls, so calls on one
 * converter must not overlap.
 */
#include "audio/rate_converter.h"

#include <samplerate.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace dalmire {

namespace {

// Sinc medium: round trip to 48000 or 44100 and back stays above 130 dB S/N in the modem's
// band, with a fixed delay of about 4 ms each way (see bench/rate_converter_bench.cpp).
constexpr int kConverterType = SRC_SINC_MEDIUM_QUALITY;
// Device frames handed to the filter per call, so any device buffer fits the fixed buffers.
constexpr int kReceiveChunkFrames = 1024;
constexpr int kMinDeviceRate = 8000;
constexpr int kMaxDeviceRate = 192000;
constexpr int kMaxDeviceChannels = 8;

// Runs first in both constructors, so the later divisions and buffer sizes rest on bounded values:
// the receive ratio stays within 0.0625 to 1.5 and the transmit ratio within about 0.67 to 16.
void CheckDevice(int deviceRate, int deviceChannels) {
  if (deviceRate < kMinDeviceRate || deviceRate > kMaxDeviceRate) {
    throw std::invalid_argument("device rate out of range: " + std::to_string(deviceRate));
  }
  if (deviceChannels < 1 || deviceChannels > kMaxDeviceChannels) {
    throw std::invalid_argument("device channels out of range: " + std::to_string(deviceChannels));
  }
}

struct SrcDeleter {
  void operator()(SRC_STATE* state) const { src_delete(state); }
};
using SrcPtr = std::unique_ptr<SRC_STATE, SrcDeleter>;

// One filter channel suffices because both directions reduce to mono first. Failure throws, which
// is possible only during construction; Push and Pull are noexcept.
SrcPtr MakeSrc() {
  int error = 0;
  SrcPtr state(src_new(kConverterType, 1, &error));
  if (!state) throw std::runtime_error(std::string("libsamplerate: ") + src_strerror(error));
  return state;
}

// libsamplerate aligns its output with its input and holds back the filter's half length
// instead; it has no call that reports how much. Measure it once on silence. The result, in
// output samples, is what the output stream must be delayed by so that it never waits.
int HeldBackSamples(SRC_STATE* state, double ratio) {
  constexpr long kInputFrames = 8192;
  std::vector<float> in(kInputFrames, 0.0f);
  // The extra 64 samples keep output room from being what stops the filter, which would distort
  // the measurement.
  std::vector<float> out(static_cast<std::size_t>(std::ceil(kInputFrames * ratio)) + 64);
  SRC_DATA data{};
  data.data_in = in.data();
  data.input_frames = kInputFrames;
  data.data_out = out.data();
  data.output_frames = static_cast<long>(out.size());
  data.src_ratio = ratio;
  if (src_process(state, &data) != 0) throw std::runtime_error("libsamplerate failed");
  // The caller goes on to stream with this same state, so the test silence must not stay in its
  // history.
  src_reset(state);
  // For example, if all 8192 inputs are taken at ratio 4 and 32576 samples come out, 192 are held
  // and the result is 193.
  const double held = static_cast<double>(data.input_frames_used) * ratio -
                      static_cast<double>(data.output_frames_gen);
  // One more sample covers the fraction the held amount moves by between calls.
  return static_cast<int>(std::ceil(held)) + 1;
}

}  // namespace

struct ReceiveConverter::Impl {
  int channels;
  // When set, src stays null and the lead stays 0.
  bool bypassed;
  double ratio;
  SrcPtr src;
  int leadSamples = 0;  // delay, in station samples
  std::vector<float> mono;
  std::vector<float> converted;
  std::array<float, kStationBlockFrames * kStationChannels> block{};
  int blockFill = 0;
  int silenceOwed = 0;

  // Takes mono samples and writes each to both channels. A partial block waits for the next call:
  // 480 samples into an empty block give five client calls and leave 30 behind. The client's
  // callback must not throw, since an exception leaving a noexcept function ends the program.
  void Append(const float* samples, int count, AudioClient& client) noexcept {
    for (int i = 0; i < count; ++i) {
      block[static_cast<std::size_t>(2 * blockFill)] = samples[i];
      block[static_cast<std::size_t>(2 * blockFill + 1)] = samples[i];
      if (++blockFill == kStationBlockFrames) {
        client.Receive(block.data(), kStationBlockFrames);
        blockFill = 0;
      }
    }
  }

  // The silence goes through Append like real audio, so a lead that is no multiple of 90 shares
  // its last block with the first real samples.
  void PayOwedSilence(AudioClient& client) noexcept {
    static constexpr std::array<float, kStationBlockFrames> kSilence{};
    while (silenceOwed > 0) {
      const int n = std::min(silenceOwed, kStationBlockFrames);
      Append(kSilence.data(), n, client);
      silenceOwed -= n;
    }
  }
};

ReceiveConverter::ReceiveConverter(int deviceRate, int deviceChannels) {
  CheckDevice(deviceRate, deviceChannels);
  impl_ = std::make_unique<Impl>();
  impl_->channels = deviceChannels;
  impl_->bypassed = deviceRate == kStationRate;
  impl_->ratio = static_cast<double>(kStationRate) / deviceRate;
  impl_->mono.resize(kReceiveChunkFrames);
  if (!impl_->bypassed) {
    impl_->src = MakeSrc();
    impl_->leadSamples = HeldBackSamples(impl_->src.get(), impl_->ratio);
    // Room for one full chunk's output plus a margin: at 48000 that is 256 + 16 samples.
    impl_->converted.resize(
        static_cast<std::size_t>(std::ceil(kReceiveChunkFrames * impl_->ratio)) + 16);
  }
  Reset();
}

ReceiveConverter::~ReceiveConverter() = default;

void ReceiveConverter::Push(const float* interleaved, int frames, AudioClient& client) noexcept {
  Impl& s = *impl_;
  s.PayOwedSilence(client);
  while (frames > 0) {
    const int n = std::min(frames, kReceiveChunkFrames);
    // The stride of one whole frame picks the first channel and skips the rest.
    for (int i = 0; i < n; ++i) s.mono[static_cast<std::size_t>(i)] = interleaved[i * s.channels];
    interleaved += n * s.channels;
    frames -= n;
    if (s.bypassed) {
      s.Append(s.mono.data(), n, client);
      continue;
    }
    SRC_DATA data{};
    data.data_in = s.mono.data();
    data.input_frames = n;
    data.src_ratio = s.ratio;
    // The filter may stop early when the output buffer is full, so the unused input is offered
    // again until the chunk is consumed.
    while (data.input_frames > 0) {
      data.data_out = s.converted.data();
      data.output_frames = static_cast<long>(s.converted.size());
      if (src_process(s.src.get(), &data) != 0) return;
      s.Append(s.converted.data(), static_cast<int>(data.output_frames_gen), client);
      // With neither input taken nor output made, another pass would change nothing and the loop
      // would never end.
      if (data.input_frames_used == 0 && data.output_frames_gen == 0) break;
      data.data_in += data.input_frames_used;
      data.input_frames -= data.input_frames_used;
    }
  }
}

void ReceiveConverter::Reset() noexcept {
  if (impl_->src) src_reset(impl_->src.get());
  impl_->blockFill = 0;
  // Only recorded here, because Reset has no client to deliver to; the next Push pays it.
  impl_->silenceOwed = impl_->leadSamples;
}

double ReceiveConverter::Latency() const {
  return static_cast<double>(impl_->leadSamples) / kStationRate;
}

bool ReceiveConverter::Bypassed() const { return impl_->bypassed; }

struct TransmitConverter::Impl {
  int rate;
  int channels;
  bool bypassed;
  double ratio;
  SrcPtr src;
  int leadFrames = 0;  // delay, in device frames
  std::array<float, kStationBlockFrames * kStationChannels> block{};
  std::array<float, kStationBlockFrames> mono{};
  // Equal to the block size means nothing is pending, so the first Refill fetches a block.
  int monoUsed = kStationBlockFrames;  // block samples the filter has taken
  std::vector<float> converted;
  int convertedRead = 0;
  int convertedCount = 0;
  int silenceOwed = 0;

  // Refills `converted`, asking the client for a block when the last one is used up.
  void Refill(AudioClient& client) noexcept {
    convertedRead = 0;
    convertedCount = 0;
    // A block only partly taken by the filter is finished first, without asking the client again.
    if (monoUsed == kStationBlockFrames) {
      client.Transmit(block.data(), kStationBlockFrames);
      for (int i = 0; i < kStationBlockFrames; ++i) {
        mono[static_cast<std::size_t>(i)] = block[static_cast<std::size_t>(2 * i)];
      }
      monoUsed = 0;
    }
    if (bypassed) {
      std::copy(mono.begin(), mono.end(), converted.begin());
      convertedCount = kStationBlockFrames;
      monoUsed = kStationBlockFrames;
      return;
    }
    SRC_DATA data{};
    data.data_in = mono.data() + monoUsed;
    data.input_frames = kStationBlockFrames - monoUsed;
    data.data_out = converted.data();
    data.output_frames = static_cast<long>(converted.size());
    data.src_ratio = ratio;
    if (src_process(src.get(), &data) != 0 ||
        (data.input_frames_used == 0 && data.output_frames_gen == 0)) {
      // A stuck filter must not hang the device's thread: send silence for this block.
      std::fill(converted.begin(), converted.end(), 0.0f);
      convertedCount = static_cast<int>(converted.size());
      monoUsed = kStationBlockFrames;
      return;
    }
    monoUsed += static_cast<int>(data.input_frames_used);
    convertedCount = static_cast<int>(data.output_frames_gen);
  }
};

TransmitConverter::TransmitConverter(int deviceRate, int deviceChannels) {
  CheckDevice(deviceRate, deviceChannels);
  impl_ = std::make_unique<Impl>();
  impl_->rate = deviceRate;
  impl_->channels = deviceChannels;
  impl_->bypassed = deviceRate == kStationRate;
  impl_->ratio = static_cast<double>(deviceRate) / kStationRate;
  // At 44100 one block becomes 330.75 frames, so the buffer holds 331 + 16. Bypassed, the ratio is
  // 1 and the 90 copied samples fit.
  impl_->converted.resize(static_cast<std::size_t>(std::ceil(kStationBlockFrames * impl_->ratio)) +
                          16);
  if (!impl_->bypassed) {
    impl_->src = MakeSrc();
    impl_->leadFrames = HeldBackSamples(impl_->src.get(), impl_->ratio);
  }
  Reset();
}

TransmitConverter::~TransmitConverter() = default;

void TransmitConverter::Pull(float* interleaved, int frames, AudioClient& client) noexcept {
  Impl& s = *impl_;
  // The debt can span several calls: with 193 frames owed and buffers of 128, the first is all
  // silence and the second starts with 65 silent frames.
  const int silent = std::min(frames, s.silenceOwed);
  std::fill(interleaved, interleaved + silent * s.channels, 0.0f);
  interleaved += silent * s.channels;
  frames -= silent;
  s.silenceOwed -= silent;
  while (frames > 0) {
    if (s.convertedRead == s.convertedCount) {
      // Refill may take input and yield no output while the filter builds history, so the loop
      // checks again rather than assuming samples are ready.
      s.Refill(client);
      continue;
    }
    const int n = std::min(frames, s.convertedCount - s.convertedRead);
    for (int i = 0; i < n; ++i) {
      const float v = s.converted[static_cast<std::size_t>(s.convertedRead + i)];
      for (int c = 0; c < s.channels; ++c) *interleaved++ = v;
    }
    s.convertedRead += n;
    frames -= n;
  }
}

void TransmitConverter::Reset() noexcept {
  if (impl_->src) src_reset(impl_->src.get());
  // Marks the current block as used up, so whatever the filter had not yet taken is dropped and
  // the next Refill asks the client for fresh audio.
  impl_->monoUsed = kStationBlockFrames;
  impl_->convertedRead = 0;
  impl_->convertedCount = 0;
  impl_->silenceOwed = impl_->leadFrames;
}

double TransmitConverter::Latency() const {
  // The lead counts device frames here, so it is divided by the device rate: 192 frames at 48000
  // are 4 ms.
  return static_cast<double>(impl_->leadFrames) / impl_->rate;
}

bool TransmitConverter::Bypassed() const { return impl_->bypassed; }

}  // namespace dalmire
