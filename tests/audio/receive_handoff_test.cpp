// Receive audio handed from the sound thread to the station's receive thread.
#include "audio/receive_handoff.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace dalmire {
namespace {

// Frames numbered 0, 1, 2 ... in both channels (the right one negated), in pushes of the
// given sizes.
std::vector<float> Numbered(int frames) {
  std::vector<float> v(2 * static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    v[2 * i] = static_cast<float>(i);
    v[2 * i + 1] = -static_cast<float>(i);
  }
  return v;
}

TEST(ReceiveHandoff, EveryFrameArrivesInOrderInBlocksOfAtMost90) {
  std::vector<float> got;
  int largest = 0;
  const std::vector<float> sent = Numbered(90 * 40 + 45 + 200);
  {
    ReceiveHandoff handoff([&](const float* in, int frames) {
      got.insert(got.end(), in, in + 2 * frames);
      largest = std::max(largest, frames);
    });
    std::thread sound([&] {
      const float* at = sent.data();
      for (int i = 0; i < 40; ++i, at += 180) handoff.Push(at, 90);
      handoff.Push(at, 45);
      handoff.Push(at + 90, 200);  // a server's odd period, split
    });
    sound.join();
    handoff.Drain();
    EXPECT_EQ(got, sent);
    EXPECT_EQ(handoff.Dropped(), 0);
  }
  EXPECT_EQ(largest, 90);
}

// A receiver held up (a frame's files on a slow disk): the sound thread goes on pushing
// and never waits for it. If a push waited, the sound thread below would never finish and
// the sink never be released.
TEST(ReceiveHandoff, ASlowReceiverNeverHoldsUpTheSoundThread) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  long frames = 0;
  ReceiveHandoff handoff([&](const float*, int n) {
    released.wait();
    frames += n;
  });
  const std::vector<float> block = Numbered(90);
  std::thread sound([&] {
    for (int i = 0; i < 1000; ++i) handoff.Push(block.data(), 90);
  });
  sound.join();
  release.set_value();
  handoff.Drain();
  EXPECT_EQ(frames, 1000 * 90);
  EXPECT_EQ(handoff.Dropped(), 0);
}

// Held up longer than the ring holds: what does not fit is dropped and counted, what was
// queued still arrives.
TEST(ReceiveHandoff, AudioBeyondTheRingIsCountedAsDropped) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<float> firsts;
  ReceiveHandoff handoff([&](const float* in, int) {
    released.wait();
    firsts.push_back(in[0]);
  });
  std::vector<float> block(180);
  for (std::size_t i = 0; i < ReceiveHandoff::kBlocks + 11; ++i) {
    block[0] = static_cast<float>(i);
    handoff.Push(block.data(), 90);
  }
  release.set_value();
  handoff.Drain();
  // The block the receive thread is reading keeps its place until it is done with it.
  EXPECT_EQ(handoff.Dropped(), 11);
  ASSERT_EQ(firsts.size(), ReceiveHandoff::kBlocks);
  for (std::size_t i = 0; i < firsts.size(); ++i) EXPECT_EQ(firsts[i], static_cast<float>(i));
}

}  // namespace
}  // namespace dalmire
