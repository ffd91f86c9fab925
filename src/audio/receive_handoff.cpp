/*
 * Moves receive audio through a ring of blocks from the thread calling Push to one thread that
 * calls the sink. Push fills slots, advances written_ and bumps wake_; Run empties the ring, then
 * sleeps until wake_ changes.
 */
#include "audio/receive_handoff.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace dalmire {

ReceiveHandoff::ReceiveHandoff(Sink sink)
    : sink_(std::move(sink)), ring_(std::make_unique<Block[]>(kBlocks)) {
  thread_ = std::thread([this] { Run(); });
}

ReceiveHandoff::~ReceiveHandoff() {
  quit_.store(true, std::memory_order_release);
  // Run sleeps on this value, so the flag alone would not end its wait.
  wake_.fetch_add(1, std::memory_order_release);
  wake_.notify_one();
  thread_.join();
}

void ReceiveHandoff::Push(const float* in, int frames) noexcept {
  while (frames > 0) {
    const int n = std::min(frames, kStationBlockFrames);
    const std::uint64_t w = written_.load(std::memory_order_relaxed);
    // Neither count is ever reduced, so the difference is the fill: 2050 written and 2 read is
    // 2048, a full ring.
    if (w - read_.load(std::memory_order_acquire) >= kBlocks) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    Block& block = ring_[w % kBlocks];
    std::copy(in, in + 2 * n, block.samples.begin());
    block.frames = n;
    // Release after the copy: a consumer that sees the new count also sees the block's contents.
    written_.store(w + 1, std::memory_order_release);
    in += 2 * n;
    frames -= n;
  }
  wake_.fetch_add(1, std::memory_order_release);
  wake_.notify_one();
}

bool ReceiveHandoff::PopOne() {
  const std::uint64_t r = read_.load(std::memory_order_relaxed);
  if (r == written_.load(std::memory_order_acquire)) return false;
  const Block& block = ring_[r % kBlocks];
  sink_(block.samples.data(), block.frames);
  // Advanced only once the sink has returned, so Push cannot reuse the slot while it is read, and
  // Drain waits for finished work.
  read_.store(r + 1, std::memory_order_release);
  return true;
}

void ReceiveHandoff::Run() {
  for (;;) {
    // Read before emptying the ring: a push after it changes the value, and the wait below
    // returns at once.
    const std::uint32_t seen = wake_.load(std::memory_order_acquire);
    while (PopOne()) {
    }
    if (quit_.load(std::memory_order_acquire)) return;
    wake_.wait(seen, std::memory_order_acquire);
  }
}

void ReceiveHandoff::Drain() {
  const std::uint64_t target = written_.load(std::memory_order_acquire);
  while (read_.load(std::memory_order_acquire) < target) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace dalmire
