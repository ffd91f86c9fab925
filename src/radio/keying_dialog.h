// What the "PTT/CAT settings" dialog does, apart from drawing it: which entries start
// selected, the three keying choices, Apply and what happens when the dialog closes. The
// window (or the terminal) shows it and passes the operator's choices in.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "radio/radio_keying.h"
#include "radio/rig_settings.h"
#include "radio/serial_keyer.h"
#include "radio/serial_line.h"
#include "station/environment.h"
#include "station/settings_file.h"

namespace dalmire {

enum class KeyingChoice { kPtt, kCat, kCatFromFile, kHamlib, kVox };

inline constexpr int kTestPttSeconds = 2;
inline constexpr char kNoRigModelText[] = "Choose the rig model for Hamlib.";
inline constexpr char kHamlibCaption[] = "Hamlib";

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
  // With Hamlib and VOX as well: `rig` holds the Hamlib choices the dialog shows and edits.
  KeyingDialog(StationSettings& settings, RadioKeying& keying, RigSettings& rig, OperatorUi& ui,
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

  // Test PTT: readies the chosen way as Apply does (the dialog stays open) and keys it.
  // The line for the operator when the answer is known at once; nothing when Hamlib's
  // answer comes later (RadioKeying::hamlib.TakeTestResult) and the radio unkeys itself.
  std::optional<std::string> TestBegin(const std::string& portName, int rigIndex);
  // The same on the way as it stands, without readying it again.
  std::optional<std::string> TestKey();
  // kTestPttSeconds later: unkeys, and says what the serial ways could tell.
  std::string TestEnd();

 private:
  StationSettings& settings_;
  SerialKeyer& keyer_;
  RadioKeying* keying_ = nullptr;
  RigSettings* rig_ = nullptr;
  OperatorUi& ui_;
  bool testLinesWorked_ = false;
  std::vector<std::string> portNames_;
  PortOpener open_;
};

}  // namespace dalmire
