// Shared pieces of the picture tests: a recording transmit host and canvases.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/image_modes.h"
#include "image/image_receiver.h"
#include "image/image_transmitter.h"

namespace dalmire {

struct RecordingTxHost : ImageTransmitHost {
  bool receiving = false;
  long calls = 0;  // set by the rig before each sample
  struct Line {
    long call;
    int row;
    bool last;
  };
  std::vector<Line> lines;
  std::vector<long> done;

  bool StationReceiving() override { return receiving; }
  void LineSent(int progressRow, bool lastLines) override {
    lines.push_back({calls, progressRow, lastLines});
  }
  void PictureDone() override { done.push_back(calls); }
};

// A transmitter with its own settings, flags, mode and canvas.
struct TxRig {
  ModemSettings settings;
  ModemFlags flags;
  std::atomic<ImageMode> mode{ImageMode::kHD};
  RecordingTxHost host;
  std::unique_ptr<SendCanvas> canvas = NewSendCanvas();
  ImageTransmitter tx{settings, flags, mode, host};

  explicit TxRig(ImageMode m) {
    mode = m;
    tx.SetCanvas(canvas.get());
  }

  float Next() {
    ++host.calls;
    return tx.NextSample();
  }

  // The brightness level the last sample's tone stands for, measured from the phase step
  // the sample took: f = step * 12000 / 6.28318, v = (f - centre - 950) / 1.5.
  double NextLevel() {
    const double before = tx.Phase();
    Next();
    double step = tx.Phase() - before;
    if (step < 0) step += 6.28318;
    const double f = step * 12000 / 6.28318;
    return (f - settings.centreOffset.load() - 950.0) / 1.5;
  }

  // One whole picture from the first sample of its first line.
  std::vector<float> Picture() {
    const ImageModeInfo* info = FindImageMode(mode);
    tx.StartPicture();
    std::vector<float> out(static_cast<std::size_t>(info->lines) * info->lineLength);
    for (auto& s : out) s = Next();
    return out;
  }
};

inline std::uint32_t Rgb(int r, int g, int b) {
  return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
         static_cast<std::uint32_t>(b);
}

inline void Fill(SendCanvas& canvas, std::uint32_t colour) {
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kCanvasWidth; ++x) canvas.pixels[y * kCanvasWidth + x] = colour;
  }
}

// The byte the discriminator settles to for a steady tone of transmitter level v:
// 128 + 1236.48 * sin(2 pi df / 12000), df from the 1145 Hz oscillator.
inline double SettledByte(double v) {
  const double df = 950.0 + 1.5 * v - 1145.0;
  return 128.0 + 2.1 * 2.3 * 256.0 * std::sin(2.0 * 3.141592653589793 * df / 12000.0);
}

}  // namespace dalmire
