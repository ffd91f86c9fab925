#include "audio/rate_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

namespace dalmire {
namespace {

// Station side of the receive path: keeps channel 0 and checks the block shape.
class Recorder final : public AudioClient {
 public:
  void Transmit(float*, int) noexcept override {}
  void Receive(const float* block, int frames) noexcept override {
    if (frames != kStationBlockFrames) ++badBlocks;
    for (int i = 0; i < frames; ++i) {
      if (block[2 * i] != block[2 * i + 1]) ++unequalChannels;
      samples.push_back(block[2 * i]);
    }
  }
  std::vector<float> samples;
  int badBlocks = 0;
  int unequalChannels = 0;
};

// Station side of the transmit path: channel 0 from a function of the sample index, channel 1
// a constant that must never reach the device.
template <typename Signal>
class Source final : public AudioClient {
 public:
  explicit Source(Signal signal) : signal_(signal) {}
  void Transmit(float* block, int frames) noexcept override {
    if (frames != kStationBlockFrames) ++badBlocks;
    for (int i = 0; i < frames; ++i) {
      block[2 * i] = signal_(requested++);
      block[2 * i + 1] = 0.75f;
    }
  }
  void Receive(const float*, int) noexcept override {}
  std::int64_t requested = 0;
  int badBlocks = 0;

 private:
  Signal signal_;
};

struct ToneFit {
  double levelDb;  // against the tone sent
  double snrDb;    // tone power over the power of what is left after removing it
};

// Least-squares fit of a cos + b sin + c at the known frequency over [from, to).
ToneFit FitTone(const std::vector<float>& y, double hz, double amplitude, std::size_t from,
                std::size_t to) {
  double m[3][3] = {}, r[3] = {};
  auto basis = [&](std::size_t n, double v[3]) {
    const double w = 2 * std::numbers::pi * hz * static_cast<double>(n) / kStationRate;
    v[0] = std::cos(w);
    v[1] = std::sin(w);
    v[2] = 1;
  };
  for (std::size_t n = from; n < to; ++n) {
    double v[3];
    basis(n, v);
    for (int i = 0; i < 3; ++i) {
      r[i] += v[i] * y[n];
      for (int j = 0; j < 3; ++j) m[i][j] += v[i] * v[j];
    }
  }
  // Gaussian elimination; the system is well conditioned over many periods.
  double x[3];
  for (int i = 0; i < 3; ++i) {
    for (int k = i + 1; k < 3; ++k) {
      const double f = m[k][i] / m[i][i];
      for (int j = i; j < 3; ++j) m[k][j] -= f * m[i][j];
      r[k] -= f * r[i];
    }
  }
  for (int i = 2; i >= 0; --i) {
    double s = r[i];
    for (int j = i + 1; j < 3; ++j) s -= m[i][j] * x[j];
    x[i] = s / m[i][i];
  }
  double residual = 0;
  for (std::size_t n = from; n < to; ++n) {
    double v[3];
    basis(n, v);
    const double e = y[n] - x[0] * v[0] - x[1] * v[1] - x[2];
    residual += e * e;
  }
  residual /= static_cast<double>(to - from);
  const double a = std::hypot(x[0], x[1]);
  return {20 * std::log10(a / amplitude), 10 * std::log10(a * a / 2 / residual)};
}

// Device buffer sizes taken in turn, from one frame to several thousand.
const std::vector<int> kMixedSizes = {1, 90, 441, 1024, 3000, 17, 480, 8192, 2};

struct RoundTripCase {
  int rate;
  int channels;
  int bufferFrames;  // 0: kMixedSizes
};

class RateRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// A tone sent through the transmit converter to the device rate and back through the
// receive converter keeps its level and stays clean.
TEST_P(RateRoundTrip, ToneKeepsLevelAndSignalToNoise) {
  const RoundTripCase c = GetParam();
  constexpr double kAmplitude = 0.5;
  constexpr double kSeconds = 1.5;
  for (double hz : {1000.0, 1500.0, 1700.0, 2400.0}) {
    SCOPED_TRACE(hz);
    TransmitConverter tx(c.rate, c.channels);
    ReceiveConverter rx(c.rate, c.channels);
    EXPECT_EQ(tx.Bypassed(), c.rate == kStationRate);
    EXPECT_EQ(rx.Bypassed(), c.rate == kStationRate);
    auto tone = [hz](std::int64_t n) {
      return static_cast<float>(
          kAmplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / kStationRate));
    };
    Source source(tone);
    Recorder recorder;
    std::vector<float> device(
        static_cast<std::size_t>(std::max(c.bufferFrames, 8192) * c.channels));
    std::int64_t done = 0;
    for (std::size_t i = 0; done < static_cast<std::int64_t>(kSeconds * c.rate); ++i) {
      const int frames = c.bufferFrames ? c.bufferFrames : kMixedSizes[i % kMixedSizes.size()];
      tx.Pull(device.data(), frames, source);
      rx.Push(device.data(), frames, recorder);
      done += frames;
    }
    EXPECT_EQ(source.badBlocks, 0);
    EXPECT_EQ(recorder.badBlocks, 0);
    EXPECT_EQ(recorder.unequalChannels, 0);
    // Skip the silence in front and the filters' start-up.
    const ToneFit fit =
        FitTone(recorder.samples, hz, kAmplitude, kStationRate / 4, recorder.samples.size());
    EXPECT_LT(std::abs(fit.levelDb), 0.1);
    EXPECT_GT(fit.snrDb, 80.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, RateRoundTrip,
                         ::testing::Values(RoundTripCase{48000, 2, 1}, RoundTripCase{48000, 1, 480},
                                           RoundTripCase{48000, 2, 0}, RoundTripCase{44100, 2, 1},
                                           RoundTripCase{44100, 1, 441},
                                           RoundTripCase{44100, 2, 20000},
                                           RoundTripCase{12000, 2, 1}, RoundTripCase{12000, 1, 0},
                                           RoundTripCase{8000, 1, 64},
                                           RoundTripCase{192000, 8, 0}));

// Position of the largest magnitude near `around`, refined by a parabola through its
// neighbours.
double PeakNear(const std::vector<float>& y, double around) {
  const auto lo = static_cast<std::size_t>(around) - 400;
  std::size_t k = lo;
  for (std::size_t n = lo; n < lo + 800 && n < y.size(); ++n) {
    if (std::abs(y[n]) > std::abs(y[k])) k = n;
  }
  const double a = y[k - 1], b = y[k], c = y[k + 1];
  return static_cast<double>(k) + 0.5 * (a - c) / (a - 2 * b + c);
}

struct TimingCase {
  int rate;
  int channels;
};

class RateTiming : public ::testing::TestWithParam<TimingCase> {};

// Two clicks 10 s apart on the device's first channel, noise on the others: the first comes
// out Latency() late, the second exactly 10 s after it (no sample lost or repeated), and the
// station never falls more than a block behind the device.
TEST_P(RateTiming, ReceiveDelayAndCountFollowTheDevice) {
  const TimingCase c = GetParam();
  ReceiveConverter rx(c.rate, c.channels);
  Recorder recorder;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-0.9f, 0.9f);
  const auto input = [&](std::int64_t frames, auto firstChannel) {
    std::vector<float> v(static_cast<std::size_t>(frames * c.channels));
    for (std::int64_t n = 0; n < frames; ++n) {
      v[static_cast<std::size_t>(n * c.channels)] = firstChannel(n);
      for (int ch = 1; ch < c.channels; ++ch)
        v[static_cast<std::size_t>(n * c.channels + ch)] = noise(random);
    }
    return v;
  };
  // Earlier audio that Reset must forget, timing included.
  const std::vector<float> before = input(c.rate / 3, [&](std::int64_t) { return noise(random); });
  rx.Push(before.data(), c.rate / 3, recorder);
  rx.Reset();
  recorder.samples.clear();

  const std::int64_t click1 = c.rate / 2;
  const std::int64_t click2 = click1 + 10LL * c.rate;
  const std::int64_t total = click2 + c.rate / 2;
  const std::vector<float> clicks =
      input(total, [&](std::int64_t n) { return n == click1 || n == click2 ? 1.0f : 0.0f; });
  const double ratio = static_cast<double>(kStationRate) / c.rate;
  const double lead = rx.Latency() * kStationRate;
  std::int64_t pushed = 0;
  for (std::size_t i = 0; pushed < total; ++i) {
    const int frames = static_cast<int>(
        std::min<std::int64_t>(kMixedSizes[i % kMixedSizes.size()], total - pushed));
    rx.Push(clicks.data() + pushed * c.channels, frames, recorder);
    pushed += frames;
    const double due = static_cast<double>(pushed) * ratio;
    const auto out = static_cast<double>(recorder.samples.size());
    ASSERT_GE(out, due - kStationBlockFrames) << "after " << pushed << " frames";
    ASSERT_LE(out, due + lead + 1) << "after " << pushed << " frames";
  }
  EXPECT_EQ(recorder.badBlocks, 0);
  EXPECT_EQ(recorder.unequalChannels, 0);

  const double at1 = static_cast<double>(click1) * ratio;
  const double at2 = static_cast<double>(click2) * ratio;
  const double peak1 = PeakNear(recorder.samples, at1 + lead);
  const double peak2 = PeakNear(recorder.samples, at2 + lead);
  EXPECT_GT(rx.Latency(), 0.0);
  EXPECT_NEAR((peak1 - at1) / kStationRate, rx.Latency(), 0.001);
  EXPECT_NEAR(peak2 - peak1, at2 - at1, 0.5);
  // Between the clicks only silence: nothing of the other channels leaks in.
  for (auto n = static_cast<std::size_t>(at1 + 2000); n < static_cast<std::size_t>(at2 - 2000);
       ++n) {
    ASSERT_EQ(recorder.samples[n], 0.0f) << n;
  }
}

// The same for the transmit path: the clicks come out on every device channel, Latency()
// late, exactly 10 s apart, and the station is never asked more than a block ahead.
TEST_P(RateTiming, TransmitDelayAndCountFollowTheDevice) {
  const TimingCase c = GetParam();
  TransmitConverter tx(c.rate, c.channels);
  std::int64_t click1 = -1, click2 = -1;
  auto signal = [&](std::int64_t n) { return n == click1 || n == click2 ? 1.0f : 0.0f; };
  Source source(signal);
  std::vector<float> device(8192 * static_cast<std::size_t>(c.channels));
  // Earlier audio that Reset must forget.
  click1 = 0;
  for (int i = 0; i < 5; ++i) tx.Pull(device.data(), 3000, source);
  tx.Reset();
  source.requested = 0;
  click1 = kStationRate / 2;
  click2 = click1 + 10 * kStationRate;

  const double ratio = static_cast<double>(c.rate) / kStationRate;
  const std::int64_t total = static_cast<std::int64_t>((click2 + kStationRate / 2) * ratio);
  std::vector<float> out;
  int unequal = 0;
  std::int64_t pulled = 0;
  for (std::size_t i = 0; pulled < total; ++i) {
    const int frames = kMixedSizes[i % kMixedSizes.size()];
    tx.Pull(device.data(), frames, source);
    for (int n = 0; n < frames; ++n) {
      const float v = device[static_cast<std::size_t>(n * c.channels)];
      for (int ch = 1; ch < c.channels; ++ch) {
        if (device[static_cast<std::size_t>(n * c.channels + ch)] != v) ++unequal;
      }
      out.push_back(v);
    }
    pulled += frames;
    ASSERT_LE(static_cast<double>(source.requested) * ratio,
              static_cast<double>(pulled) + kStationBlockFrames * ratio + 1)
        << "after " << pulled << " frames";
  }
  EXPECT_EQ(unequal, 0);
  EXPECT_EQ(source.badBlocks, 0);

  const double at1 = static_cast<double>(click1) * ratio;
  const double at2 = static_cast<double>(click2) * ratio;
  const double lead = tx.Latency() * c.rate;
  const double peak1 = PeakNear(out, at1 + lead);
  const double peak2 = PeakNear(out, at2 + lead);
  EXPECT_GT(tx.Latency(), 0.0);
  EXPECT_NEAR((peak1 - at1) / c.rate, tx.Latency(), 0.001);
  EXPECT_NEAR(peak2 - peak1, at2 - at1, 0.5);
  for (auto n = static_cast<std::size_t>(at1 + 8000); n < static_cast<std::size_t>(at2 - 8000);
       ++n) {
    ASSERT_EQ(out[n], 0.0f) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, RateTiming,
                         ::testing::Values(TimingCase{48000, 2}, TimingCase{48000, 1},
                                           TimingCase{44100, 2}, TimingCase{44100, 8}));

// At the station's own rate nothing is filtered: the first channel passes bit for bit.
TEST(RateBypass, SamplesPassUnchanged) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> signal(50000);
    for (float& v : signal) v = noise(random);

    ReceiveConverter rx(kStationRate, channels);
    EXPECT_TRUE(rx.Bypassed());
    EXPECT_EQ(rx.Latency(), 0.0);
    std::vector<float> device(signal.size() * static_cast<std::size_t>(channels));
    for (std::size_t n = 0; n < signal.size(); ++n) {
      device[n * static_cast<std::size_t>(channels)] = signal[n];
      if (channels == 2) device[n * 2 + 1] = -signal[n];
    }
    Recorder recorder;
    std::size_t pushed = 0;
    for (std::size_t i = 0; pushed < signal.size(); ++i) {
      const auto frames =
          std::min<std::size_t>(kMixedSizes[i % kMixedSizes.size()], signal.size() - pushed);
      rx.Push(device.data() + pushed * static_cast<std::size_t>(channels), static_cast<int>(frames),
              recorder);
      pushed += frames;
    }
    ASSERT_EQ(recorder.samples.size(), signal.size() / kStationBlockFrames * kStationBlockFrames);
    EXPECT_EQ(recorder.unequalChannels, 0);
    for (std::size_t n = 0; n < recorder.samples.size(); ++n) {
      ASSERT_EQ(recorder.samples[n], signal[n]) << n;
    }

    TransmitConverter tx(kStationRate, channels);
    EXPECT_TRUE(tx.Bypassed());
    EXPECT_EQ(tx.Latency(), 0.0);
    Source source([&](std::int64_t n) { return signal[static_cast<std::size_t>(n)]; });
    std::vector<float> out(device.size());
    std::size_t pulled = 0;
    for (std::size_t i = 0; pulled + 8192 < signal.size(); ++i) {
      const int frames = kMixedSizes[i % kMixedSizes.size()];
      tx.Pull(out.data() + pulled * static_cast<std::size_t>(channels), frames, source);
      pulled += static_cast<std::size_t>(frames);
    }
    EXPECT_EQ(source.requested, static_cast<std::int64_t>((pulled + 89) / 90 * 90));
    for (std::size_t n = 0; n < pulled * static_cast<std::size_t>(channels); ++n) {
      ASSERT_EQ(out[n], signal[n / static_cast<std::size_t>(channels)]) << n;
    }
  }
}

// After Reset, silence in gives silence out in both directions: no held samples and no
// filter tail of the tone before it.
TEST(RateReset, ForgetsTheToneBefore) {
  for (int rate : {48000, 44100, 12000}) {
    SCOPED_TRACE(rate);
    bool loud = true;
    auto tone = [&](std::int64_t n) {
      return loud ? static_cast<float>(std::sin(0.7 * static_cast<double>(n))) : 0.0f;
    };
    Source source(tone);
    TransmitConverter tx(rate, 2);
    ReceiveConverter rx(rate, 2);
    Recorder recorder;
    std::vector<float> device(2 * 1000);
    // 1000-frame buffers leave part of a block and of the filter's output held.
    for (int i = 0; i < 7; ++i) {
      tx.Pull(device.data(), 1000, source);
      rx.Push(device.data(), 1000, recorder);
    }
    ASSERT_FALSE(recorder.samples.empty());
    tx.Reset();
    rx.Reset();
    loud = false;
    recorder.samples.clear();
    for (int i = 0; i < 20; ++i) {
      tx.Pull(device.data(), 1000, source);
      for (float v : device) ASSERT_EQ(v, 0.0f);
      rx.Push(device.data(), 1000, recorder);
    }
    ASSERT_GE(recorder.samples.size(),
              static_cast<std::size_t>(20000LL * kStationRate / rate - 90));
    for (float v : recorder.samples) ASSERT_EQ(v, 0.0f);
  }
}

TEST(RateConverter, RefusesDevicesOutOfRange) {
  for (auto [rate, channels] : {std::pair{7999, 2}, {192001, 2}, {48000, 0}, {48000, 9}}) {
    EXPECT_THROW(ReceiveConverter(rate, channels), std::invalid_argument);
    EXPECT_THROW(TransmitConverter(rate, channels), std::invalid_argument);
  }
}

}  // namespace
}  // namespace dalmire
