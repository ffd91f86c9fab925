// Speed of the modem's hot paths. FFTW appears here only as the yardstick for our FFT.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <random>
#include <vector>

#include "modem/fft.h"
#include "modem/offline.h"
#include "modem/receiver.h"
#include "modem/transmit_modulator.h"

namespace dalmire {
namespace {

std::vector<float> Noise(int n) {
  std::mt19937 rng(1);
  std::normal_distribution<float> d(0.0f, 1.0f);
  std::vector<float> v(n);
  for (auto& x : v) x = d(rng);
  return v;
}

void BM_FftReal4096(benchmark::State& state) {
  const auto input = Noise(4096);
  std::vector<float> re(4096), im(4096);
  for (auto _ : state) {
    re = input;
    FftReal(4096, re.data(), im.data());
    benchmark::DoNotOptimize(re.data());
    benchmark::DoNotOptimize(im.data());
  }
}
BENCHMARK(BM_FftReal4096);

void BM_FftwReal4096(benchmark::State& state) {
  const auto input = Noise(4096);
  float* in = fftwf_alloc_real(4096);
  fftwf_complex* out = fftwf_alloc_complex(4096 / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(4096, in, out, FFTW_MEASURE);
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), in);
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}
BENCHMARK(BM_FftwReal4096);

class NullHost : public ReceiveOutput {
 public:
  void TonePeak(int bin) override { benchmark::DoNotOptimize(bin); }
  void Decoded(std::uint8_t c, bool) override { benchmark::DoNotOptimize(c); }
};

// One second of a real transmission, 12000 frames in 90-frame stereo buffers.
// Argument: the speed factor times 10; 0 for the standard receiver at the default speed.
void BM_ReceiveSecond(benchmark::State& state) {
  ModemSettings settings;
  if (state.range(0) > 0) {
    settings.deepReceiver = true;
    settings.speedFactor = static_cast<float>(state.range(0)) / 10.0f;
  }
  ModemFlags flags;
  NullHost host;
  Receiver receiver(settings, flags, &host);
  const auto mono = ModulateText(settings, " \nthe quick brown fox jumps over 123 LAZY dogs\n ");
  std::vector<float> stereo(2 * mono.size());
  for (std::size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
  std::size_t pos = 0;
  for (auto _ : state) {
    for (int f = 0; f < 12000; f += 90) {
      if ((pos + 90) * 2 > stereo.size()) pos = 0;
      receiver.Process(stereo.data() + 2 * pos, 90);
      pos += 90;
    }
  }
  state.counters["realtime_x"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Standard receiver, then the deep one at 6, 4.5, 3 and 2 baud (both run: the deep one
// leaves the spectrum, waterfall and meter to the standard front end).
BENCHMARK(BM_ReceiveSecond)->Arg(0)->Arg(10)->Arg(15)->Arg(20)->Arg(30)->Unit(benchmark::kMillisecond);

class EndlessText : public TransmitHost {
 public:
  int TxLength() override { return 1; }
  int TakeFirst() override { return "the Quick brown fox 0123 "[i++ % 25]; }
  void CharacterSent(std::uint8_t) override {}
  void RequestReceive() override {}
  unsigned i = 0;
};

void BM_TransmitSecond(benchmark::State& state) {
  ModemSettings settings;
  ModemFlags flags;
  EndlessText host;
  TransmitModulator modulator(settings, flags, host);
  std::vector<float> out(2 * 90);
  for (auto _ : state) {
    for (int f = 0; f < 12000; f += 90) modulator.Fill(out.data(), 90);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["realtime_x"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TransmitSecond)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dalmire
