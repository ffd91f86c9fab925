#include "app/waterfall.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dalmire {

namespace {

constexpr float kBinWidthHz = 2.9296875f;
constexpr Pixel kYellow = MakePixel(255, 255, 0);
constexpr Pixel kBlackPixel = MakePixel(0, 0, 0);

}  // namespace

Pixel BinColour(float smoothed, int brightness, bool blue) {
  // In float, in this order, then toward zero; huge or broken values saturate rather than
  // wrap into another colour.
  const float b = static_cast<float>(brightness);
  const float v = b * smoothed * b / 500.0f;
  int level = 0;
  if (v >= 1024.0f) {
    level = 1024;
  } else if (v > 0.0f) {  // also false for NaN
    level = static_cast<int>(v);
  }
  const int single = std::min(level, 255);
  const int twice = std::min(2 * level, 255);
  return blue ? MakePixel(single, single, twice) : MakePixel(single, twice, single);
}

float CentreBins(float centreOffset) { return centreOffset / kBinWidthHz; }
int FirstBin(float centreOffset) { return static_cast<int>(CentreBins(centreOffset) + 255.0f); }
int EndBin(float centreOffset) { return static_cast<int>(CentreBins(centreOffset) + 600.0f); }

Waterfall::Waterfall()
    : bitmap_(static_cast<std::size_t>(kWaterfallColumns) * kWaterfallRows, kBlackPixel) {}

void Waterfall::AddLine(const DisplayInputs& in) {
  for (int k = 0; k < kWaterfallBins; ++k) {
    colours_[k] = in.symbolMarker && in.peakMarkers[k] == 255.0f
                      ? kYellow
                      : BinColour(in.smoothed[k], in.brightness, in.blue);
  }
  const int b0 = std::clamp(FirstBin(in.centreOffset), 0, kWaterfallBins);
  const int b1 = std::clamp(EndBin(in.centreOffset), b0, kWaterfallBins);
  const int width = std::min(b1 - b0, kWaterfallColumns);
  std::memcpy(bitmap_.data(), &colours_[b0], static_cast<std::size_t>(width) * sizeof(Pixel));
  // Row r takes the old row r - 1; row 0 keeps the line just drawn.
  std::memmove(bitmap_.data() + kWaterfallColumns, bitmap_.data(),
               static_cast<std::size_t>(kWaterfallColumns) * (kWaterfallRows - 1) * sizeof(Pixel));
}

}  // namespace dalmire
