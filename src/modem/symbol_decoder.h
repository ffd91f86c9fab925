// Second half of the receive callback: signal quality, squelch, tone acceptance by
// repetition ("hit parade"), symbols, characters and their hand-off.
#pragma once

#include <atomic>
#include <cstdint>

#include "modem/modem_host.h"
#include "modem/modem_settings.h"
#include "modem/receive_front_end.h"

namespace dalmire {

inline constexpr int kSignalLevelMin = 366;
inline constexpr int kSignalLevelMax = 460;
inline constexpr int kSquelchMin = 367;
inline constexpr int kSquelchMax = 459;
inline constexpr int kSquelchDefault = 425;

// The decoder's character filter: 0 for values that are dropped.
std::uint8_t FilterCharacter(std::int32_t v);

// trunc toward zero, saturating at the int range (NaN gives 0).
int TruncToInt(double x);

class SymbolDecoder {
 public:
  SymbolDecoder(const ModemSettings& settings, const ModemFlags& flags, ReceiveOutput* output)
      : settings_(settings), flags_(flags), output_(output) {}

  void SetOutput(ReceiveOutput* output) { output_ = output; }

  // One block: the smoothed windowed spectrum and its tone peak bin.
  void ProcessBlock(const float* smoothed, int peak);

  // A character of the deep receiver, handed on as the hit parade's would be, with the
  // S/N meter of the moment its tone was on the air and the level of the deep receiver's
  // own presence when it decided it. The level that judges the channel busy stays the
  // spectrum's, which follows the band without the deep receiver's lag.
  void DeliverDeep(std::uint8_t c, float snrMeter);
  void SetDeepRatio(double ratio);
  // The deep receiver's signal has gone.
  void DeliverDeepEnd();

  // The level and meter that belong to the character being handed on: the current ones
  // for the standard receiver, those of the character's own moment for the deep one.
  int CharacterLevel() const { return characterLevel_; }
  float CharacterSnr() const { return characterSnr_; }

  int SignalLevel() const { return signalLevel_.load(std::memory_order_relaxed); }
  int SquelchLevel() const { return squelchLevel_.load(std::memory_order_relaxed); }
  void SetSquelchLevel(int level) { squelchLevel_.store(level, std::memory_order_relaxed); }
  float SnrMeter() const { return snrMeter_.load(std::memory_order_relaxed); }
  bool SquelchOpen() const { return SignalLevel() <= SquelchLevel(); }

  int AcceptedBin() const { return accepted_; }
  int PreviousSymbol() const { return previousSymbol_; }
  float LastRatio() const { return lastRatio_; }

 private:
  const ModemSettings& settings_;
  const ModemFlags& flags_;
  ReceiveOutput* output_;

  std::atomic<int> signalLevel_{0};
  std::atomic<int> squelchLevel_{kSquelchDefault};
  std::atomic<float> snrMeter_{0.0f};
  float ratioAverage_ = 0.0f;
  float lastRatio_ = 0.0f;
  int stableCount_ = 0;
  int accepted_ = 0;
  int previousAccepted_ = 0;
  int previousPeak_ = 0;
  int previousSymbol_ = 0;
  int deepLevel_ = 0;       // from the deep receiver's presence
  int characterLevel_ = 0;  // as the signal level before the first block
  float characterSnr_ = 0.0f;

  void Deliver(std::uint8_t c, int level);
};

}  // namespace dalmire
