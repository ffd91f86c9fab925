// dalmire-picture-snr: how well pictures survive noise. Sends a test picture in each mode,
// adds white noise at a given S/N in 2500 Hz, receives it from the first sample, picks
// the best phase and prints the PSNR against the picture as sent (sampled at the received
// grid: canvas column s x, row 1 + s r; fax against its grey).
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "image/image_receiver.h"
#include "image/image_transmitter.h"
#include "modem/channel.h"

namespace dalmire {
namespace {

struct SilentHost : ImageTransmitHost {
  bool StationReceiving() override { return false; }
  void LineSent(int, bool) override {}
  void PictureDone() override {}
};

// Smooth gradients, discs of flat colour and a fine checker: what photographs and
// drawings hold.
std::unique_ptr<SendCanvas> TestPicture() {
  auto canvas = NewSendCanvas();
  struct Disc {
    int x, y, radius;
    std::uint32_t colour;
  };
  const Disc discs[] = {{120, 110, 70, 0xE02020},
                        {330, 150, 90, 0x20C040},
                        {520, 120, 60, 0x2040E0},
                        {200, 340, 80, 0xF0E040},
                        {450, 360, 75, 0x404040}};
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kCanvasWidth; ++x) {
      const double fx = x / 639.0, fy = y / 479.0;
      std::uint32_t r = static_cast<std::uint32_t>(255 * fx);
      std::uint32_t g = static_cast<std::uint32_t>(255 * fy);
      std::uint32_t b = static_cast<std::uint32_t>(127.5 + 127.5 * std::sin(6.0 * fx + 4.0 * fy));
      std::uint32_t pixel = r << 16 | g << 8 | b;
      for (const auto& d : discs) {
        if ((x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) <= d.radius * d.radius) pixel = d.colour;
      }
      if (x >= 560 && y >= 400) pixel = ((x / 8 + y / 8) % 2) ? 0xFFFFFF : 0x000000;
      canvas->pixels[y * kCanvasWidth + x] = pixel;
    }
  }
  return canvas;
}

double Psnr(ImageMode mode, ReceiveLayout layout, std::optional<double> snr) {
  ModemSettings settings;
  ModemFlags flags;
  const std::atomic<ImageMode> current{mode};
  SilentHost host;
  const auto canvas = TestPicture();
  ImageTransmitter tx(settings, flags, current, host);
  tx.SetCanvas(canvas.get());
  tx.StartPicture();
  const auto g = GeometryOf(layout);
  // The whole reception: h + 1 lines, the transmitter running on past the picture.
  std::vector<float> audio(static_cast<std::size_t>(g.height + 1) * g.lineLength + 1);
  for (auto& s : audio) s = tx.NextSample();
  if (snr) AddWhiteNoise(audio, *snr, 1234);

  ImageReceiver rx(settings, flags);
  rx.SetLayout(layout);
  rx.RestartLines();
  flags.imageReceiving = true;
  for (const float s : audio) {
    if (!flags.imageReceiving.load()) break;
    rx.PushSample(s);
  }

  const int step = FindImageMode(mode)->step;
  const bool grey = mode == ImageMode::kFax;
  double best = -1;
  for (int phase = 0; phase <= 30; ++phase) {
    rx.SetPhaseOffset(phase);
    rx.Rerender();
    double sum = 0;
    long count = 0;
    for (int r = 0; r < g.height; ++r) {
      for (int x = 0; x < g.width; ++x) {
        const std::uint32_t sent = canvas->At(step * x, 1 + step * r);
        const std::uint32_t got = rx.Picture()[r * g.width + x];
        for (int ch = 0; ch < 3; ++ch) {
          const int want =
              grey ? ImageTransmitter::FaxGrey(sent) : static_cast<int>(sent >> (8 * ch) & 0xFF);
          const double e = static_cast<int>(got >> (8 * ch) & 0xFF) - want;
          sum += e * e;
          ++count;
        }
      }
    }
    const double mse = sum / count;
    if (best < 0 || mse < best) best = mse;
  }
  return 10.0 * std::log10(255.0 * 255.0 / best);
}

}  // namespace
}  // namespace dalmire

int main() {
  using namespace dalmire;
  struct Row {
    const char* name;
    ImageMode mode;
    ReceiveLayout layout;
  };
  const Row rows[] = {{"Lo-res", ImageMode::kLoRes, ReceiveLayout::kLoRes},
                      {"Hi-res", ImageMode::kHiRes, ReceiveLayout::kHiRes},
                      {"HD", ImageMode::kHD, ReceiveLayout::kHD},
                      {"Fax", ImageMode::kFax, ReceiveLayout::kFax}};
  std::printf("| Mode | clean | S/N 10 dB | S/N 0 dB |\n|---|---|---|---|\n");
  for (const auto& row : rows) {
    std::printf("| %s | %.1f dB | %.1f dB | %.1f dB |\n", row.name,
                Psnr(row.mode, row.layout, std::nullopt), Psnr(row.mode, row.layout, 10.0),
                Psnr(row.mode, row.layout, 0.0));
    std::fflush(stdout);
  }
  return 0;
}
