#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "harness.h"
#include "modem/receiver.h"
#include "modem/symbol_decoder.h"
#include "modem/varicode.h"

namespace dalmire::fuzz {
namespace {

struct Collected : ReceiveOutput {
  void TonePeak(int) override { ++peaks; }
  void Decoded(std::uint8_t c, bool squelchOpen) override {
    characters += static_cast<char>(c);
    if (!squelchOpen) ++closed;
  }
  std::string characters;
  int peaks = 0;
  int closed = 0;
};

constexpr int kBaseBin = 400;

// Settled tones through the decoder: every symbol must come out as the varicode table says.
void Symbols(std::uint8_t mode, const std::uint8_t* symbols, std::size_t count) {
  ModemSettings settings;
  ModemFlags flags;
  const int spacing = 1 + (mode >> 1) % 4;
  const int hits = (mode & 8) ? 6 : 3;
  settings.toneSpacing = spacing;
  settings.hitParade = hits;
  flags.averagedLevel = (mode & 16) != 0;
  Collected out;
  SymbolDecoder decoder(settings, flags, &out);
  decoder.SetSquelchLevel(1000);  // open whatever the level

  std::vector<float> spectrum(kSpectrumBins);
  // A tone counts once its peak has repeated more often than the hit-parade count; the first
  // block of a new tone is no repeat.
  auto hold = [&](int bin) {
    std::fill(spectrum.begin(), spectrum.end(), 0.001f);
    spectrum[static_cast<std::size_t>(bin)] = 1.0f;
    for (int i = 0; i < hits + 2; ++i) decoder.ProcessBlock(spectrum.data(), bin);
  };

  int position = 0;
  hold(kBaseBin);  // the step from nothing to the first tone is no symbol of ours
  Require(decoder.AcceptedBin() == kBaseBin, "a held tone is accepted");
  int previous = decoder.PreviousSymbol();
  out = Collected{};

  std::string expected;
  for (std::size_t i = 0; i < count; ++i) {
    const int s = symbols[i] % 32;
    position = NextTone(position, s);
    hold(kBaseBin + position * spacing);
    Require(decoder.PreviousSymbol() == s, "each tone step gives its symbol");
    if (previous <= kLastLeadSymbol) {
      const std::uint8_t c = FilterCharacter(VaricodeDecodeValue(previous, s));
      if (c != 0) {
        expected += static_cast<char>(c);
        const VaricodeEntry code = VaricodeEncode(c);
        Require(code.lead == previous && code.tail == (s > kLastLeadSymbol ? s : 0),
                "a decoded character encodes back to its symbols");
      }
    }
    previous = s;
  }
  Require(out.characters == expected, "the characters are those of the table, in order");
  Require(out.closed == 0, "every character comes with the squelch open");
}

// Any sound through the whole receiver.
void Audio(std::uint8_t mode, const std::uint8_t* bytes, std::size_t size) {
  ModemSettings settings;
  ModemFlags flags;
  settings.speedFactor = kSpeeds[mode % 4].factor;
  settings.agc = static_cast<AgcMode>((mode >> 2) % 3);
  settings.averaging = (mode & 16) ? Averaging::Slow : Averaging::Fast;
  settings.centreOffset = (mode & 32) ? kCentreOffset1150 : kCentreOffset1500;
  settings.hitParade = (mode & 64) ? 6 : 3;
  flags.averagedLevel = (mode & 128) != 0;
  Collected out;
  Receiver receiver(settings, flags, &out);

  // 16-bit samples, played over and over to make up a few blocks from a short input.
  const std::size_t samples = size / 2;
  if (samples == 0) return;
  constexpr int kFrames = 90;
  std::array<float, 2 * kFrames> stereo{};
  const std::size_t total = std::max<std::size_t>(samples, 16 * kBlockSize);
  for (std::size_t done = 0; done < total; done += kFrames) {
    for (int k = 0; k < kFrames; ++k) {
      const std::size_t at = (done + static_cast<std::size_t>(k)) % samples;
      const auto v = static_cast<std::int16_t>(bytes[2 * at] | (bytes[2 * at + 1] << 8));
      stereo[2 * static_cast<std::size_t>(k)] = static_cast<float>(v) / 32768.0f;
      stereo[2 * static_cast<std::size_t>(k) + 1] = 0.0f;
    }
    receiver.Process(stereo.data(), kFrames);
    if (receiver.Blocks() == 0) continue;  // no level before the first block
    const int level = receiver.Decoder().SignalLevel();
    Require(level >= kSignalLevelMin && level <= kSignalLevelMax,
            "the signal level stays in range");
    Require(!std::isnan(receiver.Decoder().SnrMeter()), "the S/N meter is a number");
  }
  Require(static_cast<std::uint64_t>(out.peaks) == receiver.Blocks(),
          "each block hands out its tone peak");
  for (const char c : out.characters) {
    Require(c != 0 && FilterCharacter(static_cast<std::uint8_t>(c)) == static_cast<std::uint8_t>(c),
            "only characters the filter lets through are handed on");
  }
}

}  // namespace

int SymbolStream(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    Symbols(data[0], data + 1, size - 1);
  } else if (size > 1) {
    Audio(data[1], data + 2, size - 2);
  }
  return 0;
}

}  // namespace dalmire::fuzz
