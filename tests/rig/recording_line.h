// A serial port that records what the keyer does to it: line changes and written bytes,
// in order, and refuses line changes the way a pseudo-terminal does when told to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rig/serial_line.h"

namespace dalmire {

struct LineLog {
  std::vector<std::string> events;  // "DTR on", "RTS off", "write 80"
  std::vector<std::vector<std::uint8_t>> writes;
};

class RecordingLine final : public SerialLine {
 public:
  RecordingLine(LineLog& log, bool linesWork = true) : log_(log), linesWork_(linesWork) {}
  bool SetDtr(bool on) override {
    log_.events.push_back(std::string("DTR ") + (on ? "on" : "off"));
    return linesWork_;
  }
  bool SetRts(bool on) override {
    log_.events.push_back(std::string("RTS ") + (on ? "on" : "off"));
    return linesWork_;
  }
  void Write(std::span<const std::uint8_t> bytes) override {
    log_.events.push_back("write " + std::to_string(bytes.size()));
    log_.writes.emplace_back(bytes.begin(), bytes.end());
  }

 private:
  LineLog& log_;
  bool linesWork_;
};

}  // namespace dalmire
