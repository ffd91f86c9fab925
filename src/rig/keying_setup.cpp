/*
 * Carries out the keying dialog's choices on the serial keyer, the Hamlib rig and the settings.
 * The constructor takes a snapshot in before_, Choose records or commits a way, and Apply or
 * TestBegin opens what that way needs. Closed comes last: without a successful Apply it restores
 * the typed Hamlib fields and calls UndoTest, which goes by the testedSerial_ and testedHamlib_
 * flags. Built without a RadioKeying, the object knows only the serial ways, and keying_ and rig_
 * stay null.
 */
#include "rig/keying_setup.h"

#include <algorithm>
#include <cctype>

#include "rig/serial_port.h"

namespace dalmire {

namespace {

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

KeyingSetup::KeyingSetup(StationSettings& settings, SerialKeyer& keyer, OperatorUi& ui,
                         std::vector<std::string> portNames, PortOpener open)
    : settings_(settings),
      keyer_(keyer),
      ui_(ui),
      portNames_(std::move(portNames)),
      open_(std::move(open)) {
  before_.comPort = settings_.comPort;
  before_.rigIndex = settings_.rigIndex;
  before_.keyOn = keyer_.keyOn;
  before_.keyOff = keyer_.keyOff;
  before_.portOpen = keyer_.PortOpen();
}

KeyingSetup::KeyingSetup(StationSettings& settings, RadioKeying& keying, RigSettings& rig,
                         OperatorUi& ui, std::vector<std::string> portNames, PortOpener open)
    : KeyingSetup(settings, keying.serial, ui, std::move(portNames), std::move(open)) {
  // The serial constructor has already filled the rest of before_. Both pointers are set together,
  // which is why a test of keying_ alone is enough before rig_ is used, as in Choose.
  keying_ = &keying;
  rig_ = &rig;
  before_.rig = rig;
  before_.hamlib = keying.hamlib.Config();
}

int KeyingSetup::InitialPort() const {
  // Names are device paths here; a setup file may hold one without "/dev/".
  const std::string stored = settings_.comPort;
  const std::string path = ResolvePortPath(stored);
  for (std::size_t i = 0; i < portNames_.size(); ++i) {
    // A stored "ttyUSB0" matches a listed "/dev/ttyUSB0" only through the resolved path, while a
    // stored full path matches either way.
    if (StartsWithIgnoringCase(portNames_[i], stored) ||
        StartsWithIgnoringCase(portNames_[i], path)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int KeyingSetup::InitialRig() const {
  return settings_.rigIndex >= 0 && settings_.rigIndex < kRigCount ? settings_.rigIndex : -1;
}

KeyingWay KeyingSetup::Way() const {
  // A pending Hamlib or VOX choice hides the way in force, so the dialog shows it and a test uses
  // it before Apply commits it.
  if (chosen_) return *chosen_;
  return keying_ != nullptr ? keying_->way : KeyingWay::kSerial;
}

KeyingChoice KeyingSetup::Choice() const {
  if (Way() == KeyingWay::kHamlib) return KeyingChoice::kHamlib;
  if (Way() == KeyingWay::kVox) return KeyingChoice::kVox;
  if (!keyer_.catOn) return KeyingChoice::kPtt;
  return keyer_.catFromFile ? KeyingChoice::kCatFromFile : KeyingChoice::kCat;
}

void KeyingSetup::Choose(KeyingChoice choice) {
  if (choice == KeyingChoice::kHamlib || choice == KeyingChoice::kVox) {
    if (keying_ == nullptr) return;
    // The serial flags stay as they were, for when the operator comes back to them.
    chosen_ = choice == KeyingChoice::kHamlib ? KeyingWay::kHamlib : KeyingWay::kVox;
    return;
  }
  chosen_.reset();
  if (keying_ != nullptr) keying_->way = rig_->way = KeyingWay::kSerial;
  // kPtt gives false and false, kCat true and false, kCatFromFile true and true; Choice reads the
  // same two flags back, so both methods must change together.
  keyer_.catOn = choice != KeyingChoice::kPtt;
  keyer_.catFromFile = choice == KeyingChoice::kCatFromFile;
}

bool KeyingSetup::ReadyHamlib() {
  if (rig_->model <= 0) {
    ui_.ShowMessage(kNoRigModelText, kHamlibCaption, MessageKind::kWarning);
    return false;
  }
  // A rig that does not answer is reported by the worker; the station receives meanwhile.
  const HamlibConfig config{rig_->model, rig_->port, rig_->speed};
  // Configure makes the worker open the rig, so an unchanged choice, such as Apply after a test,
  // leaves the running connection alone.
  if (keying_->hamlib.Config() != config) keying_->hamlib.Configure(config);
  return true;
}

std::unique_ptr<SerialLine> KeyingSetup::OpenPort(const std::string& portName) const {
  if (!open_) return nullptr;
  const char parity = settings_.parity.empty() ? '\0' : settings_.parity.front();
  return open_(DialogPortSettings(ResolvePortPath(portName), settings_.baudRate, settings_.dataBits,
                                  settings_.stopBits, parity));
}

bool KeyingSetup::OpenSerial(const std::string& portName, int rigIndex) {
  settings_.comPort = portName;
  // The old port has to go first: OpenComPort asks for sole use, so choosing the same port again
  // would fail while the keyer still held it.
  keyer_.Close();
  auto port = OpenPort(portName);
  if (!port) {
    ui_.ShowMessage(kComportOpenError, kComportErrorCaption, MessageKind::kWarning);
    return false;
  }
  // A refusal is shown but does not stop the setup, since a port without modem lines can still
  // carry CAT commands.
  if (!port->SetDtr(false)) {
    ui_.ShowMessage(kClearDtrError, kComportErrorCaption, MessageKind::kWarning);
  }
  if (!port->SetRts(false)) {
    ui_.ShowMessage(kClearRtsError, kComportErrorCaption, MessageKind::kWarning);
  }
  keyer_.SetPort(std::move(port));
  if (ApplyRigPreset(rigIndex, keyer_.keyOn, keyer_.keyOff)) settings_.rigIndex = rigIndex;
  return true;
}

bool KeyingSetup::Apply(const std::string& portName, int rigIndex) {
  // Apply takes over whatever a test readied.
  testedSerial_ = testedHamlib_ = false;
  const KeyingWay way = Way();
  if (keying_ != nullptr && way != KeyingWay::kSerial) {
    // The rig's CAT port is often the very port a serial way had open.
    keyer_.Close();
    if (way == KeyingWay::kVox) {
      keying_->hamlib.Configure({});
    } else if (!ReadyHamlib()) {
      return false;
    }
    // Committed only once the rig model has been accepted; after a failed ReadyHamlib the choice
    // stays pending in chosen_ and the way in force is unchanged.
    keying_->way = rig_->way = way;
    chosen_.reset();
    applied_ = true;
    return true;
  }
  if (keying_ != nullptr) keying_->hamlib.Configure({});
  if (!OpenSerial(portName, rigIndex)) return false;
  applied_ = true;
  return true;
}

// Each part runs only if its flag says a test changed it, and the flags are cleared at the end so
// that a second call does nothing.
void KeyingSetup::UndoTest() {
  if (testedHamlib_) {
    if (keying_->hamlib.Config() != before_.hamlib) keying_->hamlib.Configure(before_.hamlib);
  }
  if (testedSerial_) {
    keyer_.Close();
    settings_.comPort = before_.comPort;
    settings_.rigIndex = before_.rigIndex;
    keyer_.keyOn = before_.keyOn;
    keyer_.keyOff = before_.keyOff;
    if (before_.portOpen && open_) {
      if (auto port = OpenPort(before_.comPort)) {
        // Opening a port can raise these lines, which would key a radio wired for PTT, so both are
        // lowered before the keyer gets the port.
        port->SetDtr(false);
        port->SetRts(false);
        keyer_.SetPort(std::move(port));
      } else {
        ui_.ShowMessage(kComportOpenError, kComportErrorCaption, MessageKind::kWarning);
      }
    }
  }
  testedSerial_ = testedHamlib_ = false;
}

void KeyingSetup::Closed() {
  chosen_.reset();
  if (!applied_) {
    // Hamlib fields typed into the dialog and then cancelled are not the station's.
    if (rig_ != nullptr) {
      // The way is not put back, because a serial choice takes effect without Apply.
      rig_->model = before_.rig.model;
      rig_->port = before_.rig.port;
      rig_->speed = before_.rig.speed;
    }
    UndoTest();
  }
  if (!keyer_.catFromFile) return;
  // This has to follow UndoTest and replaces whatever it or a rig preset left in the keyer, so
  // with catFromFile set the setup file's commands win.
  keyer_.keyOn = CommandFromSetupText(settings_.catTxText);
  keyer_.keyOff = CommandFromSetupText(settings_.catRxText);
}

std::optional<std::string> KeyingSetup::TestBegin(const std::string& portName, int rigIndex) {
  testLinesWorked_ = false;
  const KeyingWay way = Way();
  if (way == KeyingWay::kVox) {
    return std::string("No keying (VOX): nothing to key; the radio keys itself on the audio.");
  }
  if (keying_ != nullptr && way == KeyingWay::kHamlib) {
    keyer_.Close();
    testedHamlib_ = true;
    if (!ReadyHamlib()) return std::string("Test PTT: the radio could not be reached.");
  } else {
    if (keying_ != nullptr) {
      keying_->hamlib.Configure({});
      testedHamlib_ = true;
    }
    // Set before the attempt, since OpenSerial closes the old port and changes comPort even when
    // it then fails.
    testedSerial_ = true;
    if (!OpenSerial(portName, rigIndex)) {
      return std::string("Test PTT: the radio could not be reached.");
    }
  }
  return TestKey();
}

std::optional<std::string> KeyingSetup::TestKey() {
  testLinesWorked_ = false;
  const KeyingWay way = Way();
  if (keying_ != nullptr && way == KeyingWay::kVox) {
    return std::string("No keying (VOX): nothing to key; the radio keys itself on the audio.");
  }
  if (keying_ != nullptr && way == KeyingWay::kHamlib) {
    keying_->hamlib.TestPtt(kTestPttSeconds * 1000);
    return std::nullopt;
  }
  SerialLine* port = keyer_.Port();
  if (port == nullptr) return std::string("Test PTT: no serial port is open.");
  if (keyer_.catOn) {
    keyer_.KeyRadio();
  } else {
    testLinesWorked_ = port->SetDtr(true);
    // SetRts stands first in the condition so that RTS is raised even when DTR was refused; with
    // DTR refused and RTS accepted the result is false.
    testLinesWorked_ = port->SetRts(true) && testLinesWorked_;
  }
  return std::nullopt;
}

std::string KeyingSetup::TestEnd() {
  keyer_.UnkeyRadio();
  if (keyer_.catOn) {
    // A serial port cannot say what the radio did with the command.
    return "Test PTT: the key-on and key-off commands went out on " + settings_.comPort +
           "; the radio's TX lamp shows whether it keyed.";
  }
  return testLinesWorked_ ? "Test PTT: DTR and RTS were raised on " + settings_.comPort + " for " +
                                std::to_string(kTestPttSeconds) + " s and dropped."
                          : "Test PTT: the port " + settings_.comPort +
                                " refused DTR or RTS (it has no modem lines).";
}

}  // namespace dalmire
