#include "modem/deep_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "modem/fft.h"
#include "modem/modem_settings.h"
#include "modem/symbol_decoder.h"
#include "modem/varicode.h"

namespace dalmire {

namespace {

constexpr int kRate = 12000;
constexpr int kTones = 33;
// Tone positions searched beyond each end of the grid: the first tones of a transmission
// do not show where its 33 positions lie, so at first the search is wide.
constexpr int kSpareAtFirst = 16;
constexpr int kSpare = 8;
constexpr int kSettledChain = 12;       // tones after which the grid is known
constexpr double kKeepHz = 470;         // either side of the mixing frequency: 845 to 1785 Hz
constexpr int kPresenceSpan = 2;        // symbols each side
constexpr double kFirstToneRatio = 10;  // over the median bin energy
int Wrap(int x, int n) { return ((x % n) + n) % n; }

// Tone positions from one bin to another, to the nearest.
int StepsBetween(int fromBin, int toBin, int binsPerTone) {
  return static_cast<int>(std::floor(static_cast<double>(toBin - fromBin) / binsPerTone + 0.5));
}

}  // namespace

DeepDownmixer::DeepDownmixer() {
  // Low-pass for the decimation to 1500/s, Hamming window: flat across the kept band
  // (470 Hz each side), and what would fold into it (beyond 1030 Hz) stopped.
  const double cutoff = 750.0 / kRate;
  double sum = 0;
  std::array<double, kTaps> h{};
  for (int i = 0; i < kTaps; ++i) {
    const double m = i - (kTaps - 1) / 2.0;
    const double sinc = m == 0 ? 2 * cutoff : std::sin(2 * kPi * cutoff * m) / (kPi * m);
    const double w = 0.54 - 0.46 * std::cos(2 * kPi * i / (kTaps - 1));
    h[static_cast<std::size_t>(i)] = sinc * w;
    sum += sinc * w;
  }
  for (int i = 0; i < kTaps; ++i)
    taps_[static_cast<std::size_t>(i)] = static_cast<float>(h[static_cast<std::size_t>(i)] / sum);
  oscStep_ = std::polar(1.0, -2 * kPi * kMixHz / kRate);
}

bool DeepDownmixer::Mix(double x) {
  const std::complex<float> z(static_cast<float>(x * osc_.real()),
                              static_cast<float>(x * osc_.imag()));
  mixed_[static_cast<std::size_t>(mixedPos_)] = z;
  mixed_[static_cast<std::size_t>(mixedPos_ + kTaps)] = z;
  mixedPos_ = (mixedPos_ + 1) % kTaps;
  osc_ *= oscStep_;
  if (++oscCount_ == 4096) {  // keep the oscillator on the unit circle
    osc_ /= std::abs(osc_);
    oscCount_ = 0;
  }
  if (++phase_ < kDecimation) return false;
  phase_ = 0;
  return true;
}

std::complex<float> DeepDownmixer::Filtered() const {
  // Oldest first from mixedPos_.
  const std::complex<float>* window = &mixed_[static_cast<std::size_t>(mixedPos_)];
  float re = 0;
  float im = 0;
  for (int k = 0; k < kTaps; ++k) {
    re += taps_[static_cast<std::size_t>(k)] * window[k].real();
    im += taps_[static_cast<std::size_t>(k)] * window[k].imag();
  }
  return {re, im};
}

DeepDecoder::DeepDecoder(float speedFactor, float slowestFactor) {
  // Room for the slowest speed, so speed changes never allocate.
  slowestFactor = std::max(slowestFactor, speedFactor);
  const int maxSymbol = static_cast<int>(std::lround(2048 * slowestFactor)) / kDecimation;
  const int maxFft = maxSymbol <= 256 ? 1024 : 2048;
  const int maxHalf = static_cast<int>(kKeepHz / (kRate / kDecimation / double(maxFft)));
  history_.assign(static_cast<std::size_t>(maxSymbol), {});
  ring_.assign(static_cast<std::size_t>((kHistory + kLookahead + 1) * kHopsPerSymbol) *
                   static_cast<std::size_t>(2 * maxHalf + 1),
               0.0f);
  sum_.assign(static_cast<std::size_t>(2 * maxHalf + 1), 0.0);
  scratch_.assign(static_cast<std::size_t>(2 * maxHalf + 1), 0.0f);
  otherPhase_.assign(static_cast<std::size_t>(2 * maxHalf + 1), 0.0f);
  gain_.assign(static_cast<std::size_t>(2 * maxHalf + 1), 1.0f);
  fftRe_.assign(maxFft, 0.0f);
  fftIm_.assign(maxFft, 0.0f);
  Configure(speedFactor);
}

void DeepDecoder::SetSpeed(float speedFactor) {
  if (speedFactor != speed_) Configure(speedFactor);
}

void DeepDecoder::Configure(float speedFactor) {
  speed_ = speedFactor;
  symbolLength_ = static_cast<int>(std::lround(2048 * speedFactor)) / kDecimation;
  hopLength_ = symbolLength_ / kHopsPerSymbol;
  // Bins fine enough that a tone between two of them loses little: 1.46 Hz at 6 baud,
  // 0.73 Hz at the slower speeds.
  fftSize_ = symbolLength_ <= 256 ? 1024 : 2048;
  const double binHz = static_cast<double>(kRate) / kDecimation / fftSize_;
  binsPerTone_ = static_cast<int>(std::lround(3 * kBinHz / binHz));
  halfBand_ = static_cast<int>(kKeepHz / binHz);
  width_ = 2 * halfBand_ + 1;
  ringHops_ = (kHistory + kLookahead + 1) * kHopsPerSymbol;
  std::fill(history_.begin(), history_.end(), std::complex<float>{});
  std::fill(ring_.begin(), ring_.end(), 0.0f);
  std::fill(sum_.begin(), sum_.end(), 0.0);
  historyPos_ = 0;
  decimated_ = 0;
  sinceHop_ = 0;
  hops_ = 0;
  nextDecision_ = 0;
  previousSlot_.reset();
  absent_ = 0;
  handedOn_ = false;
  chain_ = 0;
  previousSymbol_ = 32;
  keptCount_ = 0;
}

void DeepDecoder::Feed(const float* samples, int count, int stride, DeepCharacterOut& out) {
  downmixer_.Feed(samples, count, stride, [&](std::complex<float> z) { PushDecimated(z, out); });
}

void DeepDecoder::PushDecimated(std::complex<float> z, DeepCharacterOut& out) {
  history_[static_cast<std::size_t>(historyPos_)] = z;
  historyPos_ = (historyPos_ + 1) % symbolLength_;
  ++decimated_;
  if (++sinceHop_ < hopLength_) return;
  sinceHop_ = 0;
  Hop(out);
}

void DeepDecoder::Hop(DeepCharacterOut& out) {
  // The last symbol's length, oldest first, zero-padded.
  const int older = symbolLength_ - historyPos_;
  for (int i = 0; i < older; ++i) {
    const auto& z = history_[static_cast<std::size_t>(historyPos_ + i)];
    fftRe_[static_cast<std::size_t>(i)] = z.real();
    fftIm_[static_cast<std::size_t>(i)] = z.imag();
  }
  for (int i = 0; i < historyPos_; ++i) {
    const auto& z = history_[static_cast<std::size_t>(i)];
    fftRe_[static_cast<std::size_t>(older + i)] = z.real();
    fftIm_[static_cast<std::size_t>(older + i)] = z.imag();
  }
  std::fill(fftRe_.begin() + symbolLength_, fftRe_.begin() + fftSize_, 0.0f);
  std::fill(fftIm_.begin() + symbolLength_, fftIm_.begin() + fftSize_, 0.0f);
  FftComplex(fftSize_, fftRe_.data(), fftIm_.data());

  // Bins below the mixing frequency sit at the top of the FFT's output.
  float* row = Row(hops_);
  double* sum = sum_.data();
  auto keep = [&](int b, int k) {
    const float e = fftRe_[static_cast<std::size_t>(k)] * fftRe_[static_cast<std::size_t>(k)] +
                    fftIm_[static_cast<std::size_t>(k)] * fftIm_[static_cast<std::size_t>(k)];
    sum[b] += e - row[b];  // the row leaving the window
    row[b] = e;
  };
  for (int b = 0; b < halfBand_; ++b) keep(b, fftSize_ - halfBand_ + b);
  for (int b = halfBand_; b < width_; ++b) keep(b, b - halfBand_);
  ++hops_;
  // Rounding in the running sum is cleared at each full turn of the ring.
  if (hops_ % ringHops_ == 0) {
    std::fill(sum_.begin(), sum_.end(), 0.0);
    for (int h = 0; h < ringHops_; ++h) {
      const float* r = Row(h);
      for (int b = 0; b < width_; ++b) sum_[static_cast<std::size_t>(b)] += r[b];
    }
  }
  const long centre = hops_ - 1 - static_cast<long>(kLookahead) * kHopsPerSymbol;
  if (centre >= nextDecision_) Decide(centre, out);
}

// One symbol: median bin, steady carriers, tone grid, symbol clock, presence, then the
// tone and the character it completes.
void DeepDecoder::Decide(long centre, DeepCharacterOut& out) {
  const double median = MedianEnergy();
  WeighBins(centre, median);
  FindGrid(centre);
  const long at = SymbolClock(centre);
  const double ratio = Presence(at, median);
  out.OnDeepRatio(ratio, (hops_ - 1 - at) * hopLength_ * kDecimation, toneLevel_);
  nextDecision_ = at + kHopsPerSymbol;
  if (ratio < kPresentRatio) {
    Absent(out);
    return;
  }
  absent_ = 0;
  float energy = 0;
  const std::optional<int> bin = PickTone(at, median, &energy);
  if (!bin) {
    EndChain();
    return;
  }
  KeepTone(*bin, base_ + first_ * binsPerTone_, last_ - first_ + 1,
           static_cast<float>(energy / median));
  HandOn(*bin, at, out);
}

// The median bin energy of one hop across the window.
double DeepDecoder::MedianEnergy() {
  for (int b = 0; b < width_; ++b)
    scratch_[static_cast<std::size_t>(b)] = static_cast<float>(sum_[static_cast<std::size_t>(b)]);
  auto mid = scratch_.begin() + width_ / 2;
  std::nth_element(scratch_.begin(), mid, scratch_.begin() + width_);
  // Right after a start the window is not yet full of spectra.
  return *mid / static_cast<double>(std::min<long>(hops_, ringHops_));
}

// A carrier fills its bins in every symbol at the same level, noise comes and goes, and
// IFK never sends one tone twice running, so its tones and their leakage rise and fall as
// they hop. For a steady power P under noise, mean² − variance of a bin's energy across
// symbols is P² (noise alone gives 0, hopping tones less): a bin whose steady power so
// found stands above the band's median holds a carrier or a carrier's leakage, and is
// scaled down to the band's median. The window's symbols since the start only, right
// after it.
void DeepDecoder::WeighBins(long centre, double median) {
  const int oldest = static_cast<int>(std::max<long>(-kHistory, -(centre / kHopsPerSymbol)));
  const int rows = kLookahead + 1 - oldest;
  for (int b = 0; b < width_; ++b) {
    double sum = 0;
    double squares = 0;
    for (int k = oldest; k <= kLookahead; ++k) {
      const double e = Row(centre + static_cast<long>(k) * kHopsPerSymbol)[b];
      sum += e;
      squares += e * e;
    }
    const double mean = sum / rows;
    const double steady2 = mean * mean - (squares / rows - mean * mean);
    const bool steady = median > 0 && steady2 > 0 && std::sqrt(steady2) > kSteadyOverBand * median;
    gain_[static_cast<std::size_t>(b)] = steady ? static_cast<float>(median / mean) : 1.0f;
  }
}

// The 33 positions holding the most energy over the window that stands in one symbol
// alone, as IFK's tones do (none is sent twice running): a steady or keyed carrier's
// energy spreads over the symbols next to it and does not pull the grid its way. The
// window's rows are taken a symbol apart at two phases half a symbol apart, so that one of
// them holds each tone mostly in a single row, whatever the signal's clock.
void DeepDecoder::FindGrid(long centre) {
  const int oldest = static_cast<int>(std::max<long>(-kHistory, -(centre / kHopsPerSymbol)));
  float* alone = scratch_.data();
  float* other = otherPhase_.data();
  std::fill(alone, alone + width_, 0.0f);
  std::fill(other, other + width_, 0.0f);
  auto accumulate = [&](long phase, float* into) {
    for (int k = oldest + 1; k < kLookahead; ++k) {
      const long at = centre + phase + static_cast<long>(k) * kHopsPerSymbol;
      const float* before = Row(at - kHopsPerSymbol);
      const float* row = Row(at);
      const float* after = Row(at + kHopsPerSymbol);
      for (int b = 0; b < width_; ++b)
        into[b] += std::max(0.0f, row[b] - std::max(before[b], after[b]));
    }
  };
  accumulate(0, alone);
  accumulate(-kHopsPerSymbol / 2, other);
  for (int b = 0; b < width_; ++b) alone[b] = std::max(alone[b], other[b]);
  const int span = (kTones - 1) * binsPerTone_;
  double best = -1;
  base_ = 0;
  for (int b0 = 0; b0 + span < width_; ++b0) {
    double s = 0;
    for (int t = 0; t < kTones; ++t) {
      const auto i = static_cast<std::size_t>(b0 + t * binsPerTone_);
      s += static_cast<double>(alone[i]) * gain_[i];
    }
    if (s > best) {
      best = s;
      base_ = b0;
    }
  }
  const int spare = chain_ < kSettledChain ? kSpareAtFirst : kSpare;
  first_ = std::max(-spare, -(base_ / binsPerTone_));
  last_ = std::min(kTones - 1 + spare, (width_ - 1 - base_) / binsPerTone_);
}

float DeepDecoder::Strongest(const float* row, int* slot, std::optional<int> except) const {
  float m = -1;
  for (int t = first_; t <= last_; ++t) {
    if (t == except) continue;
    const float e = Energy(row, base_ + t * binsPerTone_);
    if (e > m) {
      m = e;
      if (slot != nullptr) *slot = t;
    }
  }
  return m;
}

// The hop phase whose spectra hold the most concentrated tone, as the hop nearest
// `centre` with that phase.
long DeepDecoder::SymbolClock(long centre) {
  const long oldest = hops_ - ringHops_;
  double phaseScore[kHopsPerSymbol] = {};
  for (long h = oldest; h < hops_; ++h) {
    phaseScore[Wrap(static_cast<int>(h % kHopsPerSymbol), kHopsPerSymbol)] +=
        Strongest(Row(h), nullptr);
  }
  int phase = 0;
  for (int p = 1; p < kHopsPerSymbol; ++p) {
    if (phaseScore[p] > phaseScore[phase]) phase = p;
  }
  int shift =
      Wrap(phase - Wrap(static_cast<int>(centre % kHopsPerSymbol), kHopsPerSymbol), kHopsPerSymbol);
  if (shift >= kHopsPerSymbol / 2) shift -= kHopsPerSymbol;
  return centre + shift;
}

// A signal is present when the tone at the clock stands well above the median bin, in
// the few symbols around this one only, each side on its own, so that the window's strong
// symbols do not open the gate on the noise just before a transmission or just after it.
// IFK never sends one tone twice running, so each symbol's strongest position is taken
// without the one that was strongest a symbol before: a tone that stays (a carrier, before
// its bin is weighed down) is not a signal.
double DeepDecoder::Presence(long at, double median) {
  auto moving = [this](long hop) {
    int stayed = 0;
    Strongest(Row(hop - kHopsPerSymbol), &stayed);
    return Strongest(Row(hop), nullptr, stayed);
  };
  double before = 0;
  double after = 0;
  for (int k = 0; k <= kPresenceSpan; ++k) {
    before += moving(at - static_cast<long>(k) * kHopsPerSymbol);
    after += moving(at + static_cast<long>(k) * kHopsPerSymbol);
  }
  const double local = std::min(before, after) / (kPresenceSpan + 1);
  const double length = symbolLength_;
  toneLevel_ = std::max(0.0, local - median) / (length * length);
  return median > 0 ? local / median : 0;
}

// The strongest position at the clock but the previous tone's (consecutive tones always
// differ). The first tone of a chain must stand out on its own: a noise peak there would
// turn into a stray character with the true first tone. Any tone must at least reach the
// median bin (a window running into silence does not).
std::optional<int> DeepDecoder::PickTone(long at, double median, float* energy) {
  const std::optional<int> previous = previousSlot_;
  int slot = 0;
  float best = -1;
  const float* r = Row(at);
  for (int t = first_; t <= last_; ++t) {
    const int b = base_ + t * binsPerTone_;
    if (previous && std::abs(b - *previous) * 2 < binsPerTone_) continue;
    const float e = Energy(r, b);
    if (e > best) {
      best = e;
      slot = t;
    }
  }
  const double floor = (previous ? 1.0 : kFirstToneRatio) * median;
  if (best <= 0 || best < floor) return std::nullopt;
  *energy = best;
  return base_ + slot * binsPerTone_;
}

// The step from the previous tone is a symbol; two symbols may make a character, handed
// on with the moment its tone ended.
void DeepDecoder::HandOn(int bin, long at, DeepCharacterOut& out) {
  std::uint8_t c = 0;
  if (previousSlot_) {
    const int d = Wrap(StepsBetween(*previousSlot_, bin, binsPerTone_), kTones);
    if (d > 0) {
      const int s = d - 1;
      if (previousSymbol_ <= kLastLeadSymbol)
        c = FilterCharacter(VaricodeDecodeValue(previousSymbol_, s));
      previousSymbol_ = s;
    }
  }
  previousSlot_ = bin;
  ++chain_;
  if (c != 0) {
    const long samplesAgo = (hops_ - 1 - at) * hopLength_ * kDecimation;
    out.OnDeepCharacter(c, samplesAgo);
    handedOn_ = true;
    TryRepair();
  }
}

// No presence: the chain ends, and a signal that gave characters and stays away for
// kEndSymbols symbols has gone.
void DeepDecoder::Absent(DeepCharacterOut& out) {
  EndChain();
  if (++absent_ >= kEndSymbols && handedOn_) {
    handedOn_ = false;
    out.OnDeepEnd();
  }
}

void DeepDecoder::EndChain() {
  previousSlot_.reset();
  chain_ = 0;
  previousSymbol_ = 32;
  keptCount_ = 0;
}

void DeepDecoder::KeepTone(int bin, int firstBin, int candidates, float strength) {
  const int at = (keptStart_ + keptCount_) % kRepairTones;
  kept_[static_cast<std::size_t>(at)] = {bin, firstBin, candidates, strength};
  if (keptCount_ < kRepairTones) {
    ++keptCount_;
  } else {
    keptStart_ = (keptStart_ + 1) % kRepairTones;
  }
}

int DeepDecoder::KeptText(int changed, int bin, char* text, int size) const {
  int n = 0;
  int previousBin = 0;
  int previousSymbol = 32;
  for (int i = 0; i < keptCount_; ++i) {
    const int b = i == changed ? bin : Kept(i).bin;
    if (i > 0) {
      const int d = Wrap(StepsBetween(previousBin, b, binsPerTone_), kTones);
      if (d > 0) {
        const int s = d - 1;
        std::uint8_t c = 0;
        if (previousSymbol <= kLastLeadSymbol)
          c = FilterCharacter(VaricodeDecodeValue(previousSymbol, s));
        previousSymbol = s;
        if (c != 0 && n < size) text[n++] = static_cast<char>(c);
      }
    }
    previousBin = b;
  }
  return n;
}

void DeepDecoder::TryRepair() {
  HeaderRepairSink* sink = repair_.load(std::memory_order_acquire);
  if (sink == nullptr || keptCount_ < 3 || !sink->HeaderWanted()) return;
  constexpr int kWindow = static_cast<int>(kHeaderTextWindow);
  // Short texts are padded as the directed receiver's window starts: with a character no
  // call holds.
  auto tail = [](const char* text, int n, char* window) {
    for (int i = 0; i < kWindow; ++i) {
      const int k = n - kWindow + i;
      window[i] = k >= 0 ? text[k] : '(';
    }
    return std::string_view(window, kWindow);
  };
  std::array<char, kRepairTones> text{};
  std::array<char, kHeaderTextWindow> window{};
  const int n = KeptText(-1, 0, text.data(), kRepairTones);
  if (sink->HeaderCall(tail(text.data(), n, window.data())) > 0) return;

  // A tone lost in a fade is among the weakest kept; each other position is tried there,
  // and a header whose check digits hold is handed on only when no other one does.
  std::array<int, kRepairTones> order{};
  std::iota(order.begin(), order.begin() + keptCount_, 0);
  const int tries = std::min(kRepairTries, keptCount_);
  std::partial_sort(order.begin(), order.begin() + tries, order.begin() + keptCount_,
                    [this](int a, int b) { return Kept(a).strength < Kept(b).strength; });
  std::array<char, kHeaderTextWindow + 1> found{};  // "\n", the call, ":" and the digits
  int foundLength = 0;
  for (int t = 0; t < tries; ++t) {
    const int w = order[static_cast<std::size_t>(t)];
    const KeptTone& tone = Kept(w);
    for (int k = 0; k < tone.candidates; ++k) {
      const int bin = tone.firstBin + k * binsPerTone_;
      if (std::abs(bin - tone.bin) * 2 < binsPerTone_) continue;
      const int m = KeptText(w, bin, text.data(), kRepairTones);
      const std::string_view last = tail(text.data(), m, window.data());
      const std::size_t call = sink->HeaderCall(last);
      if (call == 0) continue;
      const std::string_view header = last.substr(kHeaderTextWindow - call - 3);
      if (foundLength > 0 &&
          std::string_view(found.data() + 1, static_cast<std::size_t>(foundLength - 1)) != header) {
        return;  // two different headers: neither is trusted
      }
      found[0] = '\n';
      std::copy(header.begin(), header.end(), found.begin() + 1);
      foundLength = static_cast<int>(header.size()) + 1;
    }
  }
  if (foundLength > 0)
    sink->RepairedHeader(std::string_view(found.data(), static_cast<std::size_t>(foundLength)));
}

}  // namespace dalmire
