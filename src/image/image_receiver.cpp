/*
 * Turns audio samples into brightness bytes and assembles them into picture lines. PushSample
 * passes each sample through FmDemodulator::Next and stores the byte in incoming_; at the end of a
 * line, while a picture is being received, it copies the line to completed_ and draws it into
 * picture_. Rerender rebuilds picture_ from completed_ with the slant and phase offsets, so a
 * correction needs no new reception. RestartLines only leaves a request, which PushSample carries
 * out. pictureLock_ guards the completed samples and the picture between threads.
 */
#include "image/image_receiver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dalmire {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kWrap = 6.283185307;
constexpr double kTwoPiCut = 6.28318;

// The float coefficients widened once, so the filter loop in Next need not convert them for each
// sample.
const std::array<double, FmDemodulator::kTaps>& WideCoefficients() {
  static const std::array<double, FmDemodulator::kTaps> wide = [] {
    std::array<double, FmDemodulator::kTaps> w{};
    const auto& h = FmDemodulator::Coefficients();
    for (int k = 0; k < FmDemodulator::kTaps; ++k) w[k] = h[k];
    return w;
  }();
  return wide;
}

// GeometryOf indexes this by the value of ReceiveLayout, so the order must match. The line length
// is 10 samples per pixel per channel: 160 * 10 * 3 = 4800 in colour, 640 * 10 = 6400 in grey.
constexpr ReceiveGeometry kGeometries[] = {
    {160, 120, 4800, true},   // kLoRes
    {320, 240, 9600, true},   // kHiRes
    {640, 480, 19200, true},  // kHD
    {640, 480, 6400, false},  // kFax
    {600, 400, 18000, true},  // kCalColour
    {600, 400, 6000, false},  // kCalGrey
};

// Rounds down where plain division rounds toward zero: -1 over 20 gives -1, not 0. Rerender needs
// this so that negative slants step as evenly as positive ones.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

// A low-pass filter: a sinc centred on k = 128, where the formula would divide zero by zero, under
// a window that falls to zero at k = 0 and k = 256. The sum is not scaled to 1, because Next
// divides by the signal power and the gain cancels.
const std::array<float, FmDemodulator::kTaps>& FmDemodulator::Coefficients() {
  static const std::array<float, kTaps> h = [] {
    std::array<float, kTaps> c{};
    for (int k = 0; k < kTaps; ++k) {
      const double x = (k - 128) / 12.0;
      const double sinc = k == 128 ? 1.0 : std::sin(kPi * x) / (kPi * x);
      const double window =
          0.42 - 0.5 * std::cos(2 * kPi * k / 256) + 0.08 * std::cos(4 * kPi * k / 256);
      c[k] = static_cast<float>(sinc * window);
    }
    return c;
  }();
  return h;
}

std::uint8_t FmDemodulator::Next(float x, float centreOffset) {
  // Advances the oscillator by one sample at 12000 samples per second. A single subtraction is
  // enough to wrap the phase as long as one step stays below a full turn.
  phase_ += (static_cast<double>(centreOffset) + kOscillatorAboveCentre) * kTwoPiCut / 12000;
  if (phase_ >= kWrap) phase_ -= kWrap;

  const double s = x * std::sin(phase_);
  const double c = x * std::cos(phase_);
  // Each product is stored twice, kTaps apart, so the latest kTaps values lie in one unbroken run
  // from head_ + 1, oldest first, and the filter loop needs no wrap.
  sine_[head_] = s;
  sine_[head_ + kTaps] = s;
  cosine_[head_] = c;
  cosine_[head_ + kTaps] = c;
  const double* sw = &sine_[head_ + 1];
  const double* cw = &cosine_[head_ + 1];
  head_ = head_ + 1 == kTaps ? 0 : head_ + 1;

  const auto& h = WideCoefficients();
  double sSum = 0.0, cSum = 0.0;
  for (int k = 0; k < kTaps; ++k) {
    sSum += h[k] * sw[k];
    cSum += h[k] * cw[k];
  }
  const float S = static_cast<float>(sSum);
  const float C = static_cast<float>(cSum);

  float power = S * S + C * C;
  // Keeps silence from dividing by zero; S and C of 0 then give d = 0 and the middle level 128.
  if (power < 1e-10) power = static_cast<float>(1e-10);
  // For a steady amplitude this is the sine of the phase change since the previous sample.
  // Dividing by the power makes it independent of loudness.
  const float d = (C * previousS_ - S * previousC_) / power;
  previousS_ = S;
  previousC_ = C;

  // No phase change gives 128, and d = 0.1 gives about 251.6, stored as 251. The limits are tested
  // before the cast because converting a float outside the byte's range is undefined.
  const float e = static_cast<float>(d * 2.1 * 2.3 * 256 + 128);
  if (!(e <= 255.0f)) return 255;  // NaN too
  if (e < 0.0f) return 0;
  return static_cast<std::uint8_t>(e);
}

ReceiveGeometry GeometryOf(ReceiveLayout layout) {
  return kGeometries[static_cast<std::size_t>(layout)];
}

std::optional<ReceiveLayout> LayoutFor(ImageMode mode, bool calibration) {
  if (calibration) {
    // The mode only separates grey from colour here; every value but kFax gives the colour layout.
    return mode == ImageMode::kFax ? ReceiveLayout::kCalGrey : ReceiveLayout::kCalColour;
  }
  switch (mode) {
    case ImageMode::kLoRes:
      return ReceiveLayout::kLoRes;
    case ImageMode::kHiRes:
      return ReceiveLayout::kHiRes;
    case ImageMode::kHD:
      return ReceiveLayout::kHD;
    case ImageMode::kFax:
      return ReceiveLayout::kFax;
    case ImageMode::kNone:
      break;
  }
  return std::nullopt;
}

ImageReceiver::ImageReceiver(const ModemSettings& settings, ModemFlags& flags)
    : settings_(settings),
      flags_(flags),
      incoming_(new std::uint8_t[kPlaneSize]()),
      completed_(new std::uint8_t[kPlaneSize]()),
      picture_(new std::uint32_t[kPictureWidth * kPictureRows]()) {
  WideCoefficients();  // built here, not on the audio thread
}

int ImageReceiver::Line() const {
  return restartPending_.load(std::memory_order_relaxed) ? 0
                                                         : line_.load(std::memory_order_relaxed);
}

void ImageReceiver::RestartLines() { restartPending_.store(true, std::memory_order_release); }

void ImageReceiver::PushSample(float x) {
  const ReceiveGeometry g = Geometry();
  const std::uint8_t byte =
      demodulator_.Next(x, settings_.centreOffset.load(std::memory_order_relaxed));

  // A restart asked for by the GUI thread applies here, so that it cannot be lost
  // between this thread's read and write of the line.
  int line = line_.load(std::memory_order_relaxed);
  // The plain load spares the exchange on nearly every sample. The exchange takes and clears the
  // request in one step, so a request made after it stays pending for the next call.
  if (restartPending_.load(std::memory_order_relaxed) &&
      restartPending_.exchange(false, std::memory_order_acquire)) {
    line = 0;
    // The filter's output lags its input, so the next kDelay bytes, this one included, still
    // describe sound from before the restart and are dropped.
    settling_ = FmDemodulator::kDelay;
  }
  if (settling_ > 0) {
    --settling_;
    line_.store(line, std::memory_order_relaxed);
    return;
  }
  int pos = pos_.load(std::memory_order_relaxed);

  const int L = g.lineLength;
  if (pos > L - 1) {
    pos = 0;
    if (line > g.height - 1) {
      line = 0;
      flags_.imageReceiving.store(false, std::memory_order_relaxed);
    }
    ++line;
  }
  const std::size_t lineStart = static_cast<std::size_t>(line) * static_cast<std::size_t>(L);
  incoming_[lineStart + static_cast<std::size_t>(pos)] = byte;
  // incoming_ fills at all times, but only a finished line during reception replaces what
  // completed_ holds.
  if (pos == L - 1 && flags_.imageReceiving.load(std::memory_order_relaxed)) {
    // One lock spans the copy and the drawing, so Rerender and CopyPicture cannot meet a
    // half-updated line.
    std::lock_guard lock(pictureLock_);
    std::memcpy(&completed_[lineStart], &incoming_[lineStart], static_cast<std::size_t>(L));
    DrawRow(g, line);
  }
  ++pos;

  line_.store(line, std::memory_order_relaxed);
  pos_.store(pos, std::memory_order_relaxed);
}

void ImageReceiver::DrawRow(const ReceiveGeometry& g, int row) {
  // Each pixel takes the last of its 10 samples.
  const std::uint8_t* line =
      &completed_[static_cast<std::size_t>(row) * static_cast<std::size_t>(g.lineLength)];
  std::uint32_t* out = &picture_[static_cast<std::size_t>(row) * static_cast<std::size_t>(g.width)];
  // A colour line holds three runs of this length, for blue, green and red in turn. At width 160,
  // pixel 0 takes samples 9, 1609 and 3209.
  const int segment = kSamplesPerPixel * g.width;
  for (int x = 0; x < g.width; ++x) {
    const int i = kSamplesPerPixel * x + kSamplesPerPixel - 1;
    if (g.colour) {
      out[x] = std::uint32_t{line[i]} | std::uint32_t{line[segment + i]} << 8 |
               std::uint32_t{line[2 * segment + i]} << 16;
    } else {
      // The multiplication repeats the grey byte in all three channels: 0x80 becomes 0x808080.
      out[x] = std::uint32_t{line[i]} * 0x010101u;
    }
  }
}

void ImageReceiver::ClearPicture() {
  std::lock_guard lock(pictureLock_);
  // completed_ is left alone, so a later Rerender draws the stored lines again.
  std::fill_n(picture_.get(), kPictureWidth * kPictureRows, 0u);
}

void ImageReceiver::Rerender() {
  const ReceiveGeometry g = Geometry();
  const std::int64_t L = g.lineLength;
  const std::int64_t w = g.width;
  const std::int64_t segment = kSamplesPerPixel * w;
  const std::int64_t stored = (g.height + 1) * L;
  const int channels = g.colour ? 3 : 1;
  // The phase offset counts whole pixels, so one step moves the picture by 10 samples.
  const std::int64_t phaseSamples = std::int64_t{kSamplesPerPixel} * phaseOffset_;

  std::lock_guard lock(pictureLock_);
  const std::uint8_t* plane = completed_.get();
  for (int r = 0; r < g.height; ++r) {
    // With slant 0, k is 4 and 2 * k + 1 is 9, the same sample DrawRow takes. With slant 1 it
    // becomes 11 from row 1 on and gains 2 more every 20 rows.
    const std::int64_t k = FloorDiv(99 + std::int64_t{slantOffset_} * r, 20);
    const std::int64_t base = r * L + 2 * k + 1 + phaseSamples;
    std::uint32_t* out = &picture_[static_cast<std::size_t>(r * w)];
    const std::int64_t lowest = base;
    const std::int64_t highest = base + (channels - 1) * segment + kSamplesPerPixel * (w - 1);
    // Tests the row's lowest and highest index once, so a row wholly inside the stored samples
    // skips the check per pixel. Elsewhere an index outside them reads as black.
    const bool inside = lowest >= 0 && highest < stored;
    const auto at = [&](std::int64_t index) -> std::uint32_t {
      if (inside || (index >= 0 && index < stored)) return plane[index];
      return 0;
    };
    for (std::int64_t x = 0; x < w; ++x) {
      const std::int64_t i = base + kSamplesPerPixel * x;
      if (g.colour) {
        out[x] = at(i) | at(i + segment) << 8 | at(i + 2 * segment) << 16;
      } else {
        out[x] = at(i) * 0x010101u;
      }
    }
  }
}

PictureSize ImageReceiver::CopyPicture(std::vector<std::uint32_t>& out) const {
  const ReceiveGeometry g = Geometry();
  const std::size_t count = static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height);
  // Resized before locking, so an allocation does not hold up the thread that draws lines.
  out.resize(count);
  std::lock_guard lock(pictureLock_);
  // Rows are packed at the layout's own width, as DrawRow and Rerender write them, so one run of
  // count pixels is the whole picture.
  std::copy_n(picture_.get(), count, out.begin());
  return {g.width, g.height};
}

}  // namespace dalmire
