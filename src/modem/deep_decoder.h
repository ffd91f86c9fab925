// The deep receiver: the same tones as the standard decoder, decided once per symbol with
// the symbol's whole length integrated, on a tone grid and a symbol clock estimated from
// the signal itself. It copies 2 to 5 dB deeper in noise; it sends nothing and changes
// nothing another station hears.
//
// Path: mix the band around 1315 Hz to complex baseband, low-pass and keep every 8th
// sample (1500/s), then every 32nd of a symbol a zero-padded FFT over the last
// symbol's length. A window of spectra from kHistory symbols before to kLookahead after
// the symbol being decided gives the tone grid (the 33 tone positions, 8.79 Hz apart, with
// the sub-bin frequency offset) and the symbol clock; the decision is the strongest tone
// position, and the step between positions is a symbol by the usual ring arithmetic.
// Characters are handed on only while the window shows a signal, so noise alone gives
// far fewer stray characters than tone peaks accepted by repetition.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace dalmire {

class DeepCharacterOut {
 public:
  virtual ~DeepCharacterOut() = default;
  // `samplesAgo`: how long before the newest sample fed the character's last tone ended,
  // so that what is reported with it (the S/N of the frame) is taken from that moment.
  virtual void OnDeepCharacter(std::uint8_t c, long samplesAgo) = 0;
  // Once per symbol, decided or not: the strongest tone at the symbol clock over the
  // median bin energy, averaged across the decision window (about 6 on noise alone);
  // `samplesAgo` as for a character, for the symbol judged. `toneLevel`: that tone's
  // energy over the median's, per squared symbol length, which a tone filling the symbol
  // gives whatever the symbol's length.
  virtual void OnDeepRatio(double ratio, long samplesAgo, double toneLevel) = 0;
  // The signal that gave characters has gone: no presence for kEndSymbols symbols.
  virtual void OnDeepEnd() = 0;
};

// Characters a frame header is judged on: the call field, its colon and two check digits
// at the end.
inline constexpr std::size_t kHeaderTextWindow = 23;

// The layer that knows frame headers: the deep decoder asks it whether a header would
// hold, and hands it a header repaired from a faded tone.
class HeaderRepairSink {
 public:
  virtual ~HeaderRepairSink() = default;
  // False while a frame is being collected: no header is looked for then.
  virtual bool HeaderWanted() const = 0;
  // The length of the call of the header ending `window` (kHeaderTextWindow characters,
  // the colon third from the end), or 0 when none holds.
  virtual std::size_t HeaderCall(std::string_view window) const = 0;
  // "\n", the call, ":" and the two check digits, just after the character that ended it.
  virtual void RepairedHeader(std::string_view header) = 0;
};

// The band from 845 to 1785 Hz mixed to complex baseband around kMixHz, low-passed and
// kept at 1500 samples a second.
class DeepDownmixer {
 public:
  static constexpr int kDecimation = 8;
  static constexpr double kMixHz = 1315.0;
  DeepDownmixer();
  // Mono samples at 12000/s, `stride` apart; `each` takes every decimated sample.
  template <typename Each>
  void Feed(const float* samples, int count, int stride, Each&& each) {
    for (int i = 0; i < count; ++i) {
      if (Mix(samples[static_cast<long>(i) * stride])) each(Filtered());
    }
  }

 private:
  // Mixes one sample in; true when a decimated sample is due.
  bool Mix(double x);
  std::complex<float> Filtered() const;

  static constexpr int kTaps = 96;
  std::complex<double> osc_{1.0, 0.0};
  std::complex<double> oscStep_;
  int oscCount_ = 0;
  std::array<float, kTaps> taps_{};
  // The last kTaps mixed samples twice over, so that the newest kTaps are contiguous.
  std::array<std::complex<float>, 2 * kTaps> mixed_{};
  int mixedPos_ = 0;
  int phase_ = 0;
};

class DeepDecoder {
 public:
  // Mean strongest-tone energy at the symbol clock over the median bin energy at which
  // characters are handed on: noise alone gives about 5.
  static constexpr double kPresentRatio = 7.0;
  static constexpr int kLookahead = 6;  // symbols after the one being decided
  static constexpr int kHistory = 14;   // symbols before it
  static constexpr int kHopsPerSymbol = 32;
  static constexpr int kDecimation = DeepDownmixer::kDecimation;
  // A steady carrier's bin: the steady power found in it this many times the band's
  // median bin.
  static constexpr double kSteadyOverBand = 1.0;
  // Symbols without presence after which a signal counts as gone.
  static constexpr int kEndSymbols = 4;

  // `speedFactor` as in ModemSettings (1.0, 1.5, 2.0, 3.0). Allocates once, for the
  // slowest speed it may be set to, so a later speed change does not allocate.
  explicit DeepDecoder(float speedFactor = 1.5f, float slowestFactor = 3.0f);

  // Mono samples at 12000/s, `stride` apart. Characters go to `out` as decided, about
  // kLookahead + 1 symbols after their last tone.
  void Feed(const float* samples, int count, int stride, DeepCharacterOut& out);
  // One sample from a DeepDownmixer, for decoders that share one.
  void PushDecimated(std::complex<float> z, DeepCharacterOut& out);
  float Speed() const { return speed_; }
  // Samples at 12000/s in one of its symbols.
  int SymbolSamples() const { return symbolLength_ * kDecimation; }

  // A new speed starts a new estimate; the same speed changes nothing.
  void SetSpeed(float speedFactor);

  // Where headers are judged and repaired ones go; null turns the repair off.
  void SetRepairSink(HeaderRepairSink* sink) { repair_.store(sink, std::memory_order_release); }

  // Tones of a chain kept for repairing a header, and the weakest of them tried.
  static constexpr int kRepairTones = 30;
  static constexpr int kRepairTries = 2;

 private:
  void Configure(float speedFactor);
  void Hop(DeepCharacterOut& out);
  void Decide(long centre, DeepCharacterOut& out);
  // The steps of a decision.
  double MedianEnergy();
  void WeighBins(long centre, double median);
  void FindGrid(long centre);
  long SymbolClock(long centre);
  // Also sets toneLevel_.
  double Presence(long at, double median);
  std::optional<int> PickTone(long at, double median, float* energy);
  void HandOn(int bin, long at, DeepCharacterOut& out);
  void Absent(DeepCharacterOut& out);
  // Energy of bin `b` in `row`, over the bin's own background where that stands above
  // the band's.
  float Energy(const float* row, int b) const {
    return row[b] * gain_[static_cast<std::size_t>(b)];
  }
  // The strongest tone position of `row` (its slot to `slot`), leaving out `except`.
  float Strongest(const float* row, int* slot, std::optional<int> except = std::nullopt) const;
  void EndChain();
  void KeepTone(int bin, int firstBin, int candidates, float strength);
  // The kept tones' text, with tone `changed` (an index into them, -1 for none) moved to
  // `bin`; returns how many characters `text` holds.
  int KeptText(int changed, int bin, char* text, int size) const;
  void TryRepair();
  // Hops before the first one read as the zeros the ring starts with.
  float* Row(long hop) {
    const long r = ((hop % ringHops_) + ringHops_) % ringHops_;
    return &ring_[static_cast<std::size_t>(r) * static_cast<std::size_t>(width_)];
  }

  float speed_ = 0;
  // Per speed.
  int symbolLength_ = 0;  // decimated samples
  int hopLength_ = 0;
  int fftSize_ = 0;
  int binsPerTone_ = 0;
  int halfBand_ = 0;  // bins each side of the mixing frequency that are kept
  int width_ = 0;     // 2 * halfBand_ + 1
  int ringHops_ = 0;

  DeepDownmixer downmixer_;

  // Decimated history (circular, one symbol at the slowest speed).
  std::vector<std::complex<float>> history_;
  int historyPos_ = 0;
  long decimated_ = 0;
  int sinceHop_ = 0;

  // Spectra of the last ringHops_ hops and their running sum.
  std::vector<float> ring_;
  std::vector<double> sum_;
  long hops_ = 0;
  std::vector<float> fftRe_, fftIm_;
  std::vector<float> scratch_;
  std::vector<float> otherPhase_;

  // Per bin: 1, or for a steady carrier's bin the band's median energy over the bin's own
  // median across the window's symbols.
  std::vector<float> gain_;
  // The tone grid of the current decision: bin of position 0 and the positions searched.
  int base_ = 0;
  int first_ = 0;
  int last_ = 0;

  // Decisions.
  double toneLevel_ = 0;
  long nextDecision_ = 0;
  int absent_ = 0;                   // decisions without presence in a row
  bool handedOn_ = false;            // characters since the last end of signal
  std::optional<int> previousSlot_;  // bin of the last tone decided, while a chain runs
  int chain_ = 0;                    // tones decided since the last start
  int previousSymbol_ = 32;          // no character from the first step

  // The chain's last tones, oldest first at keptStart_.
  struct KeptTone {
    int bin = 0;
    int firstBin = 0;    // the first tone position searched
    int candidates = 0;  // positions searched, binsPerTone_ apart
    float strength = 0;  // over the median bin
  };
  std::array<KeptTone, kRepairTones> kept_{};
  int keptStart_ = 0;
  int keptCount_ = 0;
  // The i-th kept tone, oldest first.
  const KeptTone& Kept(int i) const {
    return kept_[static_cast<std::size_t>((keptStart_ + i) % kRepairTones)];
  }
  std::atomic<HeaderRepairSink*> repair_{nullptr};
};

}  // namespace dalmire
