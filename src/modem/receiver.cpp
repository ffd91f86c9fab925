/*
 * Cuts input of any length into 256-sample blocks, carrying a partial block over to the next call,
 * and passes each through the front end and then the decoder, which reads the fresh spectrum. The
 * deep receiver, when on, gets the whole buffer first and answers through the private callbacks.
 */
#include "modem/receiver.h"

#include <algorithm>

namespace dalmire {

void Receiver::Process(const float* input, int frames, int channels) {
  frontEnd_.BeginCallback();
  flags_.imageOnAir.store(false, std::memory_order_relaxed);
  if (settings_.deepReceiver.load(std::memory_order_relaxed)) {
    deep_.Feed(input, frames, channels, *this);
  }

  for (int i = 0; i < frames; ++i) {
    const float x = input[static_cast<long>(i) * channels];
    block_[count_++] = x;
    // Tested per frame: a reception that ends mid-buffer takes no further samples.
    if (image_ && flags_.imageReceiving.load(std::memory_order_relaxed)) image_->PushSample(x);
    if (count_ == kBlockSize) {
      const int peak = frontEnd_.ProcessBlock(block_.data());
      if (output_ != nullptr) output_->TonePeak(peak);
      decoder_.ProcessBlock(frontEnd_.Smoothed(), peak);
      frontEnd_.MarkPeak(peak);
      meterHistory_[blocks_ % kMeterHistory] = decoder_.SnrMeter();
      ++blocks_;
      count_ = 0;
    }
  }
}

void Receiver::OnDeepCharacter(std::uint8_t c, long samplesAgo) {
  const auto ago = static_cast<std::uint64_t>(std::max(0L, samplesAgo)) / kBlockSize;
  float snr = decoder_.SnrMeter();
  // The newest meter value sits at blocks_ - 1. With 100 blocks done, a character from 2560
  // samples ago is 10 blocks old and reads slot 89; one outside the history keeps the current
  // meter.
  if (ago < blocks_ && ago < kMeterHistory)
    snr = meterHistory_[(blocks_ - 1 - ago) % kMeterHistory];
  decoder_.DeliverDeep(c, snr);
}

}  // namespace dalmire
