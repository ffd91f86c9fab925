/*
 * Keys by writing a command when catOn is set, leaving DTR and RTS alone, and otherwise by
 * switching both lines together.
 */
#include "rig/serial_keyer.h"

namespace dalmire {

void SerialKeyer::KeyRadio() {
  if (!port_) return;
  if (catOn) {
    if (!keyOn.Wire().empty()) port_->Write(keyOn.Wire());
    return;
  }
  port_->SetDtr(true);
  port_->SetRts(true);
}

void SerialKeyer::UnkeyRadio() {
  if (!port_) return;
  if (catOn) {
    if (!keyOff.Wire().empty()) port_->Write(keyOff.Wire());
    return;
  }
  port_->SetDtr(false);
  port_->SetRts(false);
}

}  // namespace dalmire
