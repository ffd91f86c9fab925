#include "modem/symbol_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modem/varicode.h"

namespace dalmire {
namespace {

class Recorder : public ReceiveOutput {
 public:
  void TonePeak(int) override {}
  void Decoded(std::uint8_t c, bool squelchOpen) override {
    handed.push_back(static_cast<char>(c));
    open.push_back(squelchOpen);
  }
  std::string handed;
  std::vector<bool> open;  // the squelch, per character handed
};

// Drives the decoder with chosen peak bins over a chosen spectrum, as the front end would.
struct DecoderRig {
  ModemSettings settings;
  ModemFlags flags;
  Recorder recorder;
  SymbolDecoder decoder{settings, flags, &recorder};
  std::vector<float> spectrum = std::vector<float>(kSpectrumBins, 0.0f);

  // A clean spectrum: everything at the peak.
  void Strong(int bin) {
    std::fill(spectrum.begin(), spectrum.end(), 1e-3f);
    spectrum[bin] = 1000.0f;
  }
  void Block(int peak) { decoder.ProcessBlock(spectrum.data(), peak); }
  void Hold(int peak, int blocks) {
    for (int i = 0; i < blocks; ++i) Block(peak);
  }
  // Tone positions on the air as bins (default centre: position 0 near bin 460.8).
  static int Bin(int position) { return 461 + 3 * position; }
  // Sends text as a transmitter would, each tone held `blocks` blocks, with a clean
  // spectrum following the tone.
  void Send(const std::string& text, int blocks = 6) {
    for (unsigned char c : text) {
      const auto e = VaricodeEncode(c);
      position = NextTone(position, e.lead);
      Strong(Bin(position));
      Hold(Bin(position), blocks);
      if (e.tail) {
        position = NextTone(position, e.tail);
        Strong(Bin(position));
        Hold(Bin(position), blocks);
      }
    }
  }
  int position = 0;
};

TEST(SymbolDecoder, HitParadeAcceptsAfterCountPlusOneRepeats) {
  struct Case {
    int hits;
    int acceptedOnBlock;
  };
  const Case cases[] = {{3, 5}, {6, 8}};
  for (const auto& c : cases) {
    DecoderRig rig;
    rig.settings.hitParade = c.hits;
    for (int block = 1; block <= c.acceptedOnBlock; ++block) {
      rig.Block(500);
      EXPECT_EQ(rig.decoder.AcceptedBin(), block == c.acceptedOnBlock ? 500 : 0)
          << "hits " << c.hits << " block " << block;
    }
  }
}

TEST(SymbolDecoder, LeftoverRepeatsCountTowardTheNextTone) {
  DecoderRig rig;
  rig.Hold(500, 7);  // accepted on block 5, then two more repeats
  EXPECT_EQ(rig.decoder.AcceptedBin(), 500);
  rig.Block(512);  // moved: the count of 2 stays
  rig.Block(512);  // 3
  EXPECT_EQ(rig.decoder.AcceptedBin(), 500);
  rig.Block(512);  // 4 > 3
  EXPECT_EQ(rig.decoder.AcceptedBin(), 512);
}

TEST(SymbolDecoder, StepsUnderHalfAPositionGiveNoSymbol) {
  for (const int delta : {-1, 0, 1}) {
    DecoderRig rig;
    rig.Send("\nab");
    const int symbolBefore = rig.decoder.PreviousSymbol();
    const int bin = rig.decoder.AcceptedBin();
    rig.Hold(bin + delta, 6);
    EXPECT_EQ(rig.decoder.PreviousSymbol(), symbolBefore) << delta;
    EXPECT_EQ(rig.recorder.handed, "a") << delta;
  }
}

TEST(SymbolDecoder, CapitalAThenSmallBThenSpace) {
  DecoderRig rig;
  rig.flags.averagedLevel = false;
  // The first tone after start is a step from bin 0 and gives nothing; the one after it
  // follows a tail-range symbol and gives nothing either.
  rig.Send("\n");
  EXPECT_EQ(rig.recorder.handed, "");
  rig.Send("A");
  EXPECT_EQ(rig.recorder.handed, "A");  // when the tail tone settles
  rig.Send("b");
  EXPECT_EQ(rig.recorder.handed, "A");  // single-symbol: one symbol late
  rig.Send(" ");
  EXPECT_EQ(rig.recorder.handed, "Ab");
  EXPECT_EQ(rig.recorder.open, (std::vector<bool>{true, true}));
}

// Where the characters are shown is the station's choice; the decoder hands each one on
// with the squelch as it stood, in either level mode.
TEST(SymbolDecoder, EveryCharacterHandedOnWithTheSquelch) {
  struct Case {
    bool averaged;
    bool squelchOpen;
  };
  const Case cases[] = {{false, true}, {true, true}, {false, false}, {true, false}};
  for (const auto& c : cases) {
    DecoderRig rig;
    rig.flags.averagedLevel = c.averaged;
    rig.decoder.SetSquelchLevel(c.squelchOpen ? kSquelchMax : 300);
    rig.Send("\n x\by ");
    EXPECT_EQ(rig.recorder.handed, " x\by");
    EXPECT_EQ(rig.recorder.open, std::vector<bool>(4, c.squelchOpen));
  }
}

TEST(SymbolDecoder, FilterPassesOnlyTextAndTheFiveSymbols) {
  for (int v = -1; v < 256; ++v) {
    const bool pass = v == 8 || v == 10 || (v >= 31 && v <= 127) || v == 163 || v == 176 ||
                      v == 177 || v == 215 || v == 247;
    EXPECT_EQ(FilterCharacter(v), pass ? v : 0) << v;
  }
}

TEST(SymbolDecoder, LevelAndMeterAtARatioOfOne) {
  struct Case {
    bool selcal;
    float meter;
  };
  const Case cases[] = {{false, 5.0f}, {true, 34.0f}};
  for (const auto& c : cases) {
    DecoderRig rig;
    rig.flags.averagedLevel = c.selcal;
    rig.spectrum[500] = 1.0f;
    rig.spectrum[1000] = 1.96f;  // noise such that signal / noise x 1.4 x 1.4 is 1
    rig.Hold(500, 400);
    EXPECT_NEAR(rig.decoder.LastRatio(), 1.0f, 1e-6);
    EXPECT_EQ(rig.decoder.SignalLevel(), kSignalLevelMin);  // 350 or 345, held at 366
    EXPECT_NEAR(rig.decoder.SnrMeter(), c.meter, 1e-3);
  }
}

TEST(SymbolDecoder, LevelFormulasBeforeTheLimit) {
  // One block from a fresh decoder: Active mode averages (0 + r) x 0.95.
  DecoderRig on;
  on.spectrum[500] = 1.0f;
  on.spectrum[1000] = 1.96f;  // ratio 1
  on.Block(500);
  // 20 log10(0.95) = -0.4455 dB: 415 + 1.2
  EXPECT_EQ(on.decoder.SignalLevel(), 416);
  EXPECT_NEAR(on.decoder.SnrMeter(), 5 / 20.0f, 1e-6);

  DecoderRig off;
  off.flags.averagedLevel = false;
  off.spectrum[500] = 1.0f;
  off.spectrum[1000] = 1.96f / 11;  // ratio 11: 20.8 dB
  off.Block(500);
  // (2 x 0 - 2.7 x 20 + 350) / 3 = 98.67, then held at the meter's floor.
  EXPECT_EQ(off.decoder.SignalLevel(), kSignalLevelMin);
  EXPECT_NEAR(off.decoder.SnrMeter(), (23 + 5) / 3.0f, 1e-5);
}

TEST(SymbolDecoder, AllZeroInputClosesTheSquelch) {
  for (const bool selcal : {true, false}) {
    DecoderRig rig;
    rig.flags.averagedLevel = selcal;
    rig.Hold(0, 50);
    EXPECT_EQ(rig.decoder.SignalLevel(), kSignalLevelMax);
    EXPECT_FALSE(rig.decoder.SquelchOpen());
    EXPECT_EQ(rig.decoder.LastRatio(), 0.0001f);
  }
}

TEST(SymbolDecoder, PerfectSignalDoesNotBreakTheMeter) {
  DecoderRig rig;
  rig.spectrum[500] = 1.0f;  // no noise at all
  rig.Hold(500, 20);
  EXPECT_TRUE(std::isfinite(rig.decoder.SnrMeter()));
  EXPECT_EQ(rig.decoder.SignalLevel(), kSignalLevelMin);
  rig.spectrum[1000] = 1.96f;  // the meter comes back down once noise returns
  rig.Hold(500, 2000);
  EXPECT_NEAR(rig.decoder.SnrMeter(), 34.0f, 1e-3);
}

}  // namespace
}  // namespace dalmire
