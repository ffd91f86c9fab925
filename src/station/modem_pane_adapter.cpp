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
// the two threads issued it.
void ModemPaneAdapter::EchoSent(std::uint8_t c, Colour colour) noexcept {
  const char byte = static_cast<char>(c);
  requests_.PostAppendToPane(PaneId::kRxScreen, std::string_view(&byte, 1), colour);
}

void ModemPaneAdapter::RequestReceive() noexcept { requests_.PostClick(kIdRx); }

void ModemPaneAdapter::AppendRx(std::uint8_t c, Colour colour) noexcept {
  const char byte = static_cast<char>(c);
  requests_.PostAppendToPane(PaneId::kRxScreen, std::string_view(&byte, 1), colour);
}

void ModemPaneAdapter::AppendMonitor(std::uint8_t c) noexcept {
  const char byte = static_cast<char>(c);
  requests_.PostAppendToPane(PaneId::kMonitorScreen, std::string_view(&byte, 1));
}

}  // namespace dalmire
