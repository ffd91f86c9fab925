// Connects the modem's callbacks to the panes. Every call comes from an audio thread, so
// the transmit box is read and taken under its own short lock and everything else is
// posted; nothing here allocates or waits on the GUI thread for more than that lock.
#pragma once

#include <cstdint>

#include "modem/colour.h"
#include "modem/modem_host.h"
#include "station/request_queue.h"
#include "station/tx_box.h"

namespace dalmire {

class ModemPaneAdapter final : public TransmitHost, public ReceiveHost {
 public:
  ModemPaneAdapter(TxBox& tx, RequestQueue& requests) : tx_(tx), requests_(requests) {}

  int TxLength() noexcept override;
  int TakeFirst() noexcept override;
  void EchoSent(std::uint8_t c, Colour colour) noexcept override;
  void RequestReceive() noexcept override;

  void AppendRx(std::uint8_t c, Colour colour) noexcept override;
  void AppendMonitor(std::uint8_t c) noexcept override;

 private:
  TxBox& tx_;
  RequestQueue& requests_;
};

}  // namespace dalmire
