// Records the receive audio exactly as the receiver is given it: the first channel of each
// buffer, 12000 samples per second, as a 32-bit float WAV file (RF64 once it passes 4 GiB,
// some 25 hours, where a WAV header's sizes would wrap). The audio thread only copies into a
// ring; a thread of the recorder's own writes the file, and a write that fails stops the
// recording and is told once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "station/environment.h"

namespace dalmire {

class ReceiveRecorder final : public ReceiveTap {
 public:
  ReceiveRecorder();
  ~ReceiveRecorder() override;
  ReceiveRecorder(const ReceiveRecorder&) = delete;
  ReceiveRecorder& operator=(const ReceiveRecorder&) = delete;

  // Called once, on the writer's thread, when the file cannot take more: with the reason.
  // Set before Start.
  void SetOnFailure(std::function<void(const std::string&)> onFailure) {
    onFailure_ = std::move(onFailure);
  }
  // Creates the file (replacing one of that name); false with the reason in `error`.
  bool Start(const std::filesystem::path& file, std::string* error);
  // Writes what is left and closes the file. Call once no audio thread can be inside
  // OnReceiveAudio any more (the tap unset, or the streams stopped).
  void Stop();
  bool Recording() const { return recording_.load(std::memory_order_acquire); }
  // Samples the writer could not keep up with (the ring was full); they are missing.
  long long Dropped() const { return dropped_.load(std::memory_order_relaxed); }
  long long Written() const { return written_; }
  // Whether the file stopped taking audio (a full disk, say); the reason was told once.
  bool Failed() const { return failed_.load(std::memory_order_acquire); }

  void OnReceiveAudio(const float* interleavedStereo, int frames) noexcept override;

 private:
  void Run();

  std::vector<float> ring_;
  std::atomic<std::size_t> head_{0};  // written by the audio thread
  std::atomic<std::size_t> tail_{0};  // written by the writer thread
  std::atomic<long long> dropped_{0};
  std::atomic<bool> stop_{false};
  // The tap may stay installed while nothing is recorded: the audio thread only looks here.
  std::atomic<bool> recording_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  void Fail(const std::string& why);

  void* file_ = nullptr;  // SNDFILE
  std::filesystem::path path_;
  long long written_ = 0;
  std::atomic<bool> failed_{false};
  std::function<void(const std::string&)> onFailure_;
};

}  // namespace dalmire
