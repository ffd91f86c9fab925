// The radio side of dalmire-station: the keying the command line chooses in place of the
// "PTT/CAT settings" dialog, Test PTT, the dial read through Hamlib, and the ADIF export.
// Everything here runs on the main loop's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "rig/keying_setup.h"
#include "rig/radio_keying.h"
#include "rig/rig_settings.h"
#include "station/station.h"
#include "term/term_commands.h"
#include "term/terminal_text.h"
#include "term/terminal_ui.h"

namespace dalmire {

class TermRadio {
 public:
  // Reads the rig file of the current folder; what cannot be used there is told on `status`.
  TermRadio(Station& station, RadioKeying& keying, TerminalUi& ui, StatusWriter& status,
            const TermOptions& options);

  int TxLimitMinutes() const { return rig_.txLimitMinutes; }
  // In place of the dialog: the setup file's port and rig, or Hamlib, or VOX.
  void OpenKeying();
  // At every turn of the main loop: what the Hamlib worker has to say, the end of a test.
  void Poll(std::int64_t nowMs);
  void TestPtt(std::int64_t nowMs);
  void ShowDial();

 private:
  Station& station_;
  RadioKeying& keying_;
  TerminalUi& ui_;
  StatusWriter& status_;
  KeyingMode mode_;
  bool keyingAsked_ = false;  // --keying given
  bool portTold_ = false;     // a missing port is told once a run
  RigSettings rig_;
  std::optional<std::int64_t> testEndMs_;
  std::unique_ptr<KeyingSetup> testDialog_;  // while a serial test keys
};

// --adif: the heard log as ADIF on standard output; the exit status.
int WriteAdif(const TermOptions& options);

}  // namespace dalmire
