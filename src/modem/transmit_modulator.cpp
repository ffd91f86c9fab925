/*
 * Generates a sine whose frequency steps at symbol boundaries, taking a character from the host
 * whenever the previous one is finished. A character sounds its lead tone, then a tail tone if it
 * has one. Clock, tone and phase persist between calls, so buffer size does not affect the signal.
 */
#include "modem/transmit_modulator.h"

#include <cmath>

#include "modem/varicode.h"

namespace dalmire {

int TransmitModulator::Fill(float* out, int frames) {
  const int waiting = host_.TxLength();
  // Decided once per call: an image starts only when the box is empty, and text arriving meanwhile
  // waits for the next call.
  const bool imageNow =
      flags_.imageSending.load(std::memory_order_relaxed) && waiting == 0 && image_ != nullptr;
  int firstEmpty = -1;

  for (int i = 0; i < frames; ++i) {
    if (imageNow) {
      const float s = image_->NextSample();
      out[2 * i] = s;
      out[2 * i + 1] = s;
      continue;
    }

    // Read per frame: a speed change takes effect at the next boundary test.
    const float limit = settings_.speedFactor.load(std::memory_order_relaxed) * 4096.0f;

    const std::int64_t c0 = clock_++;
    if (static_cast<float>(c0) >= limit) {
      clock_ = 0;
      const int taken = host_.TakeFirst();
      if (taken < 0) {
        if (firstEmpty < 0) firstEmpty = i;
        host_.RequestReceive();
      } else {
        character_ = static_cast<std::uint8_t>(taken);
        current_ = static_cast<std::int16_t>(NextTone(previous_, VaricodeEncode(character_).lead));
        host_.CharacterSent(character_);
      }
    }

    const float f = ToneFrequency(current_, settings_.centreOffset.load(std::memory_order_relaxed),
                                  settings_.toneSpacing.load(std::memory_order_relaxed));
    increment_ = static_cast<float>(f * 6.28318 / 12000);
    sounding_ = current_;
    const float s = std::sin(phase_);
    out[2 * i] = s;
    out[2 * i + 1] = s;
    // A tone change alters only the increment, so the phase runs on without a jump.
    phase_ += increment_;
    if (phase_ >= 6.28318) phase_ = static_cast<float>(phase_ - 6.28318);

    previous_ = current_;

    const std::int64_t c1 = clock_++;
    const int tail = VaricodeEncode(character_).tail;
    // Two ticks per frame let the tests take turns. With a limit of 6144, a character boundary
    // leaves even counts here, so the tail is due before the next character; after a tail, the
    // even counts fall to the first test.
    if (static_cast<float>(c1) >= limit && tail >= kFirstTailSymbol) {
      clock_ = 0;
      current_ = static_cast<std::int16_t>(NextTone(previous_, tail));
      previous_ = current_;
    }
  }
  return firstEmpty;
}

}  // namespace dalmire
