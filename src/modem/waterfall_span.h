// The part of the receive spectrum a waterfall shows, and how bright it draws a bin: the
// window and the network console draw the same band alike.
#pragma once

namespace dalmire {

inline constexpr float kWaterfallBinHz = 2.9296875f;

// The centre frequency in bins.
inline float CentreBins(float centreOffset) { return centreOffset / kWaterfallBinHz; }
// The first bin shown and the end bin (exclusive), before any clamping to the spectrum.
inline int FirstBin(float centreOffset) {
  return static_cast<int>(CentreBins(centreOffset) + 255.0f);
}
inline int EndBin(float centreOffset) {
  return static_cast<int>(CentreBins(centreOffset) + 600.0f);
}

// 0 to 1024. In float, in this order, then toward zero; huge or broken values saturate
// rather than wrap into another colour.
inline int WaterfallLevel(float smoothed, int brightness) {
  const float b = static_cast<float>(brightness);
  const float v = b * smoothed * b / 500.0f;
  if (v >= 1024.0f) return 1024;
  if (v > 0.0f) return static_cast<int>(v);  // also false for NaN
  return 0;
}

}  // namespace dalmire
