// Whole transmissions to and from sample buffers, without a sound card: used by the
// WAV tools, the tests, the benchmarks and the multi-station simulation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modem/modem_host.h"
#include "modem/modem_settings.h"

namespace dalmire {

// A transmit box holding a fixed text, for running the modulator off-line.
class StringTxHost : public TransmitHost {
 public:
  explicit StringTxHost(std::string text = {}) : text_(std::move(text)) {}
  void Append(std::string_view more) { text_.append(more); }
  int TxLength() override { return static_cast<int>(text_.size() - taken_); }
  int TakeFirst() override {
    if (taken_ >= text_.size()) return -1;
    return static_cast<std::uint8_t>(text_[taken_++]);
  }
  void CharacterSent(std::uint8_t c) override { sent_.push_back(static_cast<char>(c)); }
  void RequestReceive() override { ++receiveRequests_; }

  // Every character the modulator took, in order.
  const std::string& Sent() const { return sent_; }
  int ReceiveRequests() const { return receiveRequests_; }

 private:
  std::string text_;
  std::size_t taken_ = 0;
  std::string sent_;
  int receiveRequests_ = 0;
};

// What the transmit callback produces for one transmission of `text`, mono, from a
// freshly started transmitter, up to the frame where it finds the box empty.
std::vector<float> ModulateText(const ModemSettings& settings, std::string_view text);

struct DecodeResult {
  std::string characters;  // every character handed on, in order
  std::string monitor;     // what the monitor pane would show (squelch applied)
  int signalLevel = 0;
  float snrMeter = 0.0f;
  float symbolRunAverage = 0.0f;
  int endsOfSignal = 0;     // how often the deep receiver said its signal had gone
  float endMarkSnr = 0.0f;  // the S/N meter handed on with the last backspace (end mark)
};

class Receiver;

// The receive callback driven from mono samples in 90-frame buffers, as a sound card
// would drive it. `averagedLevel` is the level mode of Active mode.
class OfflineReceiver : public ReceiveOutput {
 public:
  OfflineReceiver(const ModemSettings& settings, bool averagedLevel, int squelchLevel);
  ~OfflineReceiver() override;

  void Feed(const float* mono, std::size_t count);
  // Enough silence for the last tone to be analysed fully.
  void Flush();

  // Text decoded since the last call, squelch ignored or applied.
  std::string TakeCharacters() { return std::exchange(result_.characters, {}); }
  std::string TakeMonitor() { return std::exchange(result_.monitor, {}); }
  DecodeResult Result() const;

  void TonePeak(int) override {}
  // As the station's monitor pane would show it: squelch applied, backspace left out.
  void Decoded(std::uint8_t c, bool squelchOpen) override;
  void EndOfSignal() override { ++result_.endsOfSignal; }

 private:
  ModemFlags flags_;
  std::unique_ptr<Receiver> receiver_;
  std::vector<float> stereo_;
  int pending_ = 0;
  DecodeResult result_;
};

DecodeResult DemodulateSamples(const ModemSettings& settings, const std::vector<float>& samples,
                               bool averagedLevel = true, int squelchLevel = 425);

}  // namespace dalmire
