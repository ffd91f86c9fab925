/*
 * Carries the choices of a keying dialog between the station settings and the serial keyer.
 * InitialPort, InitialRig and Choice give what to show at first, Choose and Apply write changes
 * back, and Closed puts the setup file's commands in place when those are chosen.
 */
#include "radio/keying_dialog.h"

#include <algorithm>
#include <cctype>

#include "radio/serial_port.h"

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

KeyingDialog::KeyingDialog(StationSettings& settings, SerialKeyer& keyer, OperatorUi& ui,
                           std::vector<std::string> portNames, PortOpener open)
    : settings_(settings),
      keyer_(keyer),
      ui_(ui),
      portNames_(std::move(portNames)),
      open_(std::move(open)) {}

// Returns the first listed port that begins with the stored name or its resolved path, ignoring
// case, or -1 when none does.
int KeyingDialog::InitialPort() const {
  // Names are device paths here; a setup file may hold one without "/dev/".
  const std::string stored = settings_.comPort;
  const std::string path = ResolvePortPath(stored);
  for (std::size_t i = 0; i < portNames_.size(); ++i) {
    if (StartsWithIgnoringCase(portNames_[i], stored) ||
        StartsWithIgnoringCase(portNames_[i], path)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int KeyingDialog::InitialRig() const {
  return settings_.rigIndex >= 0 && settings_.rigIndex < kRigCount ? settings_.rigIndex : -1;
}

KeyingChoice KeyingDialog::Choice() const {
  if (!keyer_.catOn) return KeyingChoice::kPtt;
  return keyer_.catFromFile ? KeyingChoice::kCatFromFile : KeyingChoice::kCat;
}

// Sets both flags each time, so that going back to PTT also clears catFromFile, which Closed tests
// on its own.
void KeyingDialog::Choose(KeyingChoice choice) {
  keyer_.catOn = choice != KeyingChoice::kPtt;
  keyer_.catFromFile = choice == KeyingChoice::kCatFromFile;
}

bool KeyingDialog::Apply(const std::string& portName, int rigIndex) {
  settings_.comPort = portName;
  // The old port is let go first, since the new choice may be the same device. If opening then
  // fails, the keyer stays closed, but the new name remains in the settings.
  keyer_.Close();
  const char parity = settings_.parity.empty() ? '\0' : settings_.parity.front();
  auto port = open_ ? open_(DialogPortSettings(ResolvePortPath(portName), settings_.baudRate,
                                               settings_.dataBits, settings_.stopBits, parity))
                    : nullptr;
  if (!port) {
    ui_.ShowMessage(kComportOpenError, kComportErrorCaption, MessageKind::kWarning);
    return false;
  }
  // A line that cannot be cleared only brings a warning; the port is still handed to the keyer and
  // Apply succeeds.
  if (!port->SetDtr(false)) {
    ui_.ShowMessage(kClearDtrError, kComportErrorCaption, MessageKind::kWarning);
  }
  if (!port->SetRts(false)) {
    ui_.ShowMessage(kClearRtsError, kComportErrorCaption, MessageKind::kWarning);
  }
  keyer_.SetPort(std::move(port));
  // The rig is remembered only if its preset was applied; otherwise the earlier index stays.
  if (ApplyRigPreset(rigIndex, keyer_.keyOn, keyer_.keyOff)) settings_.rigIndex = rigIndex;
  return true;
}

// Replaces whatever commands a preset left in the keyer, so it has to run after the last Apply.
void KeyingDialog::Closed() {
  if (!keyer_.catFromFile) return;
  keyer_.keyOn = CommandFromSetupText(settings_.catTxText);
  keyer_.keyOff = CommandFromSetupText(settings_.catRxText);
}

}  // namespace dalmire
