// Receive audio from the sound system's thread to a thread of the station's own, which runs
// the receiver: decoders, messaging and the files written at a frame's end. The sound
// system's thread only copies into a ring and never waits on a decoder or the disk.
// One producer (the sound thread), one consumer (the station's receive thread), no locks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "audio/rate_converter.h"

namespace dalmire {

class ReceiveHandoff {
 public:
  using Sink = std::function<void(const float* interleavedStereo, int frames)>;
  // 2048 blocks of 90 frames: 15.4 s of audio at 12000 frames a second, what a disk that
  // stalls may hold the receiver up before audio is lost.
  static constexpr std::size_t kBlocks = 2048;

  explicit ReceiveHandoff(Sink sink);
  ~ReceiveHandoff();  // gives the sink what is queued, then ends the thread
  ReceiveHandoff(const ReceiveHandoff&) = delete;
  ReceiveHandoff& operator=(const ReceiveHandoff&) = delete;

  // The sound thread's side; never blocks. Frames that find the ring full are dropped and
  // counted.
  void Push(const float* interleavedStereo, int frames) noexcept;
  // Returns once the sink has had every frame pushed before the call.
  void Drain();
  // Pushes that lost audio because the receiver was too far behind.
  long long Dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  struct Block {
    std::array<float, 2 * kStationBlockFrames> samples;
    int frames = 0;
  };

  bool PopOne();
  void Run();

  Sink sink_;
  std::unique_ptr<Block[]> ring_;
  // Counts of blocks written and read; the ring index is the count modulo kBlocks.
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> read_{0};
  std::atomic<std::uint32_t> wake_{0};
  std::atomic<bool> quit_{false};
  std::atomic<long long> dropped_{0};
  std::thread thread_;
};

}  // namespace dalmire
