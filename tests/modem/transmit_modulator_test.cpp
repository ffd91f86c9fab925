#include "modem/transmit_modulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modem/offline.h"

namespace dalmire {
namespace {

struct ToneRun {
  int tone;
  int frames;
  friend bool operator==(const ToneRun&, const ToneRun&) = default;
};

std::ostream& operator<<(std::ostream& os, const ToneRun& r) {
  return os << "{" << r.tone << ", " << r.frames << "}";
}

// Drives the modulator one frame at a time and records runs of sounding tone positions
// until `frames` frames were written.
struct Rig {
  ModemSettings settings;
  ModemFlags flags;
  StringTxHost host;
  TransmitModulator modulator{settings, flags, host};
  std::vector<float> samples;
  int firstEmpty = -1;

  std::vector<ToneRun> Runs(int frames) {
    std::vector<ToneRun> runs;
    float out[2];
    for (int i = 0; i < frames; ++i) {
      const int empty = modulator.Fill(out, 1);
      if (empty >= 0 && firstEmpty < 0) firstEmpty = i;
      samples.push_back(out[0]);
      EXPECT_EQ(out[0], out[1]);
      const int tone = modulator.SoundingTone();
      if (runs.empty() || runs.back().tone != tone) {
        runs.push_back({tone, 1});
      } else {
        ++runs.back().frames;
      }
    }
    return runs;
  }
};

TEST(TransmitModulator, CapitalAThenSmallBAtEachSpeed) {
  for (const auto& speed : kSpeeds) {
    Rig rig;
    rig.settings.speedFactor = speed.factor;
    rig.host.Append("Ab");
    const int s = static_cast<int>(speed.factor * 4096);
    const auto runs = rig.Runs(s / 2 + (s / 2 + 1) + s / 2 + (s / 2 + 1) + 100);
    // The fresh transmitter idles at position 0 until its first boundary, S/2 frames in.
    const std::vector<ToneRun> expected = {
        {0, s / 2}, {2, s / 2 + 1}, {32, s / 2}, {2, s / 2 + 1 + 100}};
    EXPECT_EQ(runs, expected) << speed.label;
    EXPECT_EQ(rig.firstEmpty, s / 2 + (s / 2 + 1) + s / 2 + (s / 2 + 1)) << speed.label;
    EXPECT_EQ(rig.host.Sent(), "Ab");
  }
}

TEST(TransmitModulator, LeadAndTailFrameCountsMatchTheSpeedTable) {
  struct Case {
    float factor;
    int lead, tail;
  };
  const Case cases[] = {
      {1.0f, 2049, 2048}, {1.5f, 3073, 3072}, {2.0f, 4097, 4096}, {3.0f, 6145, 6144}};
  for (const auto& c : cases) {
    Rig rig;
    rig.settings.speedFactor = c.factor;
    rig.host.Append("Qa");  // lead 17, tail 29
    const auto runs = rig.Runs((c.lead - 1) + c.lead + c.tail + 10);
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(runs[1].tone, 18);
    EXPECT_EQ(runs[1].frames, c.lead);
    EXPECT_EQ(runs[2].tone, (18 + 29 + 1) % 33);
    EXPECT_EQ(runs[2].frames, c.tail);
  }
}

TEST(TransmitModulator, ToneFrequencies) {
  struct Case {
    int position;
    float offset;
    double hz;
  };
  const Case cases[] = {{0, 350.0f, 1350.0},
                        {16, 350.0f, 1490.625},
                        {32, 350.0f, 1631.25},
                        {0, 0.0f, 1000.0},
                        {32, 0.0f, 1281.25}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(TransmitModulator::ToneFrequency(c.position, c.offset, 3), c.hz);
  }
}

// The idle tone of a fresh transmitter is position 0; count its zero crossings over one
// second to check the output really is that frequency at unit amplitude.
TEST(TransmitModulator, OutputIsUnitSineAtTheTonePosition) {
  for (const float offset : {350.0f, 0.0f}) {
    Rig rig;
    rig.settings.speedFactor = 3.0f;  // first boundary only after 6144 frames
    rig.settings.centreOffset = offset;
    rig.Runs(6000);
    int crossings = 0;
    float peak = 0;
    for (std::size_t i = 1; i < rig.samples.size(); ++i) {
      if ((rig.samples[i - 1] < 0) != (rig.samples[i] < 0)) ++crossings;
      peak = std::max(peak, std::fabs(rig.samples[i]));
    }
    const double expectedHz = 1000.0 + offset;
    EXPECT_NEAR(crossings / 2.0 / (6000.0 / 12000.0), expectedHz, 2.0);
    EXPECT_NEAR(peak, 1.0f, 1e-3);
    EXPECT_EQ(rig.samples[0], 0.0f);
  }
}

// The echo (which characters, which colour) is the station's; the modulator hands on
// every character it takes, carriage return and backspace included.
TEST(TransmitModulator, EveryCharacterTakenIsHandedOn) {
  for (const char* text : {"Ab", "a\r\nb\bc"}) {
    Rig rig;
    rig.settings.speedFactor = 1.0f;
    rig.host.Append(text);
    rig.Runs(20 * 4100);
    EXPECT_EQ(rig.host.Sent(), text);
  }
}

TEST(TransmitModulator, CarriageReturnMovesOnePositionAndBackspaceIsSent) {
  Rig rig;
  rig.settings.speedFactor = 1.0f;
  rig.host.Append("\r\b");
  const auto runs = rig.Runs(2048 + 2049 + 2049 + 2048 + 10);
  const std::vector<ToneRun> expected = {
      {0, 2048}, {1, 2049}, {(1 + 27 + 1) % 33, 2049}, {(29 + 31 + 1) % 33, 2048 + 10}};
  EXPECT_EQ(runs, expected);
}

TEST(TransmitModulator, EmptyBoxAfterTailKeepsSteppingAndRequestsReceive) {
  Rig rig;
  rig.settings.speedFactor = 1.0f;
  rig.host.Append("A");  // 2 then 32
  const auto runs = rig.Runs(2048 + 2049 + 2048 + 2049 + 2048 + 2049 + 10);
  // Each empty boundary repeats the tail step half a character later.
  const std::vector<ToneRun> expected = {
      {0, 2048}, {2, 2049}, {32, 2048 + 2049}, {29, 2048 + 2049}, {26, 10}};
  EXPECT_EQ(runs, expected);
  EXPECT_EQ(rig.host.ReceiveRequests(), 2);
}

TEST(TransmitModulator, EmptyBoxAfterSpaceHoldsASteadyTone) {
  Rig rig;
  rig.settings.speedFactor = 1.0f;
  rig.host.Append(" ");
  const auto runs = rig.Runs(2048 + 3 * 2049 + 5);
  const std::vector<ToneRun> expected = {{0, 2048}, {1, 3 * 2049 + 5}};
  EXPECT_EQ(runs, expected);
  EXPECT_EQ(rig.host.ReceiveRequests(), 3);
}

class ConstantImage : public ImageSampleSource {
 public:
  float NextSample() override {
    ++calls;
    return 0.25f;
  }
  int calls = 0;
};

TEST(TransmitModulator, ImageSamplesOnlyOnceTheBoxIsEmptyAtCallbackStart) {
  Rig rig;
  ConstantImage image;
  rig.modulator.SetImageSource(&image);
  rig.settings.speedFactor = 1.0f;
  rig.flags.imageSending = true;
  rig.host.Append("e");
  std::vector<float> buffer(2 * 90);
  // Text first: no image sample while the box held text at the start of a callback.
  int callbacks = 0;
  while (rig.host.TxLength() > 0) {
    rig.modulator.Fill(buffer.data(), 90);
    ++callbacks;
    ASSERT_LT(callbacks, 1000);
  }
  EXPECT_EQ(image.calls, 0);
  rig.modulator.Fill(buffer.data(), 90);
  EXPECT_EQ(image.calls, 90);
  for (float s : buffer) EXPECT_EQ(s, 0.25f);
}

TEST(TransmitModulator, SpeedChangeTakesEffectAtTheNextBoundary) {
  Rig rig;
  rig.settings.speedFactor = 1.0f;
  rig.host.Append("ab");
  auto runs = rig.Runs(2048 + 100);  // 'a' has just started at 6 baud
  rig.settings.speedFactor = 3.0f;
  runs = rig.Runs(6144);
  // 'a' ends when its clock passes the new, longer limit: 6145 frames in all.
  ASSERT_GE(runs.size(), 2u);
  EXPECT_EQ(runs[0].tone, 2);
  EXPECT_EQ(runs[0].frames, 6145 - 100);
  EXPECT_EQ(runs[1].tone, 5);
}

}  // namespace
}  // namespace dalmire
