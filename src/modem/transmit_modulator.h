// The body of the transmit stream's callback: text from the transmit box becomes a
// constant-amplitude tone stepped by the varicode's IFK symbols.
#pragma once

#include <cstdint>

#include "modem/modem_host.h"
#include "modem/modem_settings.h"

namespace dalmire {

class TransmitModulator {
 public:
  TransmitModulator(const ModemSettings& settings, const ModemFlags& flags, TransmitHost& host)
      : settings_(settings), flags_(flags), host_(host) {}

  void SetImageSource(ImageSampleSource* source) { image_ = source; }

  // Writes `frames` interleaved stereo frames. Returns the index of the first frame at
  // which the box was found empty at a character boundary, or -1.
  int Fill(float* out, int frames);

  static float ToneFrequency(int position, float centreOffset, int toneSpacing) {
    return 1000.0f + centreOffset +
           static_cast<float>(position) * static_cast<float>(toneSpacing) * 2.9296875f;
  }

  // Tone position of the last frame written.
  int SoundingTone() const { return sounding_; }
  std::uint8_t CurrentCharacter() const { return character_; }

 private:
  const ModemSettings& settings_;
  const ModemFlags& flags_;
  TransmitHost& host_;
  ImageSampleSource* image_ = nullptr;

  // Lives for the whole run; never reset between transmissions.
  std::int64_t clock_ = 0;  // half-sample ticks since the last boundary
  std::uint8_t character_ = 0;
  std::int16_t current_ = 0;
  std::int16_t previous_ = 0;
  std::int16_t sounding_ = 0;
  float phase_ = 0.0f;
  float increment_ = 0.0f;
};

}  // namespace dalmire
