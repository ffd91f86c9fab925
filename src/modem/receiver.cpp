#include "modem/receiver.h"

namespace dalmire {

void Receiver::Process(const float* input, int frames, int channels) {
  frontEnd_.BeginCallback();
  flags_.imageOnAir.store(false, std::memory_order_relaxed);
  const bool feedImage = flags_.imageReceiving.load(std::memory_order_relaxed) && image_;

  for (int i = 0; i < frames; ++i) {
    const float x = input[static_cast<long>(i) * channels];
    block_[count_++] = x;
    if (feedImage) image_->PushSample(x);
    if (count_ == kBlockSize) {
      const int peak = frontEnd_.ProcessBlock(block_.data(),
                                              flags_.peakRecording.load(std::memory_order_relaxed));
      decoder_.ProcessBlock(frontEnd_.Smoothed(), peak);
      frontEnd_.MarkPeak(peak);
      ++blocks_;
      count_ = 0;
    }
  }
}

}  // namespace dalmire
