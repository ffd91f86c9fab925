/*
 * Records one channel of the receive audio to a sound file through a ring with one producer and
 * one writer thread. OnReceiveAudio copies samples in and advances head_; Run writes them out and
 * advances tail_. Start opens the file before launching the writer, and Stop joins the writer
 * before closing it. A failure clears recording_, which turns the audio callback into a quick
 * return.
 */
#include "audio/receive_recorder.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

namespace dalmire {

namespace {
// Ten seconds of audio: the writer may be held up by a slow disk for that long.
constexpr std::size_t kRingSamples = 120000;
constexpr int kRate = 12000;
}  // namespace

ReceiveRecorder::ReceiveRecorder() : ring_(kRingSamples) {}

ReceiveRecorder::~ReceiveRecorder() { Stop(); }

bool ReceiveRecorder::Start(const std::filesystem::path& file, std::string* error) {
  Stop();
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
  if (f == nullptr) {
    // With no handle to ask, libsndfile gives the reason for the last failed open through a null
    // one.
    if (error != nullptr) *error = sf_strerror(nullptr);
    return false;
  }
  // A RIFF WAVE file (WAVE_FORMAT_EXTENSIBLE), as audio programs read, until it passes 4 GiB.
  sf_command(f, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  file_ = f;
  path_ = file;
  failed_.store(false);
  head_.store(0);
  tail_.store(0);
  dropped_.store(0);
  written_ = 0;
  stop_.store(false);
  thread_ = std::thread([this] { Run(); });
  // Set last, so the audio thread touches the ring only after the counters are reset.
  recording_.store(true, std::memory_order_release);
  return true;
}

void ReceiveRecorder::OnReceiveAudio(const float* in, int frames) noexcept {
  if (!recording_.load(std::memory_order_acquire)) return;
  const std::size_t head = head_.load(std::memory_order_relaxed);
  const std::size_t tail = tail_.load(std::memory_order_acquire);
  // head and tail count samples since the start and are reduced modulo the ring size only for
  // indexing, so a full ring (difference 120000) differs from an empty one (0).
  const std::size_t room = ring_.size() - (head - tail);
  const std::size_t n = std::min<std::size_t>(room, static_cast<std::size_t>(frames));
  for (std::size_t i = 0; i < n; ++i) ring_[(head + i) % ring_.size()] = in[2 * i];
  head_.store(head + n, std::memory_order_release);
  if (n < static_cast<std::size_t>(frames)) {
    dropped_.fetch_add(static_cast<long long>(frames) - static_cast<long long>(n),
                       std::memory_order_relaxed);
  }
}

void ReceiveRecorder::Run() {
  auto* f = static_cast<SNDFILE*>(file_);
  for (;;) {
    // Read before head_: once stop is seen, this pass still takes in everything published before
    // it, and then the loop may end.
    const bool last = stop_.load(std::memory_order_acquire);
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    std::size_t done = tail;
    while (done < head && !failed_.load(std::memory_order_relaxed)) {
      const std::size_t at = done % ring_.size();
      // One write cannot run past the ring's end: from 119000 to 121000 it takes 1000 samples,
      // then 1000 more from index 0.
      const std::size_t n = std::min(head - done, ring_.size() - at);
      const sf_count_t put = sf_write_float(f, ring_.data() + at, static_cast<sf_count_t>(n));
      written_ += put;
      done += n;
      if (put < static_cast<sf_count_t>(n)) Fail(sf_strerror(f));
    }
    tail_.store(done, std::memory_order_release);
    if (last || failed_.load(std::memory_order_relaxed)) break;
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(100),
                   [this] { return stop_.load(std::memory_order_acquire); });
  }
  sf_write_sync(f);
}

void ReceiveRecorder::Fail(const std::string& why) {
  recording_.store(false, std::memory_order_release);
  // The exchange lets only the first failure since Start reach the callback.
  if (failed_.exchange(true)) return;
  if (onFailure_) {
    onFailure_("cannot write the receive recording " + path_.string() + " (" + why +
               "); recording stopped after " + std::to_string(written_ / kRate) + " s");
  }
}

void ReceiveRecorder::Stop() {
  recording_.store(false, std::memory_order_release);
  if (!thread_.joinable()) return;
  {
    // Holding the mutex keeps stop_ from changing between the writer's test of it and its sleep,
    // where the notification would be missed.
    std::lock_guard lock(mutex_);
    stop_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
  thread_.join();
  // The header's sizes are written at the close: a failure there loses the file too.
  const int closed = sf_close(static_cast<SNDFILE*>(file_));
  file_ = nullptr;
  // Runs on the thread that called Stop, as the writer has already been joined.
  if (closed != 0) Fail(sf_error_number(closed));
}

}  // namespace dalmire
