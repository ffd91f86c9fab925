#include "term/term_commands.h"

#include "modem/cp1252.h"
#include "station/control_ids.h"

namespace dalmire {

const char kLineHelp[] =
    "Type text and press Enter to send it. Commands:\n"
    "  /tx /rx /pause      transmit, receive, pause\n"
    "  /active /save       Active mode, emergency save\n"
    "  /sound              sounding messages on or off\n"
    "  /qtc /qth           put the station message or location into the transmit text\n"
    "  /msg                show the message received last\n"
    "  /speed 6|4.5|3|2    modem speed in baud\n"
    "  /heard              the heard list\n"
    "  /ok                 close the oldest open alert\n"
    "  /quit               shut down and save the setup file\n"
    "  //text              send text that begins with \"/\"\n";

const char kUsage[] =
    "Usage: dalmire-station [OPTIONS]\n"
    "Runs the DALMIRE station in the current folder, in a terminal.\n"
    "\n"
    "  --keying ptt|cat|file  key the radio on the setup file's ComPort by DTR and RTS,\n"
    "                         by the CAT command of its RigIndex, or by its own CAT\n"
    "                         commands (default ptt)\n"
    "  --speed 6|4.5|3|2      modem speed in baud (default 4.5)\n"
    "  --device NAME|INDEX    sound device for this run, in place of the setup file's;\n"
    "                         \"practice\" is the practice band (simulated)\n"
    "  --practice-fallback    run on the practice band when the sound device cannot\n"
    "                         be opened\n"
    "  --record-rx FILE.wav   record the receive audio exactly as the receiver gets it\n"
    "                         (12000 samples per second, 32-bit float)\n"
    "  --list-devices         list the sound devices and exit\n"
    "  --help                 show this and exit\n"
    "  --version              show the program's name and version and exit\n"
    "\n"
    "Received text goes to standard output, messages to standard error. Each line typed is\n"
    "sent; /help lists the commands. SIGINT or SIGTERM shuts the station down.\n";

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

struct NamedCommand {
  std::string_view name;
  int id;
};

constexpr NamedCommand kCommands[] = {
    {"/tx", kIdTx},         {"/rx", kIdRx},     {"/pause", kIdPause},
    {"/active", kIdActive}, {"/save", kIdSave}, {"/sound", kIdSound},
    {"/qtc", kIdQtc},       {"/qth", kIdQth},   {"/msg", kIdMsgRx},
};

LineAction Error(std::string text) { return {LineAction::Kind::kError, 0, std::move(text)}; }

}  // namespace

std::optional<int> SpeedCommand(std::string_view label) {
  if (label == "6") return kCmdSpeed6;
  if (label == "4.5") return kCmdSpeed45;
  if (label == "3") return kCmdSpeed3;
  if (label == "2") return kCmdSpeed2;
  return std::nullopt;
}

LineAction ParseLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.substr(0, 2) == "//") return {LineAction::Kind::kType, 0, Utf8ToCp1252(line.substr(1))};
  if (line.empty() || line.front() != '/') {
    return {LineAction::Kind::kType, 0, Utf8ToCp1252(line)};
  }
  const std::string_view trimmed = Trim(line);
  const std::size_t space = trimmed.find_first_of(" \t");
  const std::string_view name = trimmed.substr(0, space);
  const std::string_view argument =
      space == std::string_view::npos ? std::string_view() : Trim(trimmed.substr(space));

  if (name == "/speed") {
    if (const auto id = SpeedCommand(argument)) return {LineAction::Kind::kCommand, *id, {}};
    return Error("/speed takes 6, 4.5, 3 or 2");
  }
  if (!argument.empty()) return Error(std::string(name) + " takes no argument");
  for (const auto& c : kCommands) {
    if (name == c.name) return {LineAction::Kind::kCommand, c.id, {}};
  }
  if (name == "/heard") return {LineAction::Kind::kHeard, 0, {}};
  if (name == "/ok") return {LineAction::Kind::kOk, 0, {}};
  if (name == "/quit") return {LineAction::Kind::kQuit, 0, {}};
  if (name == "/help") return {LineAction::Kind::kHelp, 0, {}};
  return Error("unknown command " + std::string(name) + "; /help lists the commands");
}

std::optional<TermOptions> ParseArguments(int argc, const char* const* argv, std::string* error) {
  TermOptions options;
  auto fail = [&](std::string text) -> std::optional<TermOptions> {
    if (error != nullptr) *error = std::move(text);
    return std::nullopt;
  };
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--practice-fallback") {
      options.practiceFallback = true;
    } else if (arg == "--list-devices") {
      options.listDevices = true;
    } else if (arg == "--keying") {
      const auto v = value();
      if (v == "ptt") {
        options.keying = KeyingMode::kPtt;
      } else if (v == "cat") {
        options.keying = KeyingMode::kCat;
      } else if (v == "file") {
        options.keying = KeyingMode::kFile;
      } else {
        return fail("--keying takes ptt, cat or file");
      }
    } else if (arg == "--speed") {
      const auto v = value();
      const auto id = v ? SpeedCommand(*v) : std::nullopt;
      if (!id) return fail("--speed takes 6, 4.5, 3 or 2");
      options.speedCommand = id;
    } else if (arg == "--device") {
      const auto v = value();
      if (!v || v->empty()) return fail("--device takes a device name or index");
      options.device = std::string(*v);
    } else if (arg == "--record-rx") {
      const auto v = value();
      if (!v || v->empty()) return fail("--record-rx takes a file name");
      options.recordRx = std::string(*v);
    } else {
      return fail("unknown option " + std::string(arg));
    }
  }
  return options;
}

}  // namespace dalmire
