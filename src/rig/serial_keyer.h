// Keys the transmitter through the serial port: DTR and RTS for PTT, or a CAT command.
// Everything here runs on the GUI thread.
#pragma once

#include <memory>

#include "rig/cat_commands.h"
#include "rig/serial_line.h"
#include "station/environment.h"

namespace dalmire {

class SerialKeyer final : public RadioKeyer {
 public:
  // With no port open, keying does nothing.
  void KeyRadio() override;
  void UnkeyRadio() override;
  void Close() override { port_.reset(); }

  void SetPort(std::unique_ptr<SerialLine> port) { port_ = std::move(port); }
  SerialLine* Port() { return port_.get(); }
  bool PortOpen() const { return port_ != nullptr; }

  // Not saved: every run starts keying by PTT with empty commands.
  bool catOn = false;
  bool catFromFile = false;
  CatCommand keyOn;
  CatCommand keyOff;

 private:
  std::unique_ptr<SerialLine> port_;
};

}  // namespace dalmire
