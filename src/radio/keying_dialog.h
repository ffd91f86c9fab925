// What the "PTT/CAT settings" dialog does, apart from drawing it: which entries start
// selected, the three keying choices, Apply and what happens when the dialog closes. The
// window (or the terminal) shows it and passes the operator's choices in.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "radio/serial_keyer.h"
#include "radio/serial_line.h"
#include "station/environment.h"
#include "station/settings_file.h"

namespace dalmire {

enum class KeyingChoice { kPtt, kCat, kCatFromFile };

inline constexpr char kComportErrorCaption[] = "Comport Error";
inline constexpr char kComportOpenError[] = "Comport already open or no comport available";
inline constexpr char kClearDtrError[] = "Error Clearing DTR";
inline constexpr char kClearRtsError[] = "Error Clearing CTS";

using PortOpener = std::function<std::unique_ptr<SerialLine>(const ComPortSettings&)>;

class KeyingDialog {
 public:
  // `portNames` is the system's list, in its order. `open` opens a port (OpenComPort).
  KeyingDialog(StationSettings& settings, SerialKeyer& keyer, OperatorUi& ui,
               std::vector<std::string> portNames, PortOpener open);

  const std::vector<std::string>& PortNames() const { return portNames_; }
  // The first port whose name begins with the setup file's ComPort, letter case ignored;
  // -1 when none does.
  int InitialPort() const;
  // The setup file's rig entry, or -1 when it is outside the list.
  int InitialRig() const;
  KeyingChoice Choice() const;

  // A radio button: takes effect at once, whether or not Apply follows.
  void Choose(KeyingChoice choice);

  // Opens `portName` with the setup file's line settings, clears DTR and RTS and takes
  // the commands of rig entry `rigIndex`. True when the dialog closes; false when the
  // port did not open (the operator has been told, and no port is open).
  bool Apply(const std::string& portName, int rigIndex);

  // Run after the dialog closes, by whatever button: the setup file's own commands.
  void Closed();

 private:
  StationSettings& settings_;
  SerialKeyer& keyer_;
  OperatorUi& ui_;
  std::vector<std::string> portNames_;
  PortOpener open_;
};

}  // namespace dalmire
