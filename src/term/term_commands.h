// What the operator types into dalmire-station, and its command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/option_table.h"

namespace dalmire {

struct LineAction {
  enum class Kind {
    kType,     // `text` (Windows-1252) goes in at the transmit box caret, then Enter
    kCommand,  // `id`: a control click or a menu command
    kHeard,
    kOk,
    kQuit,
    kHelp,
    kTestPtt,   // key the radio the chosen way for two seconds
    kFreq,      // the radio's dial, read through Hamlib
    kClear,     // drop the typed lines that wait
    kIdentity,  // `id`: the identity dialog whose field takes `text` (Windows-1252); an
                // empty `text` asks for the field's value
    kError,     // `text`: what was wrong (UTF-8)
  };
  Kind kind = Kind::kType;
  int id = 0;
  std::string text;
};

// One line as typed (UTF-8, without its line break). A line beginning with "/" is a
// command; "//" types a line that begins with "/".
LineAction ParseLine(std::string_view line);

// The menu command of a speed label: "6", "4.5", "3" or "2".
std::optional<int> SpeedCommand(std::string_view label);

// The commands, for /help, --help and the manual page's test.
std::span<const OptionSpec> LineCommands();
std::string LineHelp();

enum class KeyingMode { kPtt, kCat, kFile, kHamlib, kVox };

struct TermOptions {
  // UTF-8, stored as the Callsign, Locator and QTC message dialogs would on OK.
  std::optional<std::string> call;
  std::optional<std::string> locator;
  std::optional<std::string> cq;
  std::optional<KeyingMode> keying;  // without it: the rig file's Hamlib or VOX, else PTT
  std::optional<int> rigModel;
  std::optional<std::string> rigPort;
  std::optional<int> rigSpeed;
  std::optional<int> txLimitMinutes;
  std::optional<std::string> adif;     // heard log to write as ADIF on standard output
  std::optional<std::int64_t> dialHz;  // --dial MHZ, for the ADIF records
  std::optional<int> speedCommand;
  bool deepReceiver = false;
  std::optional<std::string> device;  // name or index
  bool practiceFallback = false;
  std::optional<std::string> recordRx;  // WAV file of the receive audio
  // The network interface: where it listens, and its TLS certificate and key (PEM).
  std::optional<std::string> api;
  std::optional<std::string> apiCertificate;
  std::optional<std::string> apiKey;
  bool apiInsecure = false;
  bool listDevices = false;
  bool help = false;
  bool version = false;
};

// The command line without the program name; nothing, with the reason in `error`, when
// it cannot be used.
std::optional<TermOptions> ParseArguments(int argc, const char* const* argv, std::string* error);

std::span<const OptionSpec> StationOptions();
// --help: the options and the commands.
std::string Usage();

}  // namespace dalmire
