// The picture modes shared by the image transmitter, the receiver and the windows, and the
// canvas a picture is sent from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "modem/image_mode.h"

namespace dalmire {

// Every received pixel lasts this many samples, in every mode.
inline constexpr int kSamplesPerPixel = 10;

struct ImageModeInfo {
  ImageMode mode;
  char letter;  // travels as " S", " L", " V", " F" in the text header
  bool colour;
  int step;        // canvas rows and columns advanced per line and per sample
  int lines;       // lines sent per picture
  int lineLength;  // samples per line
  int width;       // the received picture
  int height;
};

inline constexpr std::array<ImageModeInfo, 4> kImageModes = {{
    {ImageMode::kLoRes, 'S', true, 4, 120, 4800, 160, 120},
    {ImageMode::kHiRes, 'L', true, 2, 240, 9600, 320, 240},
    {ImageMode::kHD, 'V', true, 1, 480, 19200, 640, 480},
    {ImageMode::kFax, 'F', false, 1, 480, 6400, 640, 480},
}};

// nullptr for ImageMode::kNone.
const ImageModeInfo* FindImageMode(ImageMode mode);

inline constexpr int kCanvasWidth = 640;
inline constexpr int kCanvasHeight = 482;
inline constexpr int kPictureHeight = 480;  // rows 480 and 481 stay black

// The picture to send, 0x00RRGGBB per pixel (blue in the lowest byte), row 0 at the top.
// 1.2 MB: keep it on the heap (NewSendCanvas).
struct SendCanvas {
  std::array<std::uint32_t, kCanvasWidth * kCanvasHeight> pixels{};

  std::uint32_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * kCanvasWidth + static_cast<std::size_t>(x)];
  }
};

std::unique_ptr<SendCanvas> NewSendCanvas();  // all black

// Stretches a whole picture onto rows 0-479 of the canvas, ignoring its aspect ratio: each
// canvas pixel is the average colour of the source area it covers, weighted by coverage
// and rounded to the nearest level. `pixels` holds `height` rows of `stride` words
// (0x..RRGGBB, the top byte ignored). Rows 480 and 481 are set black.
void StretchOntoCanvas(const std::uint32_t* pixels, int width, int height, std::size_t stride,
                       SendCanvas& canvas);

}  // namespace dalmire
