// The picture receiver: an FM demodulator whose brightness bytes are cut into lines by
// free-running counters, stored, drawn as they complete and redrawn with phase and slant
// corrections.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "image/image_modes.h"
#include "modem/modem_host.h"
#include "modem/modem_settings.h"

namespace dalmire {

// Quadrature mixer at centre offset + 1145 Hz, 257-tap low-pass, phase-difference
// discriminator; one brightness byte per sample.
class FmDemodulator {
 public:
  static constexpr int kTaps = 257;
  // The filter is symmetric: each byte tells of the sample this many samples before.
  static constexpr int kDelay = (kTaps - 1) / 2;
  static constexpr double kOscillatorAboveCentre = 1145.0;

  // The low-pass coefficients: sinc with a Blackman window, cut-off 500 Hz.
  static const std::array<float, kTaps>& Coefficients();

  std::uint8_t Next(float x, float centreOffset);

 private:
  double phase_ = 0.0;
  // Each product is written twice, kTaps apart, so the newest kTaps always lie contiguous
  // from head_ + 1, oldest first.
  std::array<double, 2 * kTaps> sine_{};
  std::array<double, 2 * kTaps> cosine_{};
  int head_ = 0;
  float previousS_ = 0.0f;
  float previousC_ = 0.0f;
};

enum class ReceiveLayout : std::uint8_t { kLoRes, kHiRes, kHD, kFax, kCalColour, kCalGrey };

struct ReceiveGeometry {
  int width;
  int height;      // rows shown; height + 1 are received
  int lineLength;  // samples per line
  bool colour;     // blue, green and red segments of 10 * width, or one grey segment
};

ReceiveGeometry GeometryOf(ReceiveLayout layout);
// The layout of a mode; the calibration view is 600 by 400, grey for fax and colour
// otherwise. Without a mode there is no picture layout (nullopt), but a calibration view.
std::optional<ReceiveLayout> LayoutFor(ImageMode mode, bool calibration);

struct PictureSize {
  int width;
  int height;
};

class ImageReceiver : public ImageSampleSink {
 public:
  static constexpr int kMaxLines = 481;
  static constexpr std::size_t kPlaneSize = 481 * 19200;  // the largest layout
  static constexpr int kPictureWidth = 640;
  static constexpr int kPictureRows = 482;

  ImageReceiver(const ModemSettings& settings, ModemFlags& flags);

  // Audio input thread, with every input sample while ImageReceiving is set. Clears
  // ImageReceiving itself after height + 1 lines. After a restart of the lines the
  // counters wait out the filter's delay, so that the reception's first sample is the
  // first one counted and a clean picture stands right with no phase correction.
  void PushSample(float x) override;

  // GUI thread.
  void SetLayout(ReceiveLayout layout) { layout_.store(layout, std::memory_order_relaxed); }
  ReceiveLayout Layout() const { return layout_.load(std::memory_order_relaxed); }
  ReceiveGeometry Geometry() const { return GeometryOf(Layout()); }
  void RestartLines();  // line = 0; the position within the line is kept
  void ClearPicture();  // all 640 by 482 pixels black
  void SetPhaseOffset(int pixels) { phaseOffset_ = pixels; }
  void SetSlantOffset(int tenths) { slantOffset_ = tenths; }
  int PhaseOffset() const { return phaseOffset_; }
  int SlantOffset() const { return slantOffset_; }
  // Rebuilds rows 0 to height - 1 from the completed lines with both offsets; what falls
  // outside the stored lines is black.
  void Rerender();
  // The shown picture, width * height pixels 0x00RRGGBB row after row, copied under the
  // picture lock (for display and saving).
  PictureSize CopyPicture(std::vector<std::uint32_t>& out) const;

  // Unlocked views for tests and tools that own both threads.
  const std::uint32_t* Picture() const { return picture_.get(); }
  const std::uint8_t* IncomingPlane() const { return incoming_.get(); }
  const std::uint8_t* CompletedPlane() const { return completed_.get(); }
  int Line() const;
  int Position() const { return pos_.load(std::memory_order_relaxed); }

 private:
  void DrawRow(const ReceiveGeometry& g, int row);

  const ModemSettings& settings_;
  ModemFlags& flags_;
  FmDemodulator demodulator_;

  std::atomic<ReceiveLayout> layout_{ReceiveLayout::kHD};
  std::atomic<bool> restartPending_{false};
  std::atomic<int> line_{0};
  std::atomic<int> pos_{0};
  int settling_ = 0;     // bytes still to come from before the reception began
  int phaseOffset_ = 0;  // received pixels of 10 samples
  int slantOffset_ = 0;  // tenths of a sample per row

  // Serialises line completion, Rerender and the display copy.
  mutable std::mutex pictureLock_;
  std::unique_ptr<std::uint8_t[]> incoming_;
  std::unique_ptr<std::uint8_t[]> completed_;
  std::unique_ptr<std::uint32_t[]> picture_;
};

}  // namespace dalmire
