// What the "PTT/CAT settings" dialog does, apart from drawing it: which entries start
// selected, the three keying choices, Apply and what happens when the dialog closes. The
// window (or the terminal) shows it and passes the operator's choices in.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rig/radio_keying.h"
#include "rig/rig_settings.h"
#include "rig/serial_keyer.h"
#include "rig/serial_line.h"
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

class KeyingSetup {
 public:
  // `portNames` is the system's list, in its order. `open` opens a port (OpenComPort).
  KeyingSetup(StationSettings& settings, SerialKeyer& keyer, OperatorUi& ui,
              std::vector<std::string> portNames, PortOpener open);
  // With Hamlib and VOX as well: `rig` holds the Hamlib choices the dialog shows and edits.
  KeyingSetup(StationSettings& settings, RadioKeying& keying, RigSettings& rig, OperatorUi& ui,
              std::vector<std::string> portNames, PortOpener open);

  const std::vector<std::string>& PortNames() const { return portNames_; }
  // The first port whose name begins with the setup file's ComPort, letter case ignored;
  // -1 when none does.
  int InitialPort() const;
  // The setup file's rig entry, or -1 when it is outside the list.
  int InitialRig() const;
  KeyingChoice Choice() const;

  // A radio button. The three serial ways take effect at once, whether or not Apply
  // follows; Hamlib and VOX, which need a rig or a change of habit, only with Apply.
  void Choose(KeyingChoice choice);

  // Opens `portName` with the setup file's line settings, clears DTR and RTS and takes
  // the commands of rig entry `rigIndex`. True when the dialog closes; false when the
  // port did not open (the operator has been told, and no port is open).
  bool Apply(const std::string& portName, int rigIndex);

  // Run after the dialog closes, by whatever button: the setup file's own commands. Without
  // an Apply, what a Test PTT readied is undone: the port, rig and Hamlib fields the station
  // had when the dialog opened come back.
  void Closed();

  // Test PTT: readies the dialog's choices as Apply would, without keeping them (the dialog
  // stays open), and keys them.
  // The line for the operator when the answer is known at once; nothing when Hamlib's
  // answer comes later (RadioKeying::hamlib.TakeTestResult) and the radio unkeys itself.
  std::optional<std::string> TestBegin(const std::string& portName, int rigIndex);
  // The same on the way as it stands, without readying it again.
  std::optional<std::string> TestKey();
  // kTestPttSeconds later: unkeys, and says what the serial ways could tell.
  std::string TestEnd();

 private:
  // What the station had when the dialog opened, for undoing a test.
  struct Before {
    RigSettings rig;
    HamlibConfig hamlib;
    std::string comPort;
    int rigIndex = 0;
    CatCommand keyOn;
    CatCommand keyOff;
    bool portOpen = false;
  };

  KeyingWay Way() const;
  bool ReadyHamlib();
  // The port by its name, with the setup file's line settings; null when it did not open.
  std::unique_ptr<SerialLine> OpenPort(const std::string& portName) const;
  bool OpenSerial(const std::string& portName, int rigIndex);
  void UndoTest();

  StationSettings& settings_;
  SerialKeyer& keyer_;
  RadioKeying* keying_ = nullptr;
  RigSettings* rig_ = nullptr;
  OperatorUi& ui_;
  bool testLinesWorked_ = false;
  std::optional<KeyingWay> chosen_;  // Hamlib or VOX, until Apply
  bool applied_ = false;
  bool testedSerial_ = false;  // a test opened the dialog's port since the last Apply
  bool testedHamlib_ = false;  // a test set the dialog's rig since the last Apply
  Before before_;
  std::vector<std::string> portNames_;
  PortOpener open_;
};

}  // namespace dalmire
