// Text through the transmit modulator and back through the receiver.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "modem/channel.h"
#include "modem/offline.h"

namespace dalmire {
namespace {

// Lower case, capitals, digits, punctuation, the five code-page symbols, line feed.
const std::string kEveryClass =
    "cq de vk2xyz. The QUICK brown fox 0123456789 @~=[\\]^_{|}`!\"#$%&'()*+-/:;<>,?\n"
    "\xB1\xF7\xB0\xD7\xA3 end";

std::string Framed(const std::string& text) { return " \n" + text + "\n "; }

// What arrives of a framed transmission: the leading blank decodes against the idle
// tone's step, the closing blank has no successor to complete it.
std::string Expected(const std::string& text) { return " \n" + text + "\n"; }

class Loopback : public ::testing::TestWithParam<std::tuple<float, float>> {};

TEST_P(Loopback, DecodesExactly) {
  const auto [factor, offset] = GetParam();
  ModemSettings settings;
  settings.speedFactor = factor;
  settings.centreOffset = offset;
  const auto audio = ModulateText(settings, Framed(kEveryClass));
  const auto result = DemodulateSamples(settings, audio);
  EXPECT_EQ(result.characters, Expected(kEveryClass));
}

INSTANTIATE_TEST_SUITE_P(AllSpeedsAndCentres, Loopback,
                         ::testing::Combine(::testing::Values(1.0f, 1.5f, 2.0f, 3.0f),
                                            ::testing::Values(350.0f, 0.0f)));

TEST(Loopback, UnknownBytesArriveAsSpacesAndTheStrokedOAsDegree) {
  ModemSettings settings;
  settings.speedFactor = 1.0f;
  const std::string sent = "a\tb\rc\xE9\xF8";
  const auto result = DemodulateSamples(settings, ModulateText(settings, Framed(sent)));
  EXPECT_EQ(result.characters, Expected("a b c \xB0"));
}

TEST(Loopback, SpeedEstimateFollowsTheSymbolLength) {
  // A tone lasts 12, 16 and 24 blocks of 256 samples at the three slower speeds; the
  // estimate counts the repeats. At 6 baud the window spans two symbols and the
  // unwindowed peak wanders, so it only has to stay below the 4.5 baud figure.
  struct Case {
    float factor;
    double expected;
  };
  const Case cases[] = {{1.5f, 11.0}, {2.0f, 15.0}, {3.0f, 23.0}};
  auto estimate = [](float factor) {
    ModemSettings settings;
    settings.speedFactor = factor;
    return DemodulateSamples(settings, ModulateText(settings, Framed(kEveryClass)))
        .symbolRunAverage;
  };
  for (const auto& c : cases) EXPECT_NEAR(estimate(c.factor), c.expected, 1.0) << c.factor;
  EXPECT_LT(estimate(1.0f), estimate(1.5f));
}

TEST(Loopback, CleanSignalOpensTheSquelch) {
  ModemSettings settings;
  const auto result =
      DemodulateSamples(settings, ModulateText(settings, Framed("hello")), true, 425);
  EXPECT_EQ(result.monitor, Expected("hello"));
  EXPECT_EQ(result.signalLevel, 366);
}

}  // namespace
}  // namespace dalmire

namespace dalmire {
namespace {

// Every speed still copies at -8 dB in 2500 Hz, a few dB above where copy starts to fail
// (the figures in README come from dalmire-copy).
TEST(LoopbackInNoise, CopiesAtMinusEightDb) {
  const std::string text = "cq cq de vk2xyz pse k. Signal 579, QTH Sydney 0123456789 END ";
  for (const auto& speed : kSpeeds) {
    ModemSettings settings;
    settings.speedFactor = speed.factor;
    auto audio = ModulateText(settings, Framed(text));
    AddWhiteNoise(audio, -8.0, 7);
    const auto result = DemodulateSamples(settings, audio);
    EXPECT_LE(CharacterErrorRate(Expected(text), result.characters), 0.01)
        << speed.label << ": " << result.characters;
  }
}

TEST(Channel, NoiseVarianceMatchesTheBandwidthConvention) {
  // 0 dB in 2500 Hz: the tone's 1/2 equals the noise in 2500 of 6000 Hz.
  EXPECT_DOUBLE_EQ(NoiseVarianceFor(0.0) * 2500.0 / 6000.0, 0.5);
  EXPECT_NEAR(NoiseVarianceFor(-10.0), 12.0, 1e-12);
  std::vector<float> silence(200000, 0.0f);
  AddWhiteNoise(silence, 0.0, 1);
  double power = 0;
  for (float s : silence) power += static_cast<double>(s) * s;
  EXPECT_NEAR(power / silence.size(), 1.2, 0.02);
}

TEST(Channel, CharacterErrorRateCountsEdits) {
  EXPECT_DOUBLE_EQ(CharacterErrorRate("hello", "hello"), 0.0);
  EXPECT_DOUBLE_EQ(CharacterErrorRate("hello", "hallo"), 0.2);   // substitution
  EXPECT_DOUBLE_EQ(CharacterErrorRate("hello", "helo"), 0.2);    // deletion
  EXPECT_DOUBLE_EQ(CharacterErrorRate("hello", "hhello"), 0.2);  // insertion
  EXPECT_DOUBLE_EQ(CharacterErrorRate("abcd", ""), 1.0);
}

}  // namespace
}  // namespace dalmire
