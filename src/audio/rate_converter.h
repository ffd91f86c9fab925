// The station works at 12000 samples per second in 90-frame blocks; sound devices run at
// their own rate (48000 or 44100 on desktops) and hand over buffers of any size. These two
// converters sit between: made on the GUI thread when a stream opens, afterwards used by
// that stream's audio thread only, and never allocating after construction.
//
// Each behaves as a plain delay line: after Reset the output starts with Latency() of
// silence, then carries the input sample for sample, so a stream never waits on the filter
// and the count of samples out follows the rate ratio without drift.
#pragma once

#include <memory>

#include "audio/audio_engine.h"

namespace dalmire {

inline constexpr int kStationRate = 12000;
inline constexpr int kStationBlockFrames = 90;
inline constexpr int kStationChannels = 2;

// Device frames in, 90-frame stereo blocks at 12000/s out to AudioClient::Receive. Only the
// first channel of the device is converted (the receiver reads no other); the block carries
// it on both channels.
class ReceiveConverter {
 public:
  // deviceRate 8000..192000, deviceChannels 1..8 (std::invalid_argument otherwise).
  ReceiveConverter(int deviceRate, int deviceChannels);
  ~ReceiveConverter();
  ReceiveConverter(const ReceiveConverter&) = delete;
  ReceiveConverter& operator=(const ReceiveConverter&) = delete;

  // Any number of interleaved device frames; `client.Receive` runs once for each complete
  // block.
  void Push(const float* interleaved, int frames, AudioClient& client) noexcept;
  // Forgets held samples and the filter's history: at each start of the stream, so that a
  // new start never replays audio from before the stop. Safe on the audio thread.
  void Reset() noexcept;
  // Delay added by the conversion, in seconds; 0 when bypassed.
  double Latency() const;
  // True at 12000/s: samples pass unchanged, only re-blocked.
  bool Bypassed() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Asks AudioClient::Transmit for 90-frame blocks at 12000/s and fills the device's buffers
// at its own rate, the first channel of each block on every device channel.
class TransmitConverter {
 public:
  // Same ranges as ReceiveConverter.
  TransmitConverter(int deviceRate, int deviceChannels);
  ~TransmitConverter();
  TransmitConverter(const TransmitConverter&) = delete;
  TransmitConverter& operator=(const TransmitConverter&) = delete;

  // Fills exactly `frames` interleaved device frames.
  void Pull(float* interleaved, int frames, AudioClient& client) noexcept;
  void Reset() noexcept;
  double Latency() const;
  bool Bypassed() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dalmire
