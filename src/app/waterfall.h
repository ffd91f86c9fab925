// The waterfall's own pixels: one colour per spectrum bin from the receiver's smoothed
// spectrum, written as the newest line of a small history bitmap that scrolls down one row
// per call. Plain arithmetic on a pixel buffer, so the colours can be checked exactly.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "modem/waterfall_span.h"

namespace dalmire {

inline constexpr int kWaterfallBins = 950;
inline constexpr int kWaterfallColumns = 345;  // bins b0 .. b0 + 344 of each line
inline constexpr int kWaterfallRows = 85;
inline constexpr int kWaterfallShown = 300;  // columns copied to the window

// What the display reads from the receiver and the options, each call.
struct DisplayInputs {
  const float* smoothed = nullptr;     // SmoothedSpectrum, at least kWaterfallBins values
  const float* peakMarkers = nullptr;  // 255.0 marks the tone peak
  int signalLevel = 460;
  int squelchLevel = 425;
  float symbolRunAverage = 0.0f;
  float centreOffset = 350.0f;
  int brightness = 30;
  bool blue = true;
  bool symbolMarker = true;
};

// 0xFFRRGGBB, the layout of a 32-bit RGB image.
using Pixel = std::uint32_t;
constexpr Pixel MakePixel(int r, int g, int b) {
  return 0xFF000000u | (static_cast<Pixel>(r) << 16) | (static_cast<Pixel>(g) << 8) |
         static_cast<Pixel>(b);
}

// The colour of one bin for the given brightness and scheme (marker not applied).
Pixel BinColour(float smoothed, int brightness, bool blue);

class Waterfall {
 public:
  Waterfall();

  // Draws the newest line into row 0 and scrolls the history down by one row.
  void AddLine(const DisplayInputs& in);

  const Pixel* Row(int r) const {
    return &bitmap_[static_cast<std::size_t>(r) * kWaterfallColumns];
  }
  const Pixel* Data() const { return bitmap_.data(); }
  static constexpr int StrideBytes() { return kWaterfallColumns * static_cast<int>(sizeof(Pixel)); }

 private:
  std::array<Pixel, kWaterfallBins> colours_{};
  std::vector<Pixel> bitmap_;
};

}  // namespace dalmire
