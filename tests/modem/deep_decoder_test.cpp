// The deep receiver: copy at every speed and centre, off the tone grid and drifting, in
// noise where the standard receiver fails, and silence on noise alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "modem/channel.h"
#include "modem/fft.h"
#include "modem/offline.h"
#include "modem/symbol_decoder.h"

namespace dalmire {
namespace {

const std::string kText =
    "cq de vk2xyz. The QUICK brown fox 0123456789 @~=[\\]^_{|}`!\"#$%&'()*+-/:;<>,?\n"
    "\xB1\xF7\xB0\xD7\xA3 end";

std::string Framed(const std::string& text) { return " \n" + text + "\n "; }

void SetDeep(ModemSettings& s, float factor, float centre = kCentreOffset1500) {
  s.speedFactor = factor;
  s.centreOffset = centre;
  s.deepReceiver = true;
}

// Noise before and after, as on the air.
std::vector<float> OnTheAir(const std::vector<float>& signal, double seconds) {
  const auto pad = static_cast<std::size_t>(seconds * kSampleRate);
  std::vector<float> out(pad, 0.0f);
  out.insert(out.end(), signal.begin(), signal.end());
  out.insert(out.end(), pad, 0.0f);
  return out;
}

class DeepLoopback : public ::testing::TestWithParam<std::tuple<float, float>> {};

TEST_P(DeepLoopback, DecodesExactlyInModerateNoise) {
  const auto [factor, centre] = GetParam();
  ModemSettings settings;
  SetDeep(settings, factor, centre);
  auto audio = OnTheAir(ModulateText(settings, Framed(kText)), 2.0);
  AddWhiteNoise(audio, -5.0, 7);
  // Noise before and after gives no stray character; the closing blank has no successor.
  EXPECT_EQ(DemodulateSamples(settings, audio).characters, " \n" + kText + "\n");
}

INSTANTIATE_TEST_SUITE_P(AllSpeedsAndCentres, DeepLoopback,
                         ::testing::Combine(::testing::Values(1.0f, 1.5f, 2.0f, 3.0f),
                                            ::testing::Values(350.0f, 0.0f)));

// The receiver is never told the sender's speed: a station keeping one speed copies a
// sender at any other.
TEST(DeepReceiver, CopiesEverySpeedWhateverItsOwnSpeed) {
  struct Case {
    float sent;
    float own;
    double snr;
  };
  // Loud signals too, where the speed is judged on the tones' own level.
  for (const Case c : {Case{1.0f, 3.0f, -8.0}, Case{1.5f, 1.0f, -8.0}, Case{2.0f, 1.5f, -8.0},
                       Case{3.0f, 1.0f, -8.0}, Case{1.0f, 1.5f, 20.0}, Case{1.5f, 3.0f, 30.0},
                       Case{2.0f, 1.0f, 30.0}, Case{3.0f, 2.0f, 20.0}}) {
    ModemSettings sender;
    SetDeep(sender, c.sent);
    auto audio = OnTheAir(ModulateText(sender, Framed(kText)), 2.0);
    AddWhiteNoise(audio, c.snr, 13);
    ModemSettings station;
    SetDeep(station, c.own);
    EXPECT_EQ(DemodulateSamples(station, audio).characters, " \n" + kText + "\n")
        << c.sent << " heard by a station at " << c.own << ", " << c.snr << " dB";
  }
}

// A sender that changes speed between transmissions, within a minute: each is copied at
// its own speed and ends on its own.
TEST(DeepReceiver, FollowsASpeedChangeBetweenTransmissions) {
  std::vector<float> band;
  std::string sent;
  for (const float factor : {1.0f, 3.0f, 1.5f, 2.0f}) {
    ModemSettings sender;
    SetDeep(sender, factor);
    const std::string text = "at " + std::to_string(factor) + " de vk2xyz";
    const auto aired = OnTheAir(ModulateText(sender, Framed(text)), 2.0);
    band.insert(band.end(), aired.begin(), aired.end());
    sent += " \n" + text + "\n";
  }
  AddWhiteNoise(band, -6.0, 14);
  ModemSettings station;
  SetDeep(station, 1.5f);
  const auto result = DemodulateSamples(station, band);
  EXPECT_EQ(result.characters, sent);
  EXPECT_EQ(result.endsOfSignal, 4);
}

TEST(DeepReceiver, CopiesOffTheGridAndDrifting) {
  // 23.4 Hz off (eight bins less a fraction) and drifting 4 Hz in the transmission.
  for (const float factor : {1.0f, 2.0f}) {
    ModemSettings settings;
    SetDeep(settings, factor);
    const auto clean = OnTheAir(ModulateText(settings, Framed(kText)), 1.0);
    const double seconds = static_cast<double>(clean.size()) / kSampleRate;
    auto audio = FrequencyShifted(clean, 23.4, 4.0 / seconds);
    AddWhiteNoise(audio, -5.0, 11);
    EXPECT_EQ(DemodulateSamples(settings, audio).characters, " \n" + kText + "\n") << factor;
  }
}

// Where the standard receiver loses a tenth of the text and more, the deep one keeps 99 %.
TEST(DeepReceiver, CopiesDeeperThanTheStandardReceiver) {
  struct Case {
    float factor;
    double snr;
  };
  const std::string text =
      "cq cq de vk2xyz vk2xyz pse k. Signal report 579, QTH Sydney; rig 100W, ant dipole.\n"
      "the quick brown fox jumps over the lazy dog 0123456789 THE END";
  for (const Case c : {Case{1.0f, -11.0}, Case{1.5f, -14.0}, Case{2.0f, -15.0}, Case{3.0f, -16.0}}) {
    ModemSettings settings;
    SetDeep(settings, c.factor);
    auto audio = OnTheAir(ModulateText(settings, Framed(text)), 2.0);
    AddWhiteNoise(audio, c.snr, 5);
    const std::string sent = " \n" + text + "\n";
    const double deep = CharacterErrorRate(sent, DemodulateSamples(settings, audio).characters);
    settings.deepReceiver = false;
    const double standard = CharacterErrorRate(sent, DemodulateSamples(settings, audio).characters);
    EXPECT_LE(deep, 0.01) << c.factor << " at " << c.snr << " dB";
    EXPECT_GT(standard, 0.1) << c.factor << " at " << c.snr << " dB";
  }
}

TEST(DeepReceiver, NoiseAloneGivesNoCharactersAndClosesTheSquelch) {
  ModemSettings settings;
  SetDeep(settings, 1.5f);
  std::vector<float> noise(static_cast<std::size_t>(120 * kSampleRate), 0.0f);
  AddWhiteNoise(noise, 0.0, 3);
  const auto result = DemodulateSamples(settings, noise);
  EXPECT_EQ(result.characters, "");
  EXPECT_GT(result.signalLevel, kSquelchDefault);
}

TEST(DeepReceiver, ItsSignalLevelOpensTheSquelchForThePanes) {
  // At -13 dB the spectrum's level keeps the default squelch closed; the deep one opens it.
  ModemSettings settings;
  SetDeep(settings, 1.5f);
  auto audio = OnTheAir(ModulateText(settings, Framed(kText)), 2.0);
  AddWhiteNoise(audio, -13.0, 9);
  EXPECT_EQ(DemodulateSamples(settings, audio, true, kSquelchDefault).monitor,
            " \n" + kText + "\n");
  settings.deepReceiver = false;
  EXPECT_EQ(DemodulateSamples(settings, audio, true, kSquelchDefault).monitor, "");
}

// A station's receive audio off a real sound server (32-bit float WAV, 12000/s, 6 baud, a
// strong signal): the standard receiver drops "r=" from the answer by the way it accepts
// tones, the deep one copies it whole.
std::vector<float> FixtureSamples(const char* name) {
  std::ifstream in(std::string(DALMIRE_MODEM_FIXTURES) + "/" + name, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto data = bytes.find("data");
  if (data == std::string::npos || bytes.size() < data + 8) return {};
  std::vector<float> samples((bytes.size() - data - 8) / sizeof(float));
  std::memcpy(samples.data(), bytes.data() + data + 8, samples.size() * sizeof(float));
  return samples;
}

TEST(DeepReceiver, CopiesTheAnswerTheStandardReceiverCutShort) {
  const auto audio = FixtureSamples("answer-missing-two-characters.wav");
  ASSERT_EQ(audio.size(), 216000u);
  ModemSettings settings;
  SetDeep(settings, 1.0f);
  EXPECT_NE(DemodulateSamples(settings, audio).characters.find("Q1AAA snr=19dB"), std::string::npos);
  settings.deepReceiver = false;
  EXPECT_NE(DemodulateSamples(settings, audio).characters.find("Q1AAA sn19dB"), std::string::npos);
}

// A station's receive audio off a sound server (32-bit float WAV, 12000/s): a 6-baud answer
// at 19 dB. The tones' leakage fills the median bins of the short symbols' spectra, so
// their tones stood less far over them than a 2-baud symbol's did, and the answer was
// taken for a 2-baud signal and lost.
TEST(DeepReceiver, TellsALoudSignalsSpeed) {
  const auto audio = FixtureSamples("loud-answer-at-6-baud.wav");
  ASSERT_EQ(audio.size(), 180000u);
  ModemSettings settings;
  SetDeep(settings, 1.5f);
  EXPECT_EQ(DemodulateSamples(settings, audio).characters, " \nQ2BBB:f5Q1AAA snr=19dB  \b ");
}

constexpr std::size_t kLeadIn = 20 * kSampleRate;

// `signal` after 20 s of nothing, with 3 s of nothing after it.
std::vector<float> AfterSilence(const std::vector<float>& signal) {
  std::vector<float> out(kLeadIn, 0.0f);
  const auto aired = OnTheAir(signal, 3.0);
  out.insert(out.end(), aired.begin(), aired.end());
  return out;
}

// What the receiver copies after the first 20 s of `band`: a station that has been
// listening to the band (its carrier, its noise) for a while.
std::string AfterLeadIn(const ModemSettings& settings, const std::vector<float>& band) {
  OfflineReceiver receiver(settings, true, kSquelchDefault);
  receiver.Feed(band.data(), kLeadIn);
  receiver.TakeCharacters();
  receiver.Feed(band.data() + kLeadIn, band.size() - kLeadIn);
  receiver.Flush();
  return receiver.TakeCharacters();
}

// A steady carrier 10 dB over the signal, beside it or on or between its tones, does not
// take the tone grid (before the carrier was weighed down, beside the signal it left 15 %
// of the text), and with the noise alone prints next to nothing (thousands of characters
// an hour before).
TEST(DeepReceiver, ASteadyCarrierIsNotTheSignal) {
  const std::string text =
      "cq cq de vk2xyz vk2xyz pse k. Signal report 579, QTH Sydney; rig 100W, ant dipole.";
  const std::string sent = " \n" + text + "\n";
  struct Case {
    double hz;
    double cerAtMost;
  };
  // 150 Hz below the lowest tone, 150 Hz above the highest, on the 12th tone, and halfway
  // between the 20th and 21st.
  for (const Case c : {Case{1200.0, 0.03}, Case{1781.0, 0.03}, Case{1350.0 + 11 * 8.7890625, 0.1},
                       Case{1350.0 + 19.5 * 8.7890625, 0.2}}) {
    ModemSettings settings;
    SetDeep(settings, 1.5f);
    auto audio = AfterSilence(ModulateText(settings, Framed(text)));
    AddCarrier(audio, c.hz, 10.0);
    AddWhiteNoise(audio, -9.5, 21);
    const std::string copied = AfterLeadIn(settings, audio);
    EXPECT_LE(CharacterErrorRate(sent, copied), c.cerAtMost) << c.hz << " Hz: " << copied;
  }
}

// Three minutes of noise with a carrier on a tone: nothing at any level (before a tone
// that stayed was left out of the presence, a strong carrier gave 46 characters an hour).
TEST(DeepReceiver, NoiseWithACarrierPrintsNothing) {
  for (const double level : {-20.0, 0.0, 10.0, 20.0}) {
    ModemSettings settings;
    SetDeep(settings, 1.5f);
    std::vector<float> audio(kLeadIn + static_cast<std::size_t>(180 * kSampleRate), 0.0f);
    // The carrier's level is against a tone at -10 dB, on the 17th tone.
    AddCarrier(audio, 1350.0 + 16 * 8.7890625, level);
    AddWhiteNoise(audio, -10.0, 4);
    EXPECT_EQ(AfterLeadIn(settings, audio), "") << level << " dB";
  }
}

// The figure handed on with a character is the meter's while that character was on the
// air, not the meter's when the deep receiver, symbols later, decided it: the same, within
// a dB, as the standard receiver hands on with its last character.
TEST(DeepReceiver, TheLastCharacterCarriesTheFramesSignalToNoise) {
  for (const double snr : {20.0, 10.0, 0.0}) {
    ModemSettings settings;
    SetDeep(settings, 1.5f);
    auto audio = OnTheAir(ModulateText(settings, Framed("Q2BBB?  \b  ")), 3.0);
    AddWhiteNoise(audio, snr, 8);
    const float deep = DemodulateSamples(settings, audio).endMarkSnr;
    settings.deepReceiver = false;
    const float standard = DemodulateSamples(settings, audio).endMarkSnr;
    EXPECT_NEAR(deep, standard, 1.0) << snr << " dB";
  }
}

// When the signal goes, the deep receiver says so once; noise alone never does.
TEST(DeepReceiver, TheEndOfASignalIsHandedOn) {
  ModemSettings settings;
  SetDeep(settings, 1.0f);
  auto audio = OnTheAir(ModulateText(settings, Framed("QRL? de vk2xyz")), 4.0);
  AddWhiteNoise(audio, 0.0, 2);
  EXPECT_EQ(DemodulateSamples(settings, audio).endsOfSignal, 1);
  std::vector<float> noise(static_cast<std::size_t>(30 * kSampleRate), 0.0f);
  AddWhiteNoise(noise, 0.0, 2);
  EXPECT_EQ(DemodulateSamples(settings, noise).endsOfSignal, 0);
}

// Five clicks a second, each 2 ms at ten times the noise's own deviation.
TEST(DeepReceiver, CopiesThroughClicks) {
  const std::string text =
      "cq cq de vk2xyz vk2xyz pse k. Signal report 579, QTH Sydney; rig 100W, ant dipole.";
  ModemSettings settings;
  SetDeep(settings, 1.5f);
  auto audio = OnTheAir(ModulateText(settings, Framed(text)), 2.0);
  AddWhiteNoise(audio, -9.5, 6);
  AddClicks(audio, 5.0, 2.0, 10 * std::sqrt(NoiseVarianceFor(-9.5)), 6);
  EXPECT_LE(CharacterErrorRate(" \n" + text + "\n", DemodulateSamples(settings, audio).characters), 0.01);
}

}  // namespace
}  // namespace dalmire
