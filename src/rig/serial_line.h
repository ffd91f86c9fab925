// One open serial port as the keyer uses it: two control lines and writes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace dalmire {

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // False when the driver refuses the change (a pseudo-terminal has no modem lines).
  virtual bool SetDtr(bool on) = 0;
  virtual bool SetRts(bool on) = 0;
  // Returns within the port's write timeout whatever the far end does; what could not be
  // sent by then is dropped.
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
};

// Line settings for OpenComPort; the letters are read by their first character only.
struct ComPortSettings {
  std::string path;
  int baudRate = 9600;
  int dataBits = 8;
  int stopBits = 1;
  char parity = 'N';     // E even, N none, O odd (either case)
  char handshake = 'N';  // D DTR/DSR, R RTS/CTS, X XON/XOFF, anything else none
  int readTimeoutMs = 50;
  int writeTimeoutMs = 50;
  int inputQueue = 512;
  int outputQueue = 512;
};

// What the keying dialog opens ports with: handshake N, 50 ms timeouts, 512-byte queues.
ComPortSettings DialogPortSettings(std::string path, int baudRate, int dataBits, int stopBits,
                                   char parity);

}  // namespace dalmire
