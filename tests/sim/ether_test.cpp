/*
 * Checks the simulated band, where an Ether carries sound between nodes in steps of 90 frames at
 * 12000 frames a second. ToneNode stands in for a station: the Ether asks it whether it sends or
 * receives, pulls a sine from it or hands it the mixed sound, and tells it the new time after a
 * step. The tests then measure tones and noise in what was heard. Further down, the clock-drift
 * resampler and the calendar conversion are tested alone, and a real SimStation is stepped by hand
 * to measure sound server latency.
 */
#include "sim/ether.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "common/test_run.h"
#include "modem/channel.h"

namespace dalmire {
namespace {

constexpr double kFullTurn = 2.0 * std::numbers::pi;

// A stand-in for a station: sends a unit tone while transmitting, keeps what it hears.
class ToneNode : public EtherNode {
 public:
  explicit ToneNode(double hz = 1500.0) : hz_(hz) {}
  // The two flags are set by the test and are independent, so a node can claim to send and receive
  // at once.
  bool transmitting = false;
  bool receiving = false;
  std::vector<float> heard;
  // Frames sent so far, which is also the sine's phase counter: it carries over between calls, so
  // the tone has no jump at step boundaries.
  std::int64_t sent = 0;
  std::vector<std::int64_t> advances;

  bool Transmitting() const override { return transmitting; }
  bool Receiving() const override { return receiving; }
  void Transmit(float* out, int frames) override {
    for (int i = 0; i < frames; ++i, ++sent) {
      out[2 * i] = out[2 * i + 1] = static_cast<float>(std::sin(kFullTurn * hz_ * sent / kSimRate));
    }
  }
  void Receive(const float* in, int frames) override {
    for (int i = 0; i < frames; ++i) {
      // Both stereo channels must carry the same sound, so keeping the left one loses nothing.
      EXPECT_EQ(in[2 * i], in[2 * i + 1]);
      heard.push_back(in[2 * i]);
    }
  }
  void AdvanceTo(std::int64_t frames) override { advances.push_back(frames); }

 private:
  double hz_;
};

// Correlates x with a phasor at hz. A real tone of amplitude A has half of it at the positive
// frequency, hence the factor 2 to get A back. Other tones cancel out fully when x holds whole
// cycles of them: 45000 frames are 3.75 s, which is 5625 cycles of 1500 Hz and 6375 of 1700 Hz.
double ToneAmplitude(const std::vector<float>& x, double hz) {
  std::complex<double> sum;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sum += double{x[i]} * std::polar(1.0, -kFullTurn * hz * i / kSimRate);
  }
  return 2.0 * std::abs(sum) / static_cast<double>(x.size());
}

// Mean square, so a sine of amplitude A counts as A * A / 2.
double Power(const std::vector<float>& x) {
  double p = 0.0;
  for (const float s : x) p += double{s} * s;
  return p / static_cast<double>(x.size());
}

TEST(Ether, EachReceiverHearsTheOthersAtTheirPathSnrOverTheChannelNoise) {
  ChannelSettings channel;
  channel.snrDb = 10.0;
  Ether ether(channel);
  ToneNode near(1500.0), far(1700.0), listener;
  near.transmitting = far.transmitting = true;
  listener.receiving = true;
  ether.Add(near);
  ether.Add(far);
  ether.Add(listener);
  // Nodes are numbered in the order they were added, sender first: this is the path from far (1)
  // to listener (2).
  ether.SetPath(1, 2, {true, 0.0, std::nullopt});  // 10 dB below the channel
  ether.RunTo(500 * Ether::kStepFrames);

  ASSERT_EQ(listener.heard.size(), 45000u);
  const double nearAmplitude = ToneAmplitude(listener.heard, 1500.0);
  const double farAmplitude = ToneAmplitude(listener.heard, 1700.0);
  EXPECT_NEAR(nearAmplitude, 1.0, 0.01);
  // 10 dB less power is an amplitude of 10^(-0.5), about 0.316.
  EXPECT_NEAR(farAmplitude, std::pow(10.0, -10.0 / 20.0), 0.01);
  // What is left after taking away both tones, about 0.5 and 0.05, is the noise power.
  const double noise =
      Power(listener.heard) - nearAmplitude * nearAmplitude / 2 - farAmplitude * farAmplitude / 2;
  // The noise follows the channel's 10 dB setting; the weaker path lowers its sender's tone and
  // leaves the noise floor alone.
  EXPECT_NEAR(noise / NoiseVarianceFor(10.0), 1.0, 0.03);
}

TEST(Ether, SendersAndPausedNodesHearNothingAndNoPathOffCarriesSound) {
  Ether ether(ChannelSettings{});
  ToneNode sender, paused, cutOff, listener, sender2(1700.0);
  sender.transmitting = sender2.transmitting = true;
  cutOff.receiving = listener.receiving = true;
  // A node whose flags say both hears nothing: the sound card is sending.
  sender2.receiving = true;
  for (ToneNode* node : {&sender, &paused, &cutOff, &listener, &sender2}) ether.Add(*node);
  // Node 2 is cut off from both senders, 0 and 4, while the listener still hears them.
  ether.SetPath(0, 2, {false, 0.0, std::nullopt});
  ether.SetPath(4, 2, {false, 0.0, std::nullopt});
  ether.RunTo(300 * Ether::kStepFrames);

  EXPECT_TRUE(sender.heard.empty());
  EXPECT_TRUE(sender2.heard.empty());
  EXPECT_TRUE(paused.heard.empty());
  EXPECT_EQ(sender.sent, 27000);
  // A receiver with no open path still gets all 300 * 90 frames, holding just noise; that is why
  // the next check allows a small amplitude instead of zero.
  ASSERT_EQ(cutOff.heard.size(), 27000u);
  EXPECT_LT(ToneAmplitude(cutOff.heard, 1500.0), 0.02);
  EXPECT_NEAR(ToneAmplitude(listener.heard, 1500.0), 1.0, 0.02);
  EXPECT_NEAR(ToneAmplitude(listener.heard, 1700.0), 1.0, 0.02);
}

TEST(Ether, TimeMovesInWholeStepsAndEveryNodeCatchesUpAfterEach) {
  Ether ether(ChannelSettings{});
  ToneNode a, b;
  ether.Add(a);
  ether.Add(b);
  ether.RunTo(1000);  // 11.1 steps: rounded up to 12
  EXPECT_EQ(ether.Now(), 1080);
  // The target is already reached, so no step runs; a further one would add a thirteenth entry to
  // the advances compared below.
  ether.RunTo(1080);
  EXPECT_EQ(ether.Now(), 1080);
  std::vector<std::int64_t> expected;
  for (std::int64_t t = 90; t <= 1080; t += 90) expected.push_back(t);
  EXPECT_EQ(a.advances, expected);
  EXPECT_EQ(b.advances, expected);
}

TEST(Ether, TheSameSeedGivesTheSameBandAndAnotherSeedAnother) {
  auto listen = [](std::uint64_t seed) {
    ChannelSettings channel;
    channel.seed = seed;
    channel.fading = Fading::kModerate;
    channel.offsetHz = 7.0;
    // A fresh Ether for each call, so that the random sequences start over from the seed and equal
    // seeds can match sample for sample.
    Ether ether(channel);
    ToneNode sender, listener;
    sender.transmitting = true;
    listener.receiving = true;
    ether.Add(sender);
    ether.Add(listener);
    ether.RunTo(kSimRate);
    return listener.heard;
  };
  EXPECT_EQ(listen(5), listen(5));
  EXPECT_NE(listen(5), listen(6));
}

TEST(DriftResampler, AFastCardRecordsMoreSamplesAndHearsTonesLower) {
  struct Case {
    double ppm;
    std::size_t recorded;  // from 90000 samples played
  };
  for (const Case c : {Case{1000.0, 90090}, Case{-1000.0, 89910}, Case{0.0, 90000}}) {
    SCOPED_TRACE(c.ppm);
    DriftResampler drift(c.ppm);
    std::vector<float> played(90), block, recorded;
    for (int step = 0; step < 1000; ++step) {
      for (int i = 0; i < 90; ++i) {
        // The phase counts over all steps, so the tone runs on smoothly from block to block.
        played[static_cast<std::size_t>(i)] =
            static_cast<float>(std::cos(kFullTurn * 1500.0 * (step * 90 + i) / kSimRate));
      }
      // At 1000 ppm, 90 played samples are worth 90.09 recorded ones, so the block length has to
      // vary and the fraction must carry over between calls. Over 1000 blocks this adds up to
      // 90090.
      const int n = drift.Process(played.data(), 90, block);
      ASSERT_EQ(static_cast<std::size_t>(n), block.size());
      recorded.insert(recorded.end(), block.begin(), block.end());
    }
    EXPECT_EQ(recorded.size(), c.recorded);
    // The same tone, sampled faster, sits lower in the card's own frequency scale.
    const double expected = 1500.0 / (1.0 + c.ppm * 1e-6);
    double best = 0.0, bestAmplitude = 0.0;
    // The recording lasts about 7.5 s, so the peak is some tenths of a hertz wide, and steps of
    // 0.01 Hz find its top well within the tolerance.
    for (double f = expected - 0.5; f <= expected + 0.5; f += 0.01) {
      const double a = ToneAmplitude(recorded, f);
      if (a > bestAmplitude) {
        bestAmplitude = a;
        best = f;
      }
    }
    EXPECT_NEAR(best, expected, 0.02);
    // Linear interpolation loses at most cos(pi f / fs) half-way between two samples.
    EXPECT_LE(bestAmplitude, 1.0 + 1e-6);
    // Half a turn times 1500 / 12000 is 22.5 degrees, so the bound is about 0.924.
    EXPECT_GT(bestAmplitude, std::cos(kFullTurn / 2 * 1500.0 / kSimRate));
  }
}

TEST(Ether, AReceiverWithDriftGetsItsOwnNumberOfFrames) {
  ChannelSettings channel;
  channel.driftPpm = 500.0;
  Ether ether(channel);
  ToneNode listener;
  listener.receiving = true;
  ether.Add(listener);
  ether.RunTo(90000);
  // 90000 * 1.0005 = 90045. The band itself still advances 90000 frames; the extra ones exist on
  // the receiver's side.
  EXPECT_EQ(listener.heard.size(), 90045u);
}

TEST(CalendarTime, LocalTimeAndCalendarSecondsConvertBothWays) {
  struct Case {
    LocalTime time;
    std::int64_t seconds;
  };
  // The seconds count from 1970 with no time zone applied. The cases cover a leap day and the
  // second before the epoch, where -1 must round down to the previous day instead of towards zero.
  for (const Case c :
       {Case{{2026, 12, 15, 12, 0, 0}, 1797336000}, Case{{1970, 1, 1, 0, 0, 0}, 0},
        Case{{2028, 2, 29, 23, 59, 59}, 1835481599}, Case{{1969, 12, 31, 23, 59, 59}, -1}}) {
    EXPECT_EQ(CalendarSecondsOf(c.time), c.seconds);
    const LocalTime back = LocalTimeOf(c.seconds);
    EXPECT_EQ((std::array{back.year, back.month, back.day, back.hour, back.minute, back.second}),
              (std::array{c.time.year, c.time.month, c.time.day, c.time.hour, c.time.minute,
                          c.time.second}));
  }
}

}  // namespace
}  // namespace dalmire

namespace dalmire {
namespace {

// A station behind a sound server: the band hears it a latency late and after its stream
// stops, and it is deaf while that queue plays out and for the switch back to receiving.
TEST(SoundServerModel, LatencyTailAndDeafTimeAfterTransmitting) {
  const test_files::TempFolder temp(test_files::TestFolderPrefix());
  const std::filesystem::path folder = temp.path();
  {
    SimStation station(folder, 0);
    // 200 ms of latency and 60 ms for the switch back, which are 2400 and 720 frames.
    station.SetSoundServer({200, 60});
    ASSERT_TRUE(station.Start());
    station.Get().Rx().Decoder().SetSquelchLevel(-1);  // a clear channel
    station.Type("e");
    ASSERT_TRUE(station.Transmitting());
    std::vector<float> out(2 * Ether::kStepFrames);
    std::int64_t frames = 0;
    std::int64_t firstSound = -1;
    std::int64_t lastSound = -1;
    std::int64_t stoppedAt = -1;
    // Transmitting() stays true while the queue plays out, after the station's own state has
    // changed, so the loop also sees the tail. The limit of 60 s ends it should the sound not
    // stop.
    while (station.Transmitting() && frames < 12000 * 60) {
      station.Transmit(out.data(), Ether::kStepFrames);
      for (int i = 0; i < Ether::kStepFrames; ++i) {
        if (out[2 * static_cast<std::size_t>(i)] != 0.0f) {
          if (firstSound < 0) firstSound = frames + i;
          lastSound = frames + i;
        }
      }
      frames += Ether::kStepFrames;
      station.AdvanceTo(frames);
      // Noted at the end of the step in which the state changed, so it is a multiple of 90 frames.
      if (stoppedAt < 0 && station.Get().State() != LinkState::kTransmitting) stoppedAt = frames;
    }
    EXPECT_EQ(firstSound, 2400 + 1);  // 200 ms of silence first; the tone starts at zero
    ASSERT_GT(stoppedAt, 0);
    // The queue still played after the stream stopped, and the receiver was deaf for it
    // and 60 ms more.
    EXPECT_GE(lastSound, stoppedAt);
    EXPECT_EQ(station.DeafFrames(), 2400 + 720);
    EXPECT_FALSE(station.Receiving());
    // 3120 / 90 gives 34 whole steps, or 3060 frames; the one added makes 3150, enough to outlast
    // the whole deaf time.
    for (int i = 0; i < 3120 / Ether::kStepFrames + 1; ++i) {
      frames += Ether::kStepFrames;
      station.AdvanceTo(frames);
    }
    EXPECT_TRUE(station.Receiving());
    station.Shutdown();
  }
}

}  // namespace
}  // namespace dalmire
