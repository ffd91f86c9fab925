#include "image/image_transmitter.h"

#include <cmath>

namespace dalmire {
namespace {

constexpr int kColourLine = 19200;
constexpr int kGreyLine = 6400;
constexpr int kSegment = 6400;  // one colour of a colour line
constexpr double kTwoPiCut = 6.28318;

std::uint32_t Red(std::uint32_t p) { return (p >> 16) & 0xFF; }
std::uint32_t Green(std::uint32_t p) { return (p >> 8) & 0xFF; }
std::uint32_t Blue(std::uint32_t p) { return p & 0xFF; }

}  // namespace

void ImageTransmitter::StartPicture() {
  n_.store(kFirstLineCounter, std::memory_order_relaxed);
  startPending_.store(true, std::memory_order_release);
  flags_.imageSending.store(true, std::memory_order_release);
}

int ImageTransmitter::FaxGrey(std::uint32_t pixel) {
  // 0.1 + 0.2 and twice that as doubles: 200 grey gives 200.00000000000003, not 199.99.
  const double v =
      0.30000000000000004 * Red(pixel) + 0.6000000000000001 * Green(pixel) + 0.1 * Blue(pixel);
  return static_cast<int>(std::floor(v));
}

float ImageTransmitter::ToneOf(int v, float centreOffset) {
  return static_cast<float>(static_cast<double>(centreOffset) + 950.0 + 1.5 * v);
}

float ImageTransmitter::NextSample() {
  flags_.imageOnAir.store(true, std::memory_order_relaxed);
  const bool started = startPending_.load(std::memory_order_relaxed) &&
                       startPending_.exchange(false, std::memory_order_acquire);
  int n = started ? kFirstLineCounter : n_.load(std::memory_order_relaxed);
  if (host_.StationReceiving()) {
    flags_.imageSending.store(false, std::memory_order_relaxed);
    p_ = 0;
    n = kFirstLineCounter;
  }
  // Below zero only when the mode changed in the middle of a picture.
  if (n <= 0) n = kFirstLineCounter;

  // With no mode the step keeps its last value; the station never starts a picture then.
  int s = step_.load(std::memory_order_relaxed);
  const ImageModeInfo* info = FindImageMode(mode_.load(std::memory_order_relaxed));
  if (info != nullptr) s = info->step;
  const bool grey = info != nullptr && !info->colour;
  const int lineLength = grey ? kGreyLine : kColourLine;

  bool done = false;
  if (p_ > lineLength - 1) {
    p_ = 0;
    n -= s;
    done = n < s;
  }
  p_ += s;

  // Rows 1 to 481 of the canvas; 480 and 481 are black. A mode changed in the middle of
  // a line or picture can point past the canvas: that reads black.
  const int y = 481 - n;
  int v = 0;
  if (const SendCanvas* canvas = canvas_.load(std::memory_order_acquire)) {
    const auto pixel = [&](int column, int row) -> std::uint32_t {
      if (column >= kCanvasWidth || row >= kCanvasHeight) return 0;
      return canvas->At(column, row);
    };
    if (grey) {
      const int column = p_ / kSamplesPerPixel;
      // The line's last sample runs one past the row: column 0 of the row above.
      v = FaxGrey(column < kCanvasWidth ? pixel(column, y) : pixel(0, y - 1));
    } else if (p_ < kSegment) {
      v = static_cast<int>(Blue(pixel(p_ / kSamplesPerPixel, y)));
    } else if (p_ < 2 * kSegment) {
      v = static_cast<int>(Green(pixel((p_ - kSegment - 1) / kSamplesPerPixel, y)));
    } else {
      v = static_cast<int>(Red(pixel((p_ - 2 * kSegment - 1) / kSamplesPerPixel, y)));
    }
  }

  const float f = ToneOf(v, settings_.centreOffset.load(std::memory_order_relaxed));
  increment_ = static_cast<float>(f * kTwoPiCut / 12000);
  const float out = std::sin(phase_);
  phase_ += increment_;
  if (phase_ >= kTwoPiCut) phase_ = static_cast<float>(phase_ - kTwoPiCut);

  n_.store(n, std::memory_order_relaxed);
  step_.store(s, std::memory_order_relaxed);
  if (done) host_.PictureDone();
  if (p_ == lineLength) host_.LineSent(480 - n, n < s + 2);
  return out;
}

}  // namespace dalmire
