// Speed of the picture modem: the receiver and transmitter per second of audio, and the
// rerender behind every correction button.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

#include "image/image_receiver.h"
#include "image/image_transmitter.h"

namespace dalmire {
namespace {

// Answers that the station is not receiving and ignores both notifications, so the host adds next
// to nothing to the timed loops.
struct SilentHost : ImageTransmitHost {
  bool StationReceiving() override { return false; }
  void LineSent(int, bool) override {}
  void PictureDone() override {}
};

// A canvas with some of everything: gradients and fine detail.
std::unique_ptr<SendCanvas> BusyCanvas() {
  auto canvas = NewSendCanvas();
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kCanvasWidth; ++x) {
      // Whole-number scaling: x = 320 gives red 127 and x = 639 gives 255. Blue is 0 or 255 in
      // squares of 8 pixels, the sharp detail beside the smooth red and green.
      const std::uint32_t r = x * 255 / 639, g = y * 255 / 479, b = ((x / 8 + y / 8) % 2) * 255;
      canvas->pixels[y * kCanvasWidth + x] = r << 16 | g << 8 | b;
    }
  }
  return canvas;
}

void BM_ImageTransmitSecond(benchmark::State& state) {
  ModemSettings settings;
  ModemFlags flags;
  const std::atomic<ImageMode> mode{ImageMode::kHD};
  SilentHost host;
  const auto canvas = BusyCanvas();
  ImageTransmitter tx(settings, flags, mode, host);
  tx.SetCanvas(canvas.get());
  tx.StartPicture();
  for (auto _ : state) {
    // The sum is handed to DoNotOptimize so that the compiler cannot drop the samples as unused.
    float sum = 0;
    for (int i = 0; i < 12000; ++i) sum += tx.NextSample();
    benchmark::DoNotOptimize(sum);
  }
  // Items are samples, so the reported items per second divided by 12000 is the speed relative to
  // real time.
  state.SetItemsProcessed(state.iterations() * 12000);
}
BENCHMARK(BM_ImageTransmitSecond)->Unit(benchmark::kMillisecond);

void BM_ImageReceiveSecond(benchmark::State& state) {
  ModemSettings settings;
  ModemFlags flags;
  const std::atomic<ImageMode> mode{ImageMode::kHD};
  SilentHost host;
  const auto canvas = BusyCanvas();
  ImageTransmitter tx(settings, flags, mode, host);
  tx.SetCanvas(canvas.get());
  tx.StartPicture();
  // This second is made once, before the timing starts, and replayed in each iteration; the
  // transmitter's cost therefore stays out of the receiver's figure.
  std::vector<float> second(12000);
  for (auto& s : second) s = tx.NextSample();

  ImageReceiver rx(settings, flags);
  rx.SetLayout(ReceiveLayout::kHD);
  rx.RestartLines();
  for (auto _ : state) {
    flags.imageReceiving = true;  // lines keep completing: the row copy is in the figure
    for (const float s : second) rx.PushSample(s);
  }
  benchmark::DoNotOptimize(rx.IncomingPlane());
  state.SetItemsProcessed(state.iterations() * 12000);
}
BENCHMARK(BM_ImageReceiveSecond)->Unit(benchmark::kMillisecond);

void BM_RerenderHd(benchmark::State& state) {
  ModemSettings settings;
  ModemFlags flags;
  ImageReceiver rx(settings, flags);
  rx.SetLayout(ReceiveLayout::kHD);
  // Phase and slant are both set to values other than zero so that the rerender has corrections to
  // apply. No audio is pushed first, so it works on the receiver's initial contents.
  rx.SetPhaseOffset(12);
  rx.SetSlantOffset(3);
  for (auto _ : state) {
    rx.Rerender();
    benchmark::DoNotOptimize(rx.Picture());
  }
}
BENCHMARK(BM_RerenderHd)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dalmire
