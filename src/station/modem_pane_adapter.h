// Connects the modem's callbacks to the panes and the directed-messaging layer, and
// decides where each character goes and in which colour. Every call comes from an audio
// thread, so the transmit box is read and taken under its own short lock and everything
// else is posted; nothing here allocates or waits on the GUI thread for more than that
// lock.
#pragma once

#include <cstdint>

#include "messaging/directed_receiver.h"
#include "modem/modem_host.h"
#include "station/colour.h"
#include "station/options.h"
#include "station/request_queue.h"
#include "station/tx_box.h"

namespace dalmire {

class ModemPaneAdapter final : public TransmitHost, public ReceiveOutput {
 public:
  ModemPaneAdapter(TxBox& tx, RequestQueue& requests, const StationFlags& flags)
      : tx_(tx), requests_(requests), flags_(flags) {}

  // Where decoded characters and tone peaks go besides the panes; set before the receive
  // stream starts.
  void SetMessaging(DirectedReceiver* messaging) { messaging_ = messaging; }

  int TxLength() noexcept override;
  int TakeFirst() noexcept override;
  void CharacterSent(std::uint8_t c) noexcept override;
  void RequestReceive() noexcept override;

  void TonePeak(int bin) override;
  void Decoded(std::uint8_t c, bool squelchOpen) override;
  void EndOfSignal() override;

 private:
  void AppendRx(std::uint8_t c, Colour colour) noexcept;
  void AppendMonitor(std::uint8_t c) noexcept;

  TxBox& tx_;
  RequestQueue& requests_;
  const StationFlags& flags_;
  DirectedReceiver* messaging_ = nullptr;
};

}  // namespace dalmire
