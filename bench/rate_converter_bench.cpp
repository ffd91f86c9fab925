// Rate conversion between the station's 12000/s and the sound device's rate: the converters
// in use (libsamplerate sinc medium) and the settings they were chosen from.
//
// Receive/Transmit: our converters, counter rtf = seconds of audio per second of CPU.
// Raw: each library setting alone on a mono stream, same counter.
// Quality: a round trip 12000 -> device -> 12000 of tones from 1000 to 2500 Hz, worst level
// error (dB) and S/N (dB, residual after removing the fitted tone), and how much audio each
// direction holds back (ms, least and most while streaming 10 ms buffers).
#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "audio/rate_converter.h"

namespace dalmire {
namespace {

// The values travel as benchmark arguments and index kSettingNames, so the two lists must keep the
// same order.
enum Setting { kSoxrHq, kSoxrVhq, kSrcFastest, kSrcMedium, kSrcBest };
const char* const kSettingNames[] = {"soxr HQ", "soxr VHQ", "src fastest", "src medium",
                                     "src best"};

// Puts both libraries behind one call so that the same loops can drive them. A converter keeps
// filter history between calls: a stream needs an instance of its own and must be fed in order. A
// call may take less than it is offered, so callers advance by `used` and call again.
class Resampler {
 public:
  virtual ~Resampler() = default;
  // Converts what fits; `used` input samples taken, `made` output samples written.
  virtual void Process(const float* in, long count, float* out, long room, long& used,
                       long& made) = 0;
};

class SoxrResampler final : public Resampler {
 public:
  SoxrResampler(double from, double to, unsigned long recipe) {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
    // One thread, so that soxr's CPU time can be set against that of libsamplerate, which works in
    // the calling thread.
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_ = soxr_create(from, to, 1, &error, &io, &quality, &runtime);
  }
  ~SoxrResampler() override { soxr_delete(soxr_); }
  void Process(const float* in, long count, float* out, long room, long& used,
               long& made) override {
    // With one channel, soxr's counts per channel are plain sample counts and need no scaling.
    std::size_t done = 0, written = 0;
    soxr_process(soxr_, in, static_cast<std::size_t>(count), &done, out,
                 static_cast<std::size_t>(room), &written);
    used = static_cast<long>(done);
    made = static_cast<long>(written);
  }

 private:
  soxr_t soxr_ = nullptr;
};

class SrcResampler final : public Resampler {
 public:
  // libsamplerate wants output rate over input rate: 12000 to 48000 is 4, and the way back 0.25.
  // soxr is given the two rates themselves.
  SrcResampler(double from, double to, int type) : ratio_(to / from) {
    int error = 0;
    src_ = src_new(type, 1, &error);
  }
  ~SrcResampler() override { src_delete(src_); }
  void Process(const float* in, long count, float* out, long room, long& used,
               long& made) override {
    // Zeroing leaves end_of_input at 0: the library expects more input and keeps back the tail its
    // filter still needs.
    SRC_DATA data{};
    data.data_in = in;
    data.input_frames = count;
    data.data_out = out;
    data.output_frames = room;
    data.src_ratio = ratio_;
    src_process(src_, &data);
    used = data.input_frames_used;
    made = data.output_frames_gen;
  }

 private:
  SRC_STATE* src_ = nullptr;
  double ratio_;
};

std::unique_ptr<Resampler> MakeResampler(int setting, double from, double to) {
  switch (setting) {
    case kSoxrHq:
      return std::make_unique<SoxrResampler>(from, to, SOXR_HQ);
    case kSoxrVhq:
      return std::make_unique<SoxrResampler>(from, to, SOXR_VHQ);
    case kSrcFastest:
      return std::make_unique<SrcResampler>(from, to, SRC_SINC_FASTEST);
    case kSrcMedium:
      return std::make_unique<SrcResampler>(from, to, SRC_SINC_MEDIUM_QUALITY);
    // Takes kSrcBest, and also any value outside the enum.
    default:
      return std::make_unique<SrcResampler>(from, to, SRC_SINC_BEST_QUALITY);
  }
}

// Streams `in` through in buffers of `chunk` and notes how much the converter holds back,
// in seconds of output, once past the first half second.
struct Streamed {
  std::vector<float> out;
  // Starts far above any real delay, so the first measurement replaces it.
  double heldMin = 1e9;
  double heldMax = 0;
};

// Offers one buffer at a time, as a sound device would, and repeats the call until that buffer is
// used up. The converter is never told that the input has ended, so `out` lacks the samples still
// held back at the end.
Streamed Stream(Resampler& r, const std::vector<float>& in, double from, double to, long chunk) {
  Streamed s;
  std::vector<float> buffer(65536);
  long taken = 0;
  while (taken < static_cast<long>(in.size())) {
    long left = std::min<long>(chunk, static_cast<long>(in.size()) - taken);
    while (left > 0) {
      long used = 0, made = 0;
      r.Process(in.data() + taken, left, buffer.data(), static_cast<long>(buffer.size()), used,
                made);
      s.out.insert(s.out.end(), buffer.begin(), buffer.begin() + made);
      taken += used;
      left -= used;
      if (used == 0 && made == 0) break;
    }
    // Leaves out the start, where the converter is still filling its filter and the held amount
    // has not settled.
    if (taken > from / 2) {
      // Output due for the input taken, less output received, as seconds. From 12000 to 48000 with
      // blocks of 90, the first check comes at 6030 samples taken: 24120 are due, and if 23760
      // have come out, 360 / 48000 = 7.5 ms are held.
      const double held =
          (static_cast<double>(taken) * to / from - static_cast<double>(s.out.size())) / to;
      s.heldMin = std::min(s.heldMin, held);
      s.heldMax = std::max(s.heldMax, held);
    }
  }
  return s;
}

// Level error (dB) and S/N (dB) of a tone of known frequency, by least squares.
void FitTone(const std::vector<float>& y, double hz, double amplitude, std::size_t from,
             double& levelDb, double& snrDb) {
  // Builds the normal equations m x = r for y = x0 cos + x1 sin + x2. The mix of cosine and sine
  // takes up any phase, so the converters' delay need not be known, and the constant takes up an
  // offset. `y` must reach well beyond `from`: with fewer than three samples the equations have no
  // single solution, and with none the residual is divided by zero.
  double m[3][3] = {}, r[3] = {};
  auto basis = [&](std::size_t n, double v[3]) {
    const double w = 2 * std::numbers::pi * hz * static_cast<double>(n) / kStationRate;
    v[0] = std::cos(w);
    v[1] = std::sin(w);
    v[2] = 1;
  };
  for (std::size_t n = from; n < y.size(); ++n) {
    double v[3];
    basis(n, v);
    for (int i = 0; i < 3; ++i) {
      r[i] += v[i] * y[n];
      for (int j = 0; j < 3; ++j) m[i][j] += v[i] * v[j];
    }
  }
  // Elimination without exchanging rows. This works because over many cycles the diagonal
  // dominates: for N samples it is about N/2, N/2 and N, while the other sums stay near zero.
  for (int i = 0; i < 3; ++i) {
    for (int k = i + 1; k < 3; ++k) {
      const double f = m[k][i] / m[i][i];
      for (int j = i; j < 3; ++j) m[k][j] -= f * m[i][j];
      r[k] -= f * r[i];
    }
  }
  double x[3];
  // Solves from the last unknown upwards, as each row now depends only on the ones after it.
  for (int i = 2; i >= 0; --i) {
    double s = r[i];
    for (int j = i + 1; j < 3; ++j) s -= m[i][j] * x[j];
    x[i] = s / m[i][i];
  }
  double residual = 0;
  for (std::size_t n = from; n < y.size(); ++n) {
    double v[3];
    basis(n, v);
    // The constant is subtracted along with the tone, so a steady offset is not counted as noise.
    const double e = y[n] - x[0] * v[0] - x[1] * v[1] - x[2];
    residual += e * e;
  }
  residual /= static_cast<double>(y.size() - from);
  // The amplitude is independent of phase. A tone sent at 0.5 and fitted at 0.495 gives 20
  // log10(0.99) = -0.09 dB.
  const double a = std::hypot(x[0], x[1]);
  levelDb = 20 * std::log10(a / amplitude);
  // a * a / 2 is the mean power of a sine, matching the mean square in residual. An amplitude of
  // 0.5 has power 0.125; a residual of 1.25e-7 then gives 60 dB.
  snrDb = 10 * std::log10(a * a / 2 / residual);
}

// The counters are the result here, not the time. Each tone passes through a fresh pair of
// converters, so nothing is left over from the tone before, and the worst figures over the five
// tones are kept.
void Quality(benchmark::State& state) {
  const int setting = static_cast<int>(state.range(0));
  const double rate = static_cast<double>(state.range(1));
  state.SetLabel(kSettingNames[setting]);
  constexpr double kAmplitude = 0.5;
  double worstLevel = 0, worstSnr = 1e9;
  Streamed tx, rx;
  for (auto _ : state) {
    for (double hz : {1000.0, 1500.0, 1700.0, 2400.0, 2500.0}) {
      std::vector<float> tone(2 * kStationRate);
      for (std::size_t n = 0; n < tone.size(); ++n) {
        tone[n] = static_cast<float>(kAmplitude * std::sin(2 * std::numbers::pi * hz *
                                                           static_cast<double>(n) / kStationRate));
      }
      auto up = MakeResampler(setting, kStationRate, rate);
      auto down = MakeResampler(setting, rate, kStationRate);
      // Up in station blocks, down in device buffers of 10 ms (480 samples at 48000, 441 at
      // 44100), since buffer sizes affect how much is held from one call to the next.
      tx = Stream(*up, tone, kStationRate, rate, kStationBlockFrames);
      rx = Stream(*down, tx.out, rate, kStationRate, static_cast<long>(rate / 100));
      double level = 0, snr = 0;
      // Skips the first half second of the returned signal, where the filters' start would count
      // as error.
      FitTone(rx.out, hz, kAmplitude, kStationRate / 2, level, snr);
      // The absolute value makes a loss count as much as a gain.
      worstLevel = std::max(worstLevel, std::abs(level));
      worstSnr = std::min(worstSnr, snr);
    }
  }
  state.counters["level_err_db"] = worstLevel;
  state.counters["snr_db"] = worstSnr;
  // tx and rx are overwritten for each tone, so these come from the last one, 2500 Hz. They rest
  // on sample counts, not on the waveform.
  state.counters["tx_held_ms_min"] = tx.heldMin * 1000;
  state.counters["tx_held_ms_max"] = tx.heldMax * 1000;
  state.counters["rx_held_ms_min"] = rx.heldMin * 1000;
  state.counters["rx_held_ms_max"] = rx.heldMax * 1000;
}

// Device to station, 10 ms device buffers, mono.
void RawReceive(benchmark::State& state) {
  const int setting = static_cast<int>(state.range(0));
  const double rate = static_cast<double>(state.range(1));
  state.SetLabel(kSettingNames[setting]);
  auto r = MakeResampler(setting, rate, kStationRate);
  const long chunk = static_cast<long>(rate / 100);
  // Ample room: 10 ms of device audio comes to about 120 station samples. The same input buffer is
  // reused in each iteration, so making it is not timed.
  std::vector<float> in(static_cast<std::size_t>(chunk)), out(4096);
  for (std::size_t n = 0; n < in.size(); ++n) in[n] = 0.5f * std::sin(0.3f * static_cast<float>(n));
  for (auto _ : state) {
    long taken = 0;
    while (taken < chunk) {
      long used = 0, made = 0;
      r->Process(in.data() + taken, chunk - taken, out.data(), static_cast<long>(out.size()), used,
                 made);
      taken += used;
      benchmark::DoNotOptimize(out.data());
    }
  }
  // An iteration handles 0.01 s of audio and kIsRate divides by the elapsed CPU time: 1000
  // iterations in 0.005 s give 10 / 0.005 = 2000 times real time.
  state.counters["rtf"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.01,
                                             benchmark::Counter::kIsRate);
}

// Station to device, one 90-sample block at a time, mono.
void RawTransmit(benchmark::State& state) {
  const int setting = static_cast<int>(state.range(0));
  const double rate = static_cast<double>(state.range(1));
  state.SetLabel(kSettingNames[setting]);
  auto r = MakeResampler(setting, kStationRate, rate);
  std::vector<float> in(kStationBlockFrames), out(8192);
  for (std::size_t n = 0; n < in.size(); ++n) in[n] = 0.5f * std::sin(0.3f * static_cast<float>(n));
  for (auto _ : state) {
    long taken = 0;
    while (taken < kStationBlockFrames) {
      long used = 0, made = 0;
      r->Process(in.data() + taken, kStationBlockFrames - taken, out.data(),
                 static_cast<long>(out.size()), used, made);
      taken += used;
      benchmark::DoNotOptimize(out.data());
    }
  }
  // A block is 90 / 12000 = 7.5 ms of audio. Multiplying by the iteration count as a double comes
  // first, so the division keeps its fraction.
  state.counters["rtf"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kStationBlockFrames / kStationRate,
      benchmark::Counter::kIsRate);
}

// Registers ten runs, five settings at two rates. The order in Args must match what the benchmarks
// read: range(0) is the setting, range(1) the rate.
void AllSettings(benchmark::internal::Benchmark* b) {
  b->ArgNames({"setting", "rate"});
  for (int rate : {48000, 44100}) {
    for (int setting : {kSoxrHq, kSoxrVhq, kSrcFastest, kSrcMedium, kSrcBest}) {
      b->Args({setting, rate});
    }
  }
}

// One iteration is enough, as the input is fixed and a repeat would measure the same errors again.
BENCHMARK(Quality)->Apply(AllSettings)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RawReceive)->Apply(AllSettings);
BENCHMARK(RawTransmit)->Apply(AllSettings);

// Stands in for the station. The sines in Transmit are computed while the converter is being
// timed, so that figure includes them; RawTransmit makes its input beforehand, which matters when
// the two are compared.
class NullClient final : public AudioClient {
 public:
  void Transmit(float* block, int frames) noexcept override {
    for (int i = 0; i < 2 * frames; ++i) block[i] = 0.5f * std::sin(0.3f * static_cast<float>(i));
  }
  void Receive(const float* block, int) noexcept override { benchmark::DoNotOptimize(block); }
};

// Our receive converter on a stereo device, 10 ms buffers.
void Receive(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  ReceiveConverter rx(rate, 2);
  NullClient client;
  const int frames = rate / 100;
  // Two interleaved channels: 960 floats at 48000, 882 at 44100.
  std::vector<float> in(2 * static_cast<std::size_t>(frames));
  for (std::size_t n = 0; n < in.size(); ++n) in[n] = 0.5f * std::sin(0.3f * static_cast<float>(n));
  for (auto _ : state) rx.Push(in.data(), frames, client);
  state.counters["rtf"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.01,
                                             benchmark::Counter::kIsRate);
  // Read after the loop, once the converter has been streaming, and turned from seconds into
  // milliseconds.
  state.counters["latency_ms"] = rx.Latency() * 1000;
}

// Our transmit converter on a stereo device, 10 ms buffers.
void Transmit(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  TransmitConverter tx(rate, 2);
  NullClient client;
  const int frames = rate / 100;
  std::vector<float> out(2 * static_cast<std::size_t>(frames));
  for (auto _ : state) {
    // The converter is driven from the device's side here: it is asked for 10 ms and gets its
    // input from the client. That is 120 station frames, not a whole number of 90-frame blocks, so
    // the work can differ from one pull to the next and the figure is an average.
    tx.Pull(out.data(), frames, client);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["rtf"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.01,
                                             benchmark::Counter::kIsRate);
  state.counters["latency_ms"] = tx.Latency() * 1000;
}

BENCHMARK(Receive)->ArgName("rate")->Arg(48000)->Arg(44100);
BENCHMARK(Transmit)->ArgName("rate")->Arg(48000)->Arg(44100);

}  // namespace
}  // namespace dalmire
