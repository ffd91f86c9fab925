// One call of the display's drawing (a waterfall line, the scale, the meter and the speed
// bar into an off-screen image of the default client area), as the display timer makes it
// up to twice every 20 ms.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <cmath>
#include <vector>

#include "app/display_painter.h"

namespace {

void BM_DrawDisplay(benchmark::State& state) {
  std::vector<float> spectrum(1328);
  std::vector<float> markers(1328, 0.0f);
  for (std::size_t k = 0; k < spectrum.size(); ++k) {
    spectrum[k] = 4.0f + 3.0f * std::sin(static_cast<float>(k) * 0.05f);
  }
  markers[500] = 255.0f;
  dalmire::DisplayInputs in;
  in.smoothed = spectrum.data();
  in.peakMarkers = markers.data();
  in.signalLevel = 400;
  in.squelchLevel = 425;
  in.symbolRunAverage = 12.0f;
  in.brightness = 50;
  dalmire::Waterfall waterfall;
  QImage target(927, 518, QImage::Format_RGB32);
  const dalmire::DisplayFonts fonts = dalmire::DefaultDisplayFonts();
  for (auto _ : state) {
    dalmire::DrawDisplay(target, waterfall, in, fonts);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_DrawDisplay)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Text needs a font database; no window is shown.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
