// The body of the receive stream's callback: front end, then symbol decoder, per block.
#pragma once

#include "modem/deep_decoder_bank.h"
#include "modem/modem_host.h"
#include "modem/modem_settings.h"
#include "modem/receive_front_end.h"
#include "modem/symbol_decoder.h"

namespace dalmire {

class Receiver : private DeepCharacterOut {
 public:
  Receiver(const ModemSettings& settings, ModemFlags& flags, ReceiveOutput* output)
      : settings_(settings),
        flags_(flags),
        output_(output),
        frontEnd_(settings),
        decoder_(settings, flags, output),
        deep_() {}

  void SetImageSink(ImageSampleSink* sink) { image_ = sink; }
  // The deep receiver asks `sink` to judge headers and hands it those it repairs.
  void SetHeaderRepair(HeaderRepairSink* sink) { deep_.SetRepairSink(sink); }
  void SetOutput(ReceiveOutput* output) {
    output_ = output;
    decoder_.SetOutput(output);
  }

  // `input` holds `frames` interleaved frames of `channels` samples; the first channel
  // is used.
  void Process(const float* input, int frames, int channels = 2);

  ReceiveFrontEnd& FrontEnd() { return frontEnd_; }
  const ReceiveFrontEnd& FrontEnd() const { return frontEnd_; }
  SymbolDecoder& Decoder() { return decoder_; }
  const SymbolDecoder& Decoder() const { return decoder_; }
  std::uint64_t Blocks() const { return blocks_; }
  bool DeepOn() const { return settings_.deepReceiver.load(std::memory_order_relaxed); }

 private:
  void OnDeepCharacter(std::uint8_t c, long samplesAgo) override;
  void OnDeepRatio(double ratio, long /*samplesAgo*/, double /*toneLevel*/) override {
    decoder_.SetDeepRatio(ratio);
  }
  void OnDeepEnd() override { decoder_.DeliverDeepEnd(); }

  const ModemSettings& settings_;
  ModemFlags& flags_;
  ReceiveOutput* output_;
  ReceiveFrontEnd frontEnd_;
  SymbolDecoder decoder_;
  DeepDecoderBank deep_;
  ImageSampleSink* image_ = nullptr;
  std::array<float, kBlockSize> block_{};
  int count_ = 0;
  std::uint64_t blocks_ = 0;
  // The S/N meter of the last blocks, so that a character decided late carries the figure
  // of the moment it was on the air.
  static constexpr std::size_t kMeterHistory = 1024;  // 21.8 s, beyond the deepest lag
  std::array<float, kMeterHistory> meterHistory_{};
};

}  // namespace dalmire
