#include "station/modem_pane_adapter.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "station/control_ids.h"
#include "station/pane_types.h"

namespace dalmire {

int ModemPaneAdapter::TxLength() noexcept {
  return static_cast<int>(std::min<std::size_t>(tx_.Length(), INT_MAX));
}

int ModemPaneAdapter::TakeFirst() noexcept { return tx_.TakeFirst(); }

// The echo and the decoder share one queue, so their text reaches the screen in the order
// the two threads issued it. Carriage return and backspace are sent but not echoed.
void ModemPaneAdapter::CharacterSent(std::uint8_t c) noexcept {
  if (c == 13 || c == 8) return;
  AppendRx(c, flags_.textColour.load(std::memory_order_relaxed) ? kSentRed : kBlack);
}

void ModemPaneAdapter::RequestReceive() noexcept { requests_.PostClick(kIdRx); }

void ModemPaneAdapter::TonePeak(int bin) {
  if (messaging_ != nullptr) messaging_->TonePeak(bin);
}

// With the squelch open the monitor shows every character but backspace, and the receive
// pane shows them in plain-text mode; in Active mode the messaging layer decides what
// reaches the receive pane. The messaging layer gets every character, squelch or not.
void ModemPaneAdapter::Decoded(std::uint8_t c, bool squelchOpen) {
  if (squelchOpen) {
    if (!flags_.activeMode.load(std::memory_order_relaxed)) {
      AppendRx(c, flags_.textColour.load(std::memory_order_relaxed) ? kReceivedGreen : kBlack);
    }
    if (c != 8) AppendMonitor(c);
  }
  if (messaging_ != nullptr) messaging_->OnCharacter(c);
}

void ModemPaneAdapter::EndOfSignal() {
  if (messaging_ != nullptr) messaging_->EndOfSignal();
}

void ModemPaneAdapter::AppendRx(std::uint8_t c, Colour colour) noexcept {
  const char byte = static_cast<char>(c);
  requests_.PostAppendToPane(PaneId::kRxScreen, std::string_view(&byte, 1), colour);
}

void ModemPaneAdapter::AppendMonitor(std::uint8_t c) noexcept {
  const char byte = static_cast<char>(c);
  requests_.PostAppendToPane(PaneId::kMonitorScreen, std::string_view(&byte, 1));
}

}  // namespace dalmire
