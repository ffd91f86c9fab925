/*
 * Drives the receive front end block by block, then the whole receiver through stereo callbacks.
 * FrontRig feeds mono samples straight to the front end and returns the last tone peak, while the
 * receiver tests use small sinks that collect what is handed out. Along the way the tests fix the
 * gain, the search band, the smoothing rate and the way samples gather into blocks of 256.
 */
#include "modem/receive_front_end.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modem/receiver.h"

namespace dalmire {
namespace {

// The phase starts at zero on every call. At 1500 Hz a cycle is 8 samples and a block holds 32 of
// them, so block-long pieces from separate calls join without a jump.
std::vector<float> Sine(double hz, int n, double amplitude = 1.0) {
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i)
    v[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / 12000));
  return v;
}

// The settings must be declared before the front end, which is constructed from them. Tests change
// them after construction and expect the next Feed to follow.
struct FrontRig {
  ModemSettings settings;
  ReceiveFrontEnd front{settings};
  int Feed(const std::vector<float>& samples) {
    int peak = 0;
    front.BeginCallback();
    // Only whole blocks are processed; a shorter tail is dropped, and input under one block
    // returns 0.
    for (std::size_t pos = 0; pos + kBlockSize <= samples.size(); pos += kBlockSize) {
      peak = front.ProcessBlock(samples.data() + pos);
    }
    return peak;
  }
};

TEST(ReceiveFrontEnd, SilenceLeavesSpectraAtZeroAndGainAtItsCeiling) {
  FrontRig rig;
  EXPECT_EQ(rig.Feed(std::vector<float>(40 * kBlockSize, 0.0f)), 0);
  for (int k = 0; k < kSpectrumBins; ++k) {
    ASSERT_EQ(rig.front.Smoothed()[k], 0.0f);
    ASSERT_EQ(rig.front.RawSmoothed()[k], 0.0f);
  }
  // A tiny sample after silence is levelled by 0.29 / 0.0006 (about 483) and scaled by 4.
  std::vector<float> block(kBlockSize, 0.0f);
  // The expected history value is 1e-6 x 483.3 x 4, about 0.00193.
  block[0] = 1e-6f;
  rig.Feed(block);
  EXPECT_NEAR(rig.front.NewestHistoryRow()[0], 1e-6 * (0.29 / 0.0006) * 4.0, 1e-9);
}

TEST(ReceiveFrontEnd, FullScaleReachesTheHistoryAsFourWithAgcOff) {
  FrontRig rig;
  rig.settings.agc = AgcMode::Off;
  std::vector<float> block(kBlockSize);
  for (int i = 0; i < kBlockSize; ++i) block[i] = (i % 2) ? 1.0f : -1.0f;
  rig.Feed(block);
  // Exact comparison works because multiplying a float by 4 only changes its exponent.
  for (int i = 0; i < kBlockSize; ++i) ASSERT_EQ(rig.front.NewestHistoryRow()[i], block[i] * 4.0f);
}

TEST(ReceiveFrontEnd, AgcLevelsALoudSineToItsTarget) {
  // The levelled peak settles near 0.29, so the history holds about 4 x 0.29.
  for (const AgcMode mode : {AgcMode::Fast, AgcMode::Slow}) {
    FrontRig rig;
    rig.settings.agc = mode;
    // 200 blocks are about 4.3 s of audio, time for the gain to settle in either mode.
    rig.Feed(Sine(1500, 200 * kBlockSize, 0.8));
    float peak = 0;
    for (int i = 0; i < kBlockSize; ++i)
      peak = std::max(peak, std::fabs(rig.front.NewestHistoryRow()[i]));
    EXPECT_NEAR(peak, 4 * 0.29, 0.05);
  }
}

TEST(ReceiveFrontEnd, SineAt1500HzPeaksAtBin512) {
  FrontRig rig;
  // Bins are 12000 / 4096 Hz apart, about 2.93 Hz, which puts 1500 Hz on bin 512 exactly.
  EXPECT_EQ(rig.Feed(Sine(1500, 40 * kBlockSize)), 512);
  EXPECT_EQ(rig.front.RawPeak(), 512);
  // With the 1150 Hz centre the band ends below the tone.
  FrontRig low;
  low.settings.centreOffset = 0.0f;
  const int peak = low.Feed(Sine(1500, 40 * kBlockSize));
  // The band runs from 318 up to but not including 467, so the peak found is whatever is strongest
  // inside it, not the tone.
  EXPECT_GE(peak, 318);
  EXPECT_LE(peak, 466);
}

TEST(ReceiveFrontEnd, ReceiveBandFollowsTheCentreOffset) {
  EXPECT_EQ(BandFor(350.0f).lo, 437);
  EXPECT_EQ(BandFor(350.0f).hi, 586);
  EXPECT_EQ(BandFor(0.0f).lo, 318);
  EXPECT_EQ(BandFor(0.0f).hi, 467);
}

TEST(ReceiveFrontEnd, PeakBinTiesKeepTheLowerBinAndZeroMeansNone) {
  std::vector<float> s(kSpectrumBins, 0.0f);
  EXPECT_EQ(PeakBin(s.data(), {437, 586}), 0);
  s[450] = 2.0f;
  s[460] = 2.0f;
  EXPECT_EQ(PeakBin(s.data(), {437, 586}), 450);
  // The lower limit belongs to the band and the upper does not, so 586 and 436 are the nearest
  // bins on either side that must be ignored.
  s[586] = 9.0f;  // outside the band
  s[436] = 9.0f;
  EXPECT_EQ(PeakBin(s.data(), {437, 586}), 450);
}

// 1500 Hz fills whole cycles in a block, so once the history is full every block gives
// the same magnitude and the smoothing's approach ratio shows directly.
TEST(ReceiveFrontEnd, SmoothingWeightPerAveragingSetting) {
  struct Case {
    Averaging averaging;
    double step;  // share of the remaining difference closed per block
  };
  const Case cases[] = {{Averaging::Fast, 0.4}, {Averaging::Slow, 0.13333333}};
  for (const auto& c : cases) {
    FrontRig rig;
    rig.settings.agc = AgcMode::Off;
    rig.settings.averaging = c.averaging;
    rig.Feed(Sine(1500, 18 * kBlockSize));
    std::vector<double> s;
    for (int i = 0; i < 3; ++i) {
      rig.Feed(Sine(1500, kBlockSize));
      s.push_back(rig.front.Smoothed()[512]);
    }
    // Successive steps shrink by one minus the weight. With 0.4, a remaining difference of 10
    // becomes 6 and then 3.6, so the steps are 4 and 2.4 and their ratio is 0.6.
    EXPECT_NEAR((s[2] - s[1]) / (s[1] - s[0]), 1.0 - c.step, 1e-3);
  }
}

class PeakCounter : public ReceiveOutput {
 public:
  void TonePeak(int bin) override { peaks.push_back(bin); }
  void Decoded(std::uint8_t, bool) override {}
  std::vector<int> peaks;
};

TEST(Receiver, EachBlockHandsOutItsTonePeak) {
  ModemSettings settings;
  ModemFlags flags;
  PeakCounter out;
  Receiver receiver(settings, flags, &out);
  // The extra 100 samples do not complete a block, so exactly 20 peaks are due.
  const auto mono = Sine(1500, 20 * kBlockSize + 100);
  std::vector<float> stereo(2 * mono.size());
  // Only the left channel carries the tone; the right stays at zero.
  for (std::size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = mono[i];
  receiver.Process(stereo.data(), static_cast<int>(mono.size()));
  ASSERT_EQ(out.peaks.size(), 20u);
  EXPECT_EQ(out.peaks.back(), 512);
  EXPECT_EQ(out.peaks.back(), receiver.FrontEnd().TonePeak());
}

TEST(Receiver, BlocksCloseOnThe256thSampleAcrossCallbacks) {
  ModemSettings settings;
  ModemFlags flags;
  Receiver receiver(settings, flags, nullptr);
  std::vector<float> stereo(2 * 90, 0.0f);
  receiver.Process(stereo.data(), 90);
  receiver.Process(stereo.data(), 90);
  // 90 + 90 + 75 makes 255 samples, one short of a block, so the count must still be zero.
  receiver.Process(stereo.data(), 75);
  EXPECT_EQ(receiver.Blocks(), 0u);
  receiver.Process(stereo.data(), 1);  // the 256th
  EXPECT_EQ(receiver.Blocks(), 1u);
  // The 257th sample opens the next block and must not close one.
  receiver.Process(stereo.data(), 1);
  EXPECT_EQ(receiver.Blocks(), 1u);
}

class SampleCounter : public ImageSampleSink {
 public:
  void PushSample(float s) override { samples.push_back(s); }
  std::vector<float> samples;
};

TEST(Receiver, RawLeftSamplesGoToTheImageReceiverOnlyWhileReceivingAnImage) {
  ModemSettings settings;
  ModemFlags flags;
  SampleCounter image;
  Receiver receiver(settings, flags, nullptr);
  receiver.SetImageSink(&image);
  // Samples are interleaved left, right. The right is -1 throughout, so any of it reaching the
  // sink would show.
  const float stereo[6] = {0.5f, -1.0f, 0.25f, -1.0f, 0.125f, -1.0f};
  receiver.Process(stereo, 3);
  EXPECT_TRUE(image.samples.empty());
  // The first Process call ran with this flag off and delivered nothing; the same samples now
  // arrive unscaled and in order.
  flags.imageReceiving = true;
  flags.imageOnAir = true;
  receiver.Process(stereo, 3);
  EXPECT_EQ(image.samples, (std::vector<float>{0.5f, 0.25f, 0.125f}));
  EXPECT_FALSE(flags.imageOnAir);  // cleared at every receive callback
}

}  // namespace
}  // namespace dalmire
