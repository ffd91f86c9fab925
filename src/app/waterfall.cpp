/*
 * Turns each spectrum bin into a colour, then copies the span around the current centre offset
 * into the top row of the bitmap and shifts the history down, so rows 0 and 1 both hold the newest
 * line afterwards.
 */
#include "app/waterfall.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dalmire {

namespace {

constexpr Pixel kYellow = MakePixel(255, 255, 0);
constexpr Pixel kBlackPixel = MakePixel(0, 0, 0);

}  // namespace

// One channel gets twice the level, each capped at 255. In the blue scheme level 100 gives (100,
// 100, 200) and level 200 gives (200, 200, 255); otherwise green is the doubled channel.
Pixel BinColour(float smoothed, int brightness, bool blue) {
  const int level = WaterfallLevel(smoothed, brightness);
  const int single = std::min(level, 255);
  const int twice = std::min(2 * level, 255);
  return blue ? MakePixel(single, single, twice) : MakePixel(single, twice, single);
}

Waterfall::Waterfall()
    : bitmap_(static_cast<std::size_t>(kWaterfallColumns) * kWaterfallRows, kBlackPixel) {}

void Waterfall::AddLine(const DisplayInputs& in) {
  for (int k = 0; k < kWaterfallBins; ++k) {
    colours_[k] = in.symbolMarker && in.peakMarkers[k] == 255.0f
                      ? kYellow
                      : BinColour(in.smoothed[k], in.brightness, in.blue);
  }
  // Both ends are clamped to the 950 bins, and b1 never falls below b0, so the width can't be
  // negative.
  const int b0 = std::clamp(FirstBin(in.centreOffset), 0, kWaterfallBins);
  const int b1 = std::clamp(EndBin(in.centreOffset), b0, kWaterfallBins);
  const int width = std::min(b1 - b0, kWaterfallColumns);
  std::memcpy(bitmap_.data(), &colours_[b0], static_cast<std::size_t>(width) * sizeof(Pixel));
  // Row r takes the old row r - 1; row 0 keeps the line just drawn.
  std::memmove(bitmap_.data() + kWaterfallColumns, bitmap_.data(),
               static_cast<std::size_t>(kWaterfallColumns) * (kWaterfallRows - 1) * sizeof(Pixel));
}

}  // namespace dalmire
