// Serial ports through Qt Serial Port: the system's list of ports and opening one with the
// keyer's line settings.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rig/serial_line.h"

namespace dalmire {

// Device paths of the serial ports the system knows, in its order.
std::vector<std::string> ListSerialPorts();

// A port name as the setup file or the list holds it: an absolute path is taken as it is,
// any other name is looked for under /dev.
std::string ResolvePortPath(const std::string& name);

// Opens the port for reading and writing, for this program alone, and sets it up; nothing
// when the port cannot be opened or a setting is not allowed (parity other than E, N, O;
// stop bits other than 1 or 2; data bits outside 5..8).
std::unique_ptr<SerialLine> OpenComPort(const ComPortSettings& settings);

}  // namespace dalmire
