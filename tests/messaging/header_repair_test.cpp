// A header whose call loses a tone in a fade: the deep receiver tries the other positions
// of its weakest tones and hands on the one header whose check digits hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_service_host.h"
#include "messaging/crc8.h"
#include "messaging/directed_receiver.h"
#include "modem/channel.h"
#include "modem/offline.h"

namespace dalmire {
namespace {

constexpr int kSymbol = 3072;  // samples of a symbol at 4.5 baud

// Characters from the receiver straight to the directed receiver, and kept as text.
class Route : public ReceiveOutput {
 public:
  void TonePeak(int) override {}
  void Decoded(std::uint8_t c, bool) override {
    text.push_back(static_cast<char>(c));
    if (directed != nullptr) directed->OnCharacter(c);
  }
  DirectedReceiver* directed = nullptr;
  std::string text;
};

class RepairRig {
 public:
  explicit RepairRig(bool repair) {
    settings_.deepReceiver = true;
    identity_.Set({"Q1AAA", "noplace", "hello"});
    route_.directed = &directed_;
    if (!repair) receiver_.SetHeaderRepair(nullptr);
  }
  void Hear(std::vector<float> mono) {
    mono.resize(mono.size() + 12 * kSymbol, 0.0f);  // the decisions' look-ahead
    std::vector<float> stereo(2 * mono.size());
    for (std::size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
    receiver_.Process(stereo.data(), static_cast<int>(mono.size()));
  }
  const std::string& Text() const { return route_.text; }
  const std::vector<std::string>& Actions() const { return host_.Calls(); }

 private:
  FakeServiceHost host_;
  ModemSettings settings_;
  ModemFlags flags_;
  Route route_;
  Receiver receiver_{settings_, flags_, &route_};
  std::atomic<bool> activeMode_{true};
  std::atomic<bool> emergencySave_{false};
  SharedIdentity identity_;
  DirectedReceiver directed_{host_, receiver_, activeMode_, emergencySave_, identity_};
};

// The transmission at 4.5 baud after four symbols of silence, one symbol of it faded by
// 40 dB, in noise 0 dB under it in 2500 Hz.
std::vector<float> Transmission(const std::string& text, int fadedSymbol) {
  ModemSettings settings;
  std::vector<float> sound(4 * kSymbol, 0.0f);
  const std::vector<float> signal = ModulateText(settings, text);
  sound.insert(sound.end(), signal.begin(), signal.end());
  if (fadedSymbol >= 0) {
    const auto from = static_cast<std::size_t>(4 + fadedSymbol) * kSymbol;
    for (std::size_t i = from; i < from + kSymbol; ++i) sound[i] *= 0.01f;
  }
  AddWhiteNoise(sound, 0.0, 5);
  return sound;
}

TEST(HeaderRepair, AQueryWhoseHeaderLostATone) {
  const std::string frame = " \nB2BB:" + Crc8Hex("B2BB") + "Q1AAA snr?  \b  ";
  RepairRig whole(true);
  whole.Hear(Transmission(frame, -1));
  ASSERT_NE(whole.Text().find("B2BB:38Q1AAA snr?"), std::string::npos);
  const std::vector<std::string> heardWhole = {"OfferHeard(B2BB)", "AppendDirected(\nB2BB:snr?  )"};
  ASSERT_EQ(whole.Actions(), heardWhole);

  // Faded tones in the line feed, each character of the call, the colon and the digits.
  for (const int faded : {1, 2, 4, 6, 8, 9, 11, 12, 14}) {
    SCOPED_TRACE(faded);
    RepairRig repaired(true);
    repaired.Hear(Transmission(frame, faded));
    EXPECT_EQ(repaired.Text().find("\nB2BB:38Q1AAA"), std::string::npos) << "the fade broke it";
    EXPECT_EQ(repaired.Actions(), heardWhole);

    RepairRig standing(false);
    standing.Hear(Transmission(frame, faded));
    EXPECT_TRUE(standing.Actions().empty());
  }
}

TEST(HeaderRepair, TextWithColonsAndNoHeaderStaysText) {
  const std::string text = " \nQ2BBB: at 12:30 QTH: near A1AA, rst: 599 ok: yes  ";
  for (int faded = -1; faded < 60; faded += 3) {
    SCOPED_TRACE(faded);
    RepairRig rig(true);
    rig.Hear(Transmission(text, faded));
    EXPECT_TRUE(rig.Actions().empty());
  }
}

}  // namespace
}  // namespace dalmire
