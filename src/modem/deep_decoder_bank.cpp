#include "modem/deep_decoder_bank.h"

#include <algorithm>
#include <string_view>

namespace dalmire {

namespace {

constexpr std::array<float, DeepDecoderBank::kSpeeds> kFactors = {1.0f, 1.5f, 2.0f, 3.0f};
constexpr std::size_t kRatios = 128;  // about 20 s at 6 baud
constexpr std::size_t kHeldMost = 256;
// Presence from which a signal counts as loud (about 30 dB over the noise in a symbol).
constexpr double kLoudRatio = 1000;
// Tone levels within this of the best count as the same.
constexpr double kLevelTie = 0.8;

}  // namespace

// One speed: its decoder, the presence it reported lately, and what it gave while no
// speed was chosen.
class DeepDecoderBank::Hypothesis : public DeepCharacterOut, public HeaderRepairSink {
 public:
  Hypothesis(DeepDecoderBank& bank, int index, float factor)
      : bank_(bank), index_(index), decoder_(factor, factor) {
    decoder_.SetRepairSink(this);
  }

  void Push(std::complex<float> z) { decoder_.PushDecimated(z, *this); }
  float Speed() const { return decoder_.Speed(); }

  // The latest symbol judged, or -1 before any.
  long LatestJudged() const {
    return ratioCount_ == 0 ? -1 : ratios_[(ratioCount_ - 1) % kRatios].time;
  }
  // Mean presence, and mean tone level, over the symbols judged between `from` and `to`.
  double MeanRatio(long from, long to) const { return Mean(from, to, &Ratio::ratio); }
  double MeanToneLevel(long from, long to) const { return Mean(from, to, &Ratio::toneLevel); }
  double LatestRatio() const {
    return ratioCount_ == 0 ? 0.0 : ratios_[(ratioCount_ - 1) % kRatios].ratio;
  }

  // What it gave while no speed was chosen, in order, then forgotten.
  void HandOnHeld(DeepCharacterOut& out, HeaderRepairSink* sink) {
    for (std::size_t i = 0; i < heldCount_; ++i) {
      const Held& h = held_[i];
      if (h.headerLength > 0) {
        if (sink != nullptr)
          sink->RepairedHeader(std::string_view(h.header.data(), h.headerLength));
      } else {
        out.OnDeepCharacter(h.c, bank_.now_ - h.time);
        bank_.chosenGave_ = true;
      }
    }
    heldCount_ = 0;
  }
  void ForgetHeld() { heldCount_ = 0; }
  // Forgets what it gave before `time`; the time of the first it keeps.
  std::optional<long> ForgetHeldBefore(long time) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < heldCount_; ++i) {
      if (held_[i].time >= time) held_[kept++] = held_[i];
    }
    heldCount_ = kept;
    if (kept == 0) return std::nullopt;
    return held_[0].time;
  }

  // DeepCharacterOut
  void OnDeepCharacter(std::uint8_t c, long samplesAgo) override {
    DeepCharacterOut& out = *bank_.out_;
    if (bank_.chosen_ == index_) {
      out.OnDeepCharacter(c, samplesAgo);
      bank_.chosenGave_ = true;
    } else if (!bank_.chosen_ && heldCount_ < kHeldMost &&
               bank_.now_ - samplesAgo > bank_.quietSince_) {
      const long time = bank_.now_ - samplesAgo;
      held_[heldCount_++] = Held{time, c, {}, 0};
      if (!bank_.firstHeld_ || time < *bank_.firstHeld_) bank_.firstHeld_ = time;
    }
  }
  void OnDeepRatio(double ratio, long samplesAgo, double toneLevel) override {
    ratios_[ratioCount_ % kRatios] = Ratio{bank_.now_ - samplesAgo, ratio, toneLevel};
    ++ratioCount_;
    DeepCharacterOut& out = *bank_.out_;
    if (bank_.chosen_ == index_) {
      out.OnDeepRatio(ratio, samplesAgo, toneLevel);
      if (ratio >= DeepDecoder::kPresentRatio) {
        bank_.chosenAbsent_ = 0;
      } else if (bank_.chosenAbsent_++ == 0) {
        bank_.quietSince_ = bank_.now_ - samplesAgo;
      }
      if (bank_.chosenAbsent_ >= DeepDecoder::kEndSymbols) bank_.Release(out);
    } else if (!bank_.chosen_) {
      double strongest = 0;
      for (const auto& h : bank_.speeds_) strongest = std::max(strongest, h->LatestRatio());
      out.OnDeepRatio(strongest, samplesAgo, toneLevel);
      if (bank_.firstHeld_) bank_.Judge(out);
    }
  }
  // The bank says when the chosen speed's signal has gone, from its presence.
  void OnDeepEnd() override {}

  // HeaderRepairSink: only the chosen speed, or any while none is, repairs headers.
  bool HeaderWanted() const override {
    HeaderRepairSink* sink = bank_.repair_.load(std::memory_order_acquire);
    if (sink == nullptr || (bank_.chosen_ && *bank_.chosen_ != index_)) return false;
    return sink->HeaderWanted();
  }
  std::size_t HeaderCall(std::string_view window) const override {
    HeaderRepairSink* sink = bank_.repair_.load(std::memory_order_acquire);
    return sink == nullptr ? 0 : sink->HeaderCall(window);
  }
  void RepairedHeader(std::string_view header) override {
    HeaderRepairSink* sink = bank_.repair_.load(std::memory_order_acquire);
    if (sink == nullptr) return;
    if (bank_.chosen_ == index_) {
      sink->RepairedHeader(header);
    } else if (!bank_.chosen_ && heldCount_ < kHeldMost) {
      Held h{bank_.now_,
             0,
             {},
             static_cast<std::uint8_t>(std::min(header.size(), kHeaderTextWindow + 1))};
      std::copy_n(header.begin(), h.headerLength, h.header.begin());
      held_[heldCount_++] = h;
    }
  }

 private:
  struct Ratio {
    long time = 0;
    double ratio = 0;
    double toneLevel = 0;
  };
  double Mean(long from, long to, double Ratio::*field) const {
    double sum = 0;
    int n = 0;
    for (std::size_t k = 0; k < std::min(ratioCount_, kRatios); ++k) {
      const Ratio& r = ratios_[(ratioCount_ - 1 - k) % kRatios];
      if (r.time < from) break;
      if (r.time > to) continue;
      sum += r.*field;
      ++n;
    }
    return n > 0 ? sum / n : 0.0;
  }
  struct Held {
    long time = 0;
    std::uint8_t c = 0;
    std::array<char, kHeaderTextWindow + 1> header{};  // a repaired header, when its length is set
    std::uint8_t headerLength = 0;
  };

  DeepDecoderBank& bank_;
  const int index_;
  DeepDecoder decoder_;
  std::array<Ratio, kRatios> ratios_{};
  std::size_t ratioCount_ = 0;
  std::array<Held, kHeldMost> held_{};
  std::size_t heldCount_ = 0;
};

DeepDecoderBank::DeepDecoderBank() {
  for (int i = 0; i < kSpeeds; ++i) {
    speeds_[static_cast<std::size_t>(i)] =
        std::make_unique<Hypothesis>(*this, i, kFactors[static_cast<std::size_t>(i)]);
  }
}

DeepDecoderBank::~DeepDecoderBank() = default;

void DeepDecoderBank::Feed(const float* samples, int count, int stride, DeepCharacterOut& out) {
  out_ = &out;
  downmixer_.Feed(samples, count, stride, [this](std::complex<float> z) {
    now_ += DeepDownmixer::kDecimation;
    for (auto& h : speeds_) h->Push(z);
  });
}

std::optional<float> DeepDecoderBank::ChosenSpeed() const {
  if (!chosen_) return std::nullopt;
  return speeds_[static_cast<std::size_t>(*chosen_)]->Speed();
}

// Once every speed has judged the symbols up to kJudgedTo past the first character held,
// the speed with the strongest presence across the stretch is the sender's.
void DeepDecoderBank::Judge(DeepCharacterOut& out) {
  const long from = *firstHeld_ + kJudgedFrom;
  const long to = *firstHeld_ + kJudgedTo;
  for (const auto& h : speeds_) {
    if (h->LatestJudged() < to) return;
  }
  // In noise the speed whose symbol fits sees its tones stand highest over the median bin.
  // A loud signal's leakage fills the median bins of the shorter symbols' spectra, so
  // there the tone's own level decides: a symbol longer than the sender's holds parts of
  // several tones, one as long or shorter holds one whole.
  std::array<double, kSpeeds> ratios{};
  for (int i = 0; i < kSpeeds; ++i)
    ratios[static_cast<std::size_t>(i)] = speeds_[static_cast<std::size_t>(i)]->MeanRatio(from, to);
  const double bestRatio = *std::max_element(ratios.begin(), ratios.end());
  int best = static_cast<int>(std::max_element(ratios.begin(), ratios.end()) - ratios.begin());
  if (bestRatio >= kLoudRatio) {
    double bestLevel = -1;
    for (int i = 0; i < kSpeeds; ++i) {
      const double level = speeds_[static_cast<std::size_t>(i)]->MeanToneLevel(from, to);
      // Ties (a symbol shorter than the sender's) go to the longer symbol, which sees more.
      if (level >= bestLevel * kLevelTie) {
        bestLevel = std::max(level, bestLevel);
        best = i;
      }
    }
  }
  firstHeld_.reset();
  if (bestRatio < DeepDecoder::kPresentRatio) {
    // What came first was noise, or a signal's last moments: a signal that starts within
    // the stretch is judged again from its own first character.
    for (auto& h : speeds_) {
      if (const auto first = h->ForgetHeldBefore(from);
          first && (!firstHeld_ || *first < *firstHeld_)) {
        firstHeld_ = first;
      }
    }
    return;
  }
  chosen_ = best;
  chosenAbsent_ = 0;
  chosenGave_ = false;
  out.OnDeepRatio(ratios[static_cast<std::size_t>(best)], 0, 0.0);
  speeds_[static_cast<std::size_t>(best)]->HandOnHeld(out, repair_.load(std::memory_order_acquire));
  for (auto& h : speeds_) h->ForgetHeld();
}

void DeepDecoderBank::Release(DeepCharacterOut& out) {
  if (chosenGave_) out.OnDeepEnd();
  chosen_.reset();
  chosenGave_ = false;
  chosenAbsent_ = 0;
}

}  // namespace dalmire
