// The deep receiver as the station runs it: the sender's speed is not told. One deep
// decoder per speed works on the same samples; the one whose symbol length fits the
// signal integrates a whole tone in each of its spectra and so sees the strongest tones
// over the noise. Characters are held until that is judged, then only the chosen speed's
// are handed on, until its signal goes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "modem/deep_decoder.h"

namespace dalmire {

class DeepDecoderBank {
 public:
  static constexpr int kSpeeds = 4;  // 6, 4.5, 3 and 2 baud
  // The stretch of signal the speeds are compared on, after the first character any of
  // them gives (in samples at 12000/s): late enough that even the slowest speed's
  // presence, which spans symbols either side, has the signal on both sides.
  static constexpr long kJudgedFrom = 6000;
  static constexpr long kJudgedTo = 36000;
  // Silence after a signal by which every character has been handed on and its end said.
  static constexpr long kDrainSamples =
      kJudgedTo + (DeepDecoder::kLookahead + DeepDecoder::kEndSymbols + 3) * 6144L;

  DeepDecoderBank();
  ~DeepDecoderBank();
  DeepDecoderBank(const DeepDecoderBank&) = delete;
  DeepDecoderBank& operator=(const DeepDecoderBank&) = delete;

  // Mono samples at 12000/s, `stride` apart.
  void Feed(const float* samples, int count, int stride, DeepCharacterOut& out);
  // Where headers are judged and repaired ones go; null turns the repair off.
  void SetRepairSink(HeaderRepairSink* sink) { repair_.store(sink, std::memory_order_release); }
  // The speed factor of the signal being handed on, if one is.
  std::optional<float> ChosenSpeed() const;

 private:
  class Hypothesis;

  void Judge(DeepCharacterOut& out);
  void Release(DeepCharacterOut& out);

  DeepDownmixer downmixer_;
  std::array<std::unique_ptr<Hypothesis>, kSpeeds> speeds_;
  DeepCharacterOut* out_ = nullptr;  // while feeding
  long now_ = 0;                     // samples fed
  std::optional<int> chosen_;
  int chosenAbsent_ = 0;           // the chosen speed's symbols without presence in a row
  bool chosenGave_ = false;        // characters handed on since it was chosen
  std::optional<long> firstHeld_;  // the earliest character held while none is chosen
  // When the last chosen signal went: what other speeds make of its end, later, is not
  // held.
  long quietSince_ = -1;
  std::atomic<HeaderRepairSink*> repair_{nullptr};
};

}  // namespace dalmire
