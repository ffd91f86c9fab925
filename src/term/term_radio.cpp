/*
 * Settings from the rig file, overridden by the command line, are fixed in the constructor as rig_
 * and mode_, and the later calls work from them. Poll then carries what happens over time:
 * Hamlib's notes and test results, and the release of a serial test that TestPtt began, so such a
 * test ends only while Poll keeps being called. WriteAdif shares none of this state and works from
 * its options and the files alone.
 */
#include "term/term_radio.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "messaging/heard_adif.h"
#include "rig/keying_setup.h"
#include "rig/serial_port.h"
#include "station/settings_file.h"

namespace dalmire {

namespace {

// Naming every mode, with no default label, lets the compiler warn about a new one that has no
// mapping. A value outside the enumeration ends as plain PTT.
KeyingChoice ChoiceOf(KeyingMode mode) {
  switch (mode) {
    case KeyingMode::kCat:
      return KeyingChoice::kCat;
    case KeyingMode::kFile:
      return KeyingChoice::kCatFromFile;
    case KeyingMode::kHamlib:
      return KeyingChoice::kHamlib;
    case KeyingMode::kVox:
      return KeyingChoice::kVox;
    case KeyingMode::kPtt:
      break;
  }
  return KeyingChoice::kPtt;
}

}  // namespace

TermRadio::TermRadio(Station& station, RadioKeying& keying, TerminalUi& ui, StatusWriter& status,
                     const TermOptions& options)
    : station_(station), keying_(keying), ui_(ui), status_(status) {
  std::vector<std::string> notes;
  rig_ = LoadRigSettings(std::filesystem::current_path() / kRigFileName, &notes);
  for (const auto& note : notes) status_.Note(TerminalText(note));
  // The overrides must follow the load, which replaces the whole of rig_. An option not given
  // keeps the file's value: with speed 9600 in the file and only --rig-model on the command line,
  // the speed stays 9600.
  if (options.rigModel) rig_.model = *options.rigModel;
  if (options.rigPort) rig_.port = *options.rigPort;
  if (options.rigSpeed) rig_.speed = *options.rigSpeed;
  if (options.txLimitMinutes) rig_.txLimitMinutes = *options.txLimitMinutes;
  if (options.keying) {
    mode_ = *options.keying;
    keyingAsked_ = true;
  } else {
    // mode_ has no default value, so both branches must set it. keyingAsked_ stays false here,
    // which keeps OpenKeying quiet about a station without a port.
    mode_ = rig_.way == KeyingWay::kHamlib ? KeyingMode::kHamlib
            : rig_.way == KeyingWay::kVox  ? KeyingMode::kVox
                                           : KeyingMode::kPtt;
  }
}

void TermRadio::OpenKeying() {
  StationSettings& settings = station_.Settings();
  KeyingSetup dialog(settings, keying_, rig_, ui_, ListSerialPorts(), OpenComPort);
  dialog.Choose(ChoiceOf(mode_));
  if (mode_ == KeyingMode::kHamlib) {
    if (dialog.Apply({}, settings.rigIndex)) {
      status_.Note("keying through Hamlib, rig model " + std::to_string(rig_.model) +
                   (rig_.port.empty() ? std::string() : " on " + TerminalText(rig_.port)));
    } else {
      status_.Note("--keying hamlib needs --rig-model; running without keying");
    }
  } else if (mode_ == KeyingMode::kVox) {
    dialog.Apply({}, settings.rigIndex);
    status_.Note("no keying (VOX): the radio keys itself on the audio");
  } else {
    const std::string port = settings.comPort;
    const std::string path = ResolvePortPath(port);
    // With an error_code, exists() does not throw; a path that cannot be examined counts as a
    // missing port.
    std::error_code ec;
    if (!ComPortConfigured(settings)) {
      // A station that never had a port keys nothing and has nothing to say about it,
      // unless the operator asked for serial keying.
      if (keyingAsked_ && !portTold_) {
        status_.Note("no serial port is set (ComPort in " + std::string(kSetupFileName) +
                     "); running without keying");
      }
      portTold_ = true;
    } else if (!std::filesystem::exists(path, ec)) {
      if (!portTold_) {
        status_.Note("no serial port " + TerminalText(path) + "; running without keying");
      }
      portTold_ = true;
    } else if (!dialog.Apply(port, settings.rigIndex)) {
      status_.Note("running without keying");
    }
  }
  dialog.Closed();
}

void TermRadio::Poll(std::int64_t nowMs) {
  for (const auto& note : keying_.hamlib.TakeNotes()) status_.Note(TerminalText(note));
  if (const auto result = keying_.hamlib.TakeTestResult()) {
    status_.Note(TerminalText(result->second));
  }
  // testEndMs_ and testDialog_ are set and cleared together. The key is released at the first turn
  // at or after the end: a two-second test begun at 10000 ends at the first Poll with nowMs of
  // 12000 or more.
  if (testEndMs_ && nowMs >= *testEndMs_) {
    testEndMs_.reset();
    status_.Note(TerminalText(testDialog_->TestEnd()));
    testDialog_.reset();
  }
}

// A serial test stays open in testDialog_ between turns of the main loop, so its presence is what
// refuses a second one. A test through Hamlib leaves testDialog_ empty and reports through
// TakeTestResult in Poll.
void TermRadio::TestPtt(std::int64_t nowMs) {
  if (station_.State() == LinkState::kTransmitting || testDialog_) {
    status_.Note("/testptt: not while the radio is keyed");
    return;
  }
  auto dialog = std::make_unique<KeyingSetup>(station_.Settings(), keying_, rig_, ui_,
                                              std::vector<std::string>{}, PortOpener{});
  // The way was readied at start; a rig that did not answer then is tried again by the test.
  if (const auto now = dialog->TestKey()) {
    status_.Note(TerminalText(*now));
    return;
  }
  if (keying_.way == KeyingWay::kHamlib) {
    status_.Note("/testptt: keying through Hamlib for " + std::to_string(kTestPttSeconds) + " s");
    return;
  }
  status_.Note("/testptt: keying for " + std::to_string(kTestPttSeconds) + " s");
  // The dialog has to outlive this call, because Poll ends the test by calling TestEnd on the same
  // object.
  testDialog_ = std::move(dialog);
  testEndMs_ = nowMs + kTestPttSeconds * 1000;
}

void TermRadio::ShowDial() {
  if (mode_ != KeyingMode::kHamlib || !keying_.hamlib.Configured()) {
    status_.Note("/freq: the dial is read through Hamlib only (--keying hamlib)");
    return;
  }
  if (const auto dial = keying_.hamlib.Dial()) {
    status_.Note("dial " + DialText(*dial));
  } else {
    status_.Note("/freq: the radio has not answered yet");
  }
}

// Needs options.adif to be set. Returns 2 when the log cannot be read, 1 when the output fails and
// 0 otherwise, skipped lines included. Everything but the records goes to standard error, so
// standard output can be redirected to a file.
int WriteAdif(const TermOptions& options) {
  const std::filesystem::path file = *options.adif;
  AdifOptions adif;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 stand for January 2025.
  adif.created = {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour,        utc.tm_min,     utc.tm_sec};
  adif.dialHz = options.dialHz;
  // The station's call and locator from the setup file beside the log, only read.
  StationSettings settings;
  // A log given without a folder has an empty parent path, which leads to the setup file in the
  // current folder. When the settings cannot be read, the export goes on without call and locator.
  if (ReadSettings(file.parent_path() / kSetupFileName, settings)) {
    adif.stationCall = settings.callsign;
    // At most the first six characters are taken: "JO62QM 5W" gives "JO62QM". A shorter or empty
    // field is taken as it is.
    adif.gridSquare = settings.locatorPower.substr(0, 6);
  }
  const AdifFileExport result = ExportHeardLog(file, std::cout, adif);
  if (!result.read) {
    std::cerr << kProgramName << ": cannot read the heard log " << TerminalText(file.string())
              << " (" << result.error << ")\n";
    return 2;
  }
  if (result.skipped > 0) {
    std::cerr << kProgramName << ": " << result.skipped
              << " lines that are not heard records were skipped\n";
  }
  if (!result.written) {
    std::cerr << kProgramName << ": the ADIF file could not be written (" << result.error
              << "); what was written is incomplete\n";
    return 1;
  }
  std::cerr << kProgramName << ": " << result.records << " records\n";
  return 0;
}

}  // namespace dalmire
