#include "modem/offline.h"

#include <algorithm>
#include <array>
#include <memory>

#include "modem/receiver.h"
#include "modem/transmit_modulator.h"

namespace dalmire {
namespace {

constexpr int kBufferFrames = 90;

class Collector : public ReceiveHost, public CharacterSink {
 public:
  void AppendRx(std::uint8_t, Colour) override {}
  void AppendMonitor(std::uint8_t c) override { monitor.push_back(static_cast<char>(c)); }
  void OnCharacter(std::uint8_t c) override { characters.push_back(static_cast<char>(c)); }
  std::string monitor, characters;
};

}  // namespace

std::vector<float> ModulateText(const ModemSettings& settings, std::string_view text) {
  ModemFlags flags;
  StringTxHost host{std::string(text)};
  TransmitModulator modulator(settings, flags, host);
  std::vector<float> out;
  std::array<float, 2 * kBufferFrames> buffer{};
  for (;;) {
    const int empty = modulator.Fill(buffer.data(), kBufferFrames);
    const int keep = empty < 0 ? kBufferFrames : empty;
    for (int i = 0; i < keep; ++i) out.push_back(buffer[2 * i]);
    if (empty >= 0) break;
  }
  return out;
}

DecodeResult DemodulateSamples(const ModemSettings& settings, const std::vector<float>& samples,
                               bool selcalMode, int squelchLevel) {
  ModemFlags flags;
  flags.selcalMode = selcalMode;
  Collector collector;
  auto receiver = std::make_unique<Receiver>(settings, flags, &collector, &collector);
  receiver->Decoder().SetSquelchLevel(squelchLevel);

  // One second of silence flushes the history and lets the last tone settle.
  std::vector<float> padded(samples);
  padded.resize(samples.size() + kSampleRate, 0.0f);

  std::array<float, 2 * kBufferFrames> buffer{};
  for (std::size_t pos = 0; pos < padded.size(); pos += kBufferFrames) {
    const int n = static_cast<int>(std::min<std::size_t>(kBufferFrames, padded.size() - pos));
    for (int i = 0; i < n; ++i) buffer[2 * i] = buffer[2 * i + 1] = padded[pos + i];
    receiver->Process(buffer.data(), n);
  }
  DecodeResult r;
  r.characters = std::move(collector.characters);
  r.monitor = std::move(collector.monitor);
  r.signalLevel = receiver->Decoder().SignalLevel();
  r.snrMeter = receiver->Decoder().SnrMeter();
  r.symbolRunAverage = receiver->FrontEnd().SymbolRunAverage();
  return r;
}

}  // namespace dalmire
