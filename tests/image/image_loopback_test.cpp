// Pictures through the transmitter and the receiver, the operator's way: the receiver
// starts with the first sample and the picture stands right without a phase correction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "image_test_util.h"

namespace dalmire {
namespace {

constexpr int kBlock = 80;  // the test picture is 8 x 6 blocks of 80 x 80

std::uint32_t BlockColour(int bx, int by) {
  return Rgb(20 + 30 * bx, 230 - 40 * by, (bx * 97 + by * 53) % 256);
}

struct Loopback {
  ImageMode mode;
  ReceiveLayout layout;
};

TEST(ImageLoopback, BlocksComeBackAtTheirPlacesInEveryMode) {
  const Loopback cases[] = {{ImageMode::kLoRes, ReceiveLayout::kLoRes},
                            {ImageMode::kHiRes, ReceiveLayout::kHiRes},
                            {ImageMode::kHD, ReceiveLayout::kHD},
                            {ImageMode::kFax, ReceiveLayout::kFax}};
  for (const auto& c : cases) {
    TxRig tx(c.mode);
    for (int y = 0; y < kPictureHeight; ++y) {
      for (int x = 0; x < kCanvasWidth; ++x) {
        tx.canvas->pixels[y * kCanvasWidth + x] = BlockColour(x / kBlock, y / kBlock);
      }
    }
    tx.tx.StartPicture();
    ModemSettings settings;
    ModemFlags flags;
    ImageReceiver rx(settings, flags);
    rx.SetLayout(c.layout);
    rx.RestartLines();
    flags.imageReceiving = true;
    while (flags.imageReceiving.load()) rx.PushSample(tx.Next());

    const auto g = rx.Geometry();
    const int s = FindImageMode(c.mode)->step;
    const bool grey = c.mode == ImageMode::kFax;
    // Received pixel (x, r) is canvas column s x (give or take the step), row 1 + s r.
    // Only pixels six received pixels (60 samples) away from a change of tone are judged:
    // the 500 Hz filter's step takes about 50 samples to settle, and the best phase may
    // show the column before.
    const auto judge = [&](int phase, bool report) {
      rx.SetPhaseOffset(phase);
      rx.Rerender();
      long error = 0;
      for (int r = 0; r < g.height; ++r) {
        const int row = 1 + s * r;
        if (row >= kPictureHeight || row / kBlock != (row + s) / kBlock ||
            row / kBlock != (row - s) / kBlock) {
          continue;
        }
        for (int x = 6; x < g.width - 6; ++x) {
          const int column = s * x;
          if ((column - 6 * s) / kBlock != (column + 6 * s) / kBlock) continue;
          const std::uint32_t sent = BlockColour(column / kBlock, row / kBlock);
          const std::uint32_t got = rx.Picture()[r * g.width + x];
          for (int ch = 0; ch < 3; ++ch) {
            const int level =
                grey ? ImageTransmitter::FaxGrey(sent) : static_cast<int>(sent >> (8 * ch) & 0xFF);
            const int expected = static_cast<int>(SettledByte(level));
            const int value = static_cast<int>(got >> (8 * ch) & 0xFF);
            error += std::abs(value - expected);
            if (report && std::abs(value - expected) > 2) {
              ADD_FAILURE() << static_cast<int>(c.mode) << " row " << r << " x " << x << " channel "
                            << ch << ": " << value << " for " << expected;
              return error;
            }
          }
        }
      }
      return error;
    };
    int best = 0;
    long bestError = -1;
    for (int phase = -15; phase <= 15; ++phase) {
      const long e = judge(phase, false);
      if (bestError < 0 || e < bestError) {
        bestError = e;
        best = phase;
      }
    }
    // The receiver allows for its filter's delay (128 samples, 12.8 pixels): a reception
    // that starts with the picture needs no phase correction. Block interiors look alike
    // one pixel either way.
    EXPECT_GE(best, -1) << static_cast<int>(c.mode);
    EXPECT_LE(best, 1) << static_cast<int>(c.mode);
    judge(0, true);
  }
}

}  // namespace
}  // namespace dalmire
