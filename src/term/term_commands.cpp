/*
 * Turns typed lines and program arguments into plain values for a caller to act on; no command is
 * carried out here. Two tables hold the names with their help texts, and both parsers look a name
 * up there before they branch on it, so a new command or option needs a table row and a branch.
 * ParseLine reports a mistake as an error action, ParseArguments as an empty result with a
 * message. Both take modem speeds through SpeedCommand.
 */
#include "term/term_commands.h"

#include "base/option_table.h"
#include "base/parse_number.h"
#include "base/text_trim.h"
#include "modem/cp1252.h"
#include "station/control_ids.h"

namespace dalmire {

namespace {

// Each row gives the name, its argument and the help text. A name missing here is refused by
// ParseLine even if a branch handles it. The last row serves the help alone, since ParseLine takes
// lines that begin with two slashes before it looks anything up.
const OptionSpec kLineCommands[] = {
    {"/tx", "", "transmit the transmit text"},
    {"/rx", "", "back to receiving"},
    {"/pause", "", "pause: neither receive nor transmit"},
    {"/active", "", "Active mode on or off"},
    {"/save", "", "emergency save on or off"},
    {"/sound", "", "sounding messages on or off"},
    {"/qtc", "", "put the station message into the transmit text"},
    {"/qth", "", "put the location into the transmit text"},
    {"/msg", "", "show the message received last"},
    {"/speed", "6|4.5|3|2", "modem speed in baud"},
    {"/call", "[CALL]", "the station's call sign: set and saved at once, or shown"},
    {"/locator", "[LOC]", "the locator and power (eg. RF91ah30): set and saved, or shown"},
    {"/heard", "", "the heard list"},
    {"/clear", "", "drop the typed lines that wait for a clear channel"},
    {"/testptt", "", "key the radio for two seconds and say whether it worked"},
    {"/freq", "", "the radio's dial frequency and mode (Hamlib)"},
    {"/ok", "", "close the oldest open alert"},
    {"/quit", "", "shut down and save the setup file"},
    {"/help", "", "this list"},
    {"//TEXT", "", "send text that begins with \"/\""},
};

// ParseArguments refuses what is not listed here, except -h, which it lets through by itself. The
// default values named in these texts are not set in this table, so a changed default must be
// changed in the text too.
const OptionSpec kStationOptions[] = {
    {"--call", "CALL", "set the station's call sign and save it in the setup file"},
    {"--locator", "LOC",
     "set the locator square and radiated power in dBm (eg.\n"
     "RF91ah30) and save them in the setup file"},
    {"--cq", "TEXT", "set the station message (/qtc sends it) and save it"},
    {"--keying", "ptt|cat|file|hamlib|vox",
     "key the radio on the setup file's ComPort by DTR and RTS,\n"
     "by the CAT command of its RigIndex or by its own CAT\n"
     "commands; through Hamlib; or not at all (VOX). Default:\n"
     "hamlib or vox when DALMIREv042_rig.txt says so, else ptt"},
    {"--rig-model", "N", "Hamlib's rig model (2 is rigctld)"},
    {"--rig-port", "PORT", "the rig's serial device, or host:port of rigctld"},
    {"--rig-speed", "BAUD", "the rig's serial speed (default: the model's own)"},
    {"--tx-limit", "MINUTES", "end any transmission that lasts longer (default 20)"},
    {"--adif", "HEARDLOG",
     "write the heard log as an ADIF file on standard output and\n"
     "exit; --dial MHZ adds the frequency and band to each record"},
    {"--dial", "MHZ", "the dial frequency for --adif's records, such as 14.074"},
    {"--speed", "6|4.5|3|2", "modem speed in baud (default 4.5)"},
    {"--receiver", "standard|deep", "which receiver decodes the text (default standard)"},
    {"--device", "NAME|INDEX",
     "sound device, in place of the setup file's and kept there\n"
     "once it opens; \"practice\" is the practice band (simulated)"},
    {"--practice-fallback", "",
     "run on the practice band when the sound device cannot\n"
     "be opened"},
    {"--record-rx", "FILE.wav",
     "record the receive audio exactly as the receiver gets it\n"
     "(12000 samples per second, 32-bit float)"},
    {"--api", "ADDRESS:PORT",
     "serve the station's network interface and browser console\n"
     "there (127.0.0.1:8073 on this machine only); the tokens are\n"
     "in api-watch.token and api-operate.token"},
    {"--api-cert", "FILE.pem", "TLS certificate for --api on a network address"},
    {"--api-key", "FILE.pem", "the certificate's private key"},
    {"--api-insecure", "", "serve --api on a network address without TLS"},
    {"--list-devices", "", "list the sound devices and exit"},
    {"--help", "", "show this and exit"},
    {"--version", "", "show the program's name and version and exit"},
};

}  // namespace

// The spans point at arrays of static storage, so a caller may keep them.
std::span<const OptionSpec> LineCommands() { return kLineCommands; }
std::span<const OptionSpec> StationOptions() { return kStationOptions; }

std::string LineHelp() {
  return "Type text and press Enter to send it. Commands:\n" + OptionLines(kLineCommands);
}

std::string Usage() {
  return "Usage: dalmire-station [OPTIONS]\n"
         "Runs the DALMIRE station in the current folder, in a terminal.\n"
         "\n"
         "Options:\n" +
         OptionLines(kStationOptions) +
         "\n"
         "Received text goes to standard output, messages to standard error. Each line typed\n"
         "is sent. SIGINT or SIGTERM shuts the station down.\n"
         "\n"
         "Commands while it runs:\n" +
         OptionLines(kLineCommands);
}

namespace {

struct NamedCommand {
  std::string_view name;
  int id;
};

// The commands that take no argument and come down to one control id. ParseLine searches this list
// after its check for a stray argument; the other commands have branches of their own.
constexpr NamedCommand kCommands[] = {
    {"/tx", kIdTx},         {"/rx", kIdRx},     {"/pause", kIdPause},
    {"/active", kIdActive}, {"/save", kIdSave}, {"/sound", kIdSound},
    {"/qtc", kIdQtc},       {"/qth", kIdQth},   {"/msg", kIdMsgRx},
};

// "14.074" to 14074000; at most six decimals, nothing else.
std::optional<std::int64_t> MegahertzToHz(std::string_view text) {
  // For "14.074" the whole part gives 14000000, and the digits 0, 7 and 4 add 0, 70000 and 4000.
  // Without a dot, find gives npos, substr returns the full text as the whole part, and the
  // fraction stays empty. "14." is read the same way as "14".
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  const auto mhz = ParseWhole(whole, 0, 300000);
  // The limit of six digits is what keeps scale at 1 or more for each digit; a seventh would be
  // multiplied by 0 and vanish without an error.
  if (!mhz || fraction.size() > 6) return std::nullopt;
  // Widened before the multiplication: 300000 MHz is 300000000000 Hz, far beyond 32 bits.
  std::int64_t hz = static_cast<std::int64_t>(*mhz) * 1000000;
  std::int64_t scale = 100000;
  for (const char c : fraction) {
    // A second dot ends up here too, because the whole part stops at the first one.
    if (c < '0' || c > '9') return std::nullopt;
    hz += (c - '0') * scale;
    scale /= 10;
  }
  // Zero, however it is written, counts as no frequency.
  return hz > 0 ? std::optional<std::int64_t>(hz) : std::nullopt;
}

LineAction Error(std::string text) { return {LineAction::Kind::kError, 0, std::move(text)}; }

}  // namespace

// Compares the exact text, so "6.0" or "4.50" is refused. An empty label gives nullopt as well,
// which is how /speed without an argument reaches its error message.
std::optional<int> SpeedCommand(std::string_view label) {
  if (label == "6") return kCmdSpeed6;
  if (label == "4.5") return kCmdSpeed45;
  if (label == "3") return kCmdSpeed3;
  if (label == "2") return kCmdSpeed2;
  return std::nullopt;
}

// Text to send is recognised first and goes on with its blanks untouched; only a line whose very
// first character is a slash can be a command, so " /tx" is sent as text. An empty line yields a
// kType action with empty text.
LineAction ParseLine(std::string_view line) {
  // Input with CR LF line ends leaves the CR behind once the line is split at the LF; it would be
  // sent as part of the text.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Must come before the test for a single slash, or such a line would be looked up as a command.
  // One slash is dropped: "//tx" sends "/tx".
  if (line.substr(0, 2) == "//") return {LineAction::Kind::kType, 0, Utf8ToCp1252(line.substr(1))};
  if (line.empty() || line.front() != '/') {
    return {LineAction::Kind::kType, 0, Utf8ToCp1252(line)};
  }
  // From here the line begins with a slash, so name is never empty. "/speed  4.5 " splits into
  // "/speed" and "4.5"; without a blank the argument is empty, and the test for npos is needed
  // because substr throws on a start past the end.
  const std::string_view trimmed = TrimBlanks(line);
  const std::size_t space = trimmed.find_first_of(" \t");
  const std::string_view name = trimmed.substr(0, space);
  const std::string_view argument =
      space == std::string_view::npos ? std::string_view() : TrimBlanks(trimmed.substr(space));

  if (!FindOption(kLineCommands, name)) {
    return Error("unknown command " + std::string(name) + "; /help lists the commands");
  }
  // An empty argument is passed on rather than refused: the help text promises that the bare
  // command shows the present value.
  if (name == "/call") return {LineAction::Kind::kIdentity, kCmdCallsign, Utf8ToCp1252(argument)};
  if (name == "/locator") {
    return {LineAction::Kind::kIdentity, kCmdLocator, Utf8ToCp1252(argument)};
  }
  if (name == "/speed") {
    if (const auto id = SpeedCommand(argument)) return {LineAction::Kind::kCommand, *id, {}};
    return Error("/speed takes 6, 4.5, 3 or 2");
  }
  // Has to stay below /call, /locator and /speed, which take an argument, and above the rest,
  // which do not.
  if (!argument.empty()) return Error(std::string(name) + " takes no argument");
  for (const auto& c : kCommands) {
    if (name == c.name) return {LineAction::Kind::kCommand, c.id, {}};
  }
  if (name == "/heard") return {LineAction::Kind::kHeard, 0, {}};
  if (name == "/ok") return {LineAction::Kind::kOk, 0, {}};
  if (name == "/quit") return {LineAction::Kind::kQuit, 0, {}};
  if (name == "/help") return {LineAction::Kind::kHelp, 0, {}};
  if (name == "/testptt") return {LineAction::Kind::kTestPtt, 0, {}};
  if (name == "/freq") return {LineAction::Kind::kFreq, 0, {}};
  if (name == "/clear") return {LineAction::Kind::kClear, 0, {}};
  // Reached by a name that has a table row but no branch above.
  return Error("unknown command " + std::string(name) + "; /help lists the commands");
}

// Long but flat: one short branch per option, each with its own check and message.
std::optional<TermOptions> ParseArguments(int argc, const char* const* argv, std::string* error) {
  // Reading starts at argv[0], so the caller must pass the arguments without the program's name.
  // The first mistake ends the parse and no partly filled options are returned. An option given
  // twice keeps its last value.
  TermOptions options;
  // A caller that wants no message may pass a null error.
  auto fail = [&](std::string text) -> std::optional<TermOptions> {
    if (error != nullptr) *error = std::move(text);
    return std::nullopt;
  };
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument by moving the loop's own index, so a branch must call it exactly
    // once. Whatever follows is taken as the value, even if it begins with dashes. At the end of
    // the list it gives nullopt and leaves the index alone.
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    if (arg != "-h" && !FindOption(kStationOptions, arg)) {
      return fail("unknown option " + std::string(arg));
    }
    if (arg == "--help" || arg == "-h") {
      // Only a flag: parsing goes on, and an unknown option further along still makes the whole
      // parse fail.
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--practice-fallback") {
      options.practiceFallback = true;
    } else if (arg == "--list-devices") {
      options.listDevices = true;
    } else if (arg == "--keying") {
      const auto v = value();
      // An empty optional equals none of these words, so a missing value falls through to the same
      // message as a wrong one.
      if (v == "ptt") {
        options.keying = KeyingMode::kPtt;
      } else if (v == "cat") {
        options.keying = KeyingMode::kCat;
      } else if (v == "file") {
        options.keying = KeyingMode::kFile;
      } else if (v == "hamlib") {
        options.keying = KeyingMode::kHamlib;
      } else if (v == "vox") {
        options.keying = KeyingMode::kVox;
      } else {
        return fail("--keying takes ptt, cat, file, hamlib or vox");
      }
    } else if (arg == "--rig-model" || arg == "--rig-speed" || arg == "--tx-limit") {
      const auto v = value();
      // 0 for a missing or unreadable number: each of these takes 1 or more.
      const int number = v ? ParseWhole<int>(*v).value_or(0) : 0;
      if (arg == "--rig-model") {
        if (number < 1) return fail("--rig-model takes a Hamlib model number");
        options.rigModel = number;
      } else if (arg == "--rig-speed") {
        if (number < 1) return fail("--rig-speed takes a speed in baud");
        options.rigSpeed = number;
      } else {
        // 1440 minutes is one day. The upper bound is checked here because the shared number above
        // is only known to be readable.
        if (number < 1 || number > 1440) return fail("--tx-limit takes 1 to 1440 minutes");
        options.txLimitMinutes = number;
      }
    } else if (arg == "--call") {
      const auto v = value();
      // Only a missing value is refused; an empty string is accepted, unlike for --rig-port and
      // the file names below.
      if (!v) return fail("--call takes a call sign");
      options.call = std::string(*v);
    } else if (arg == "--locator") {
      const auto v = value();
      if (!v) return fail("--locator takes a locator square and power, such as RF91ah30");
      options.locator = std::string(*v);
    } else if (arg == "--cq") {
      const auto v = value();
      if (!v) return fail("--cq takes the station message");
      options.cq = std::string(*v);
    } else if (arg == "--rig-port") {
      const auto v = value();
      if (!v || v->empty()) return fail("--rig-port takes a serial device or host:port");
      options.rigPort = std::string(*v);
    } else if (arg == "--adif") {
      const auto v = value();
      if (!v || v->empty()) return fail("--adif takes a heard log file");
      options.adif = std::string(*v);
    } else if (arg == "--dial") {
      const auto v = value();
      // A missing value and an unreadable one both become nullopt and share one message.
      const auto hz = v ? MegahertzToHz(*v) : std::nullopt;
      if (!hz) return fail("--dial takes a frequency in MHz, such as 14.074");
      options.dialHz = hz;
    } else if (arg == "--speed") {
      const auto v = value();
      const auto id = v ? SpeedCommand(*v) : std::nullopt;
      if (!id) return fail("--speed takes 6, 4.5, 3 or 2");
      options.speedCommand = id;
    } else if (arg == "--receiver") {
      const auto v = value();
      // A missing value differs from both words, so it is refused here and the next line sees one
      // of the two.
      if (v != "standard" && v != "deep") return fail("--receiver takes standard or deep");
      options.deepReceiver = v == "deep";
    } else if (arg == "--device") {
      const auto v = value();
      if (!v || v->empty()) return fail("--device takes a device name or index");
      options.device = std::string(*v);
    } else if (arg == "--record-rx") {
      const auto v = value();
      if (!v || v->empty()) return fail("--record-rx takes a file name");
      options.recordRx = std::string(*v);
    } else if (arg == "--api") {
      const auto v = value();
      if (!v || v->empty()) return fail("--api takes an address and port, such as 127.0.0.1:8073");
      options.api = std::string(*v);
    } else if (arg == "--api-cert" || arg == "--api-key") {
      const auto v = value();
      // The message starts with the option as typed, since this branch serves two of them.
      if (!v || v->empty()) return fail(std::string(arg) + " takes a file name");
      (arg == "--api-cert" ? options.apiCertificate : options.apiKey) = std::string(*v);
    } else if (arg == "--api-insecure") {
      options.apiInsecure = true;
    } else {
      return fail("unknown option " + std::string(arg));
    }
  }
  // Options are checked one by one, not against each other: --api-cert without --api, for example,
  // passes.
  return options;
}

}  // namespace dalmire
