/*
 * Runs the transmit and receive callbacks on memory buffers, 90 frames at a time. ModulateText
 * pulls stereo frames from a modulator until its text box runs dry and keeps one channel.
 * OfflineReceiver goes the other way: it doubles mono samples to stereo, drives a Receiver and
 * collects what comes back through Decoded. Flush has to follow the last Feed, or the end of the
 * text may stay undecided.
 */
#include "modem/offline.h"

#include <array>
#include <memory>

#include "modem/receiver.h"
#include "modem/transmit_modulator.h"

namespace dalmire {
namespace {

constexpr int kBufferFrames = 90;

}  // namespace

std::vector<float> ModulateText(const ModemSettings& settings, std::string_view text) {
  ModemFlags flags;
  StringTxHost host{std::string(text)};
  TransmitModulator modulator(settings, flags, host);
  std::vector<float> out;
  std::array<float, 2 * kBufferFrames> buffer{};
  for (;;) {
    const int empty = modulator.Fill(buffer.data(), kBufferFrames);
    // Fill writes the whole buffer even when the box runs dry, so only the frames before the
    // reported one are kept. At speed factor 1.5 an empty text gives 3072 frames: 34 full buffers,
    // then 12 frames of the next.
    const int keep = empty < 0 ? kBufferFrames : empty;
    for (int i = 0; i < keep; ++i) out.push_back(buffer[2 * i]);
    if (empty >= 0) break;
  }
  return out;
}

OfflineReceiver::OfflineReceiver(const ModemSettings& settings, bool averagedLevel,
                                 int squelchLevel)
    : receiver_(std::make_unique<Receiver>(settings, flags_, this)),
      stereo_(2 * kBufferFrames, 0.0f) {
  flags_.averagedLevel = averagedLevel;
  receiver_->Decoder().SetSquelchLevel(squelchLevel);
}

// Defined here because unique_ptr needs the complete Receiver type to delete it.
OfflineReceiver::~OfflineReceiver() = default;

void OfflineReceiver::Feed(const float* mono, std::size_t count) {
  // A part-filled buffer waits in pending_ for the next call, so buffer boundaries do not depend
  // on how callers split the samples.
  for (std::size_t i = 0; i < count; ++i) {
    stereo_[2 * pending_] = stereo_[2 * pending_ + 1] = mono[i];
    if (++pending_ == kBufferFrames) {
      receiver_->Process(stereo_.data(), kBufferFrames);
      pending_ = 0;
    }
  }
}

void OfflineReceiver::Flush() {
  // The deep receiver decides a symbol only once it has seen the symbols after it, and
  // hands characters on once it has judged the sender's speed.
  const std::size_t length = receiver_->DeepOn()
                                 ? static_cast<std::size_t>(DeepDecoderBank::kDrainSamples)
                                 : static_cast<std::size_t>(kSampleRate);
  const std::vector<float> silence(length, 0.0f);
  Feed(silence.data(), silence.size());
  if (pending_ > 0) {
    receiver_->Process(stereo_.data(), pending_);
    pending_ = 0;
  }
}

void OfflineReceiver::Decoded(std::uint8_t c, bool squelchOpen) {
  if (squelchOpen && c != 8) result_.monitor.push_back(static_cast<char>(c));
  result_.characters.push_back(static_cast<char>(c));
  // Read inside the callback, since CharacterSnr belongs to the character being handed on and
  // later ones replace it.
  if (c == 8) result_.endMarkSnr = receiver_->Decoder().CharacterSnr();
}

DecodeResult OfflineReceiver::Result() const {
  DecodeResult r = result_;
  r.signalLevel = receiver_->Decoder().SignalLevel();
  r.snrMeter = receiver_->Decoder().SnrMeter();
  r.symbolRunAverage = receiver_->FrontEnd().SymbolRunAverage();
  return r;
}

DecodeResult DemodulateSamples(const ModemSettings& settings, const std::vector<float>& samples,
                               bool averagedLevel, int squelchLevel) {
  OfflineReceiver receiver(settings, averagedLevel, squelchLevel);
  receiver.Feed(samples.data(), samples.size());
  receiver.Flush();
  return receiver.Result();
}

}  // namespace dalmire
