// dalmire-modem: the VORQ text modem on WAV files.
//   encode [--speed 6|4.5|3|2] [--centre 1500|1150] [--call CALL] [-o OUT.wav] [TEXT]
//   decode [--centre 1500|1150] [--agc off|fast|slow] [--averaging fast|slow] [--hits 3|6]
//          [--squelch N] [--stats] IN.wav
//   image-encode --mode lores|hires|hd|fax IN -o OUT.wav
//   image-decode --mode lores|hires|hd|fax [--cal] [--phase N] [--slant N] IN.wav -o OUT.jpg
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/option_table.h"
#include "dalmire/version.h"
#include "messaging/crc8.h"
#include "modem/cp1252.h"
#include "modem/offline.h"
#include "modem/symbol_decoder.h"
#include "tools/image_commands.h"
#include "tools/wav_io.h"

namespace dalmire {
namespace {

// The exit status for wrong usage and for failed input or output alike, through BadUsage and Fail.
constexpr int kBadInput = 2;

const char kSynopsis[] =
    "usage: dalmire-modem encode [--speed 6|4.5|3|2] [--centre 1500|1150] [--call CALL]\n"
    "                            [-o OUT.wav] [TEXT]\n"
    "       dalmire-modem decode [--centre 1500|1150] [--agc off|fast|slow]\n"
    "                            [--averaging fast|slow] [--hits 3|6] [--squelch N] [--stats]\n"
    "                            [--receiver standard|deep] [--speed 6|4.5|3|2] IN.wav\n";

// An empty second column marks a flag; anything else there means the option takes the next
// argument, and CheckOptions skips that argument by this column. It has to agree with the lists
// the commands pass to ParseArgs, or the two passes would read the same command line differently.
const OptionSpec kOptions[] = {
    {"--speed", "6|4.5|3|2",
     "modem speed in baud (default 4.5); decode: not needed,\n"
     "both receivers find the sender's speed"},
    {"--centre", "1500|1150", "centre frequency in Hz (default 1500)"},
    {"--call", "CALL", "encode: frame the text as an Active-mode transmission of CALL"},
    {"-o", "FILE", "the output file (encode: standard output when absent)"},
    {"--agc", "off|fast|slow", "decode: automatic gain control (default slow)"},
    {"--averaging", "fast|slow", "decode: symbol averaging (default fast)"},
    {"--hits", "3|6", "decode: hit-parade count (default 3)"},
    {"--squelch", "N", "decode: only what passes the squelch, 367 (strongest) to 459"},
    {"--stats", "", "decode: S/N, signal level and speed estimate on standard error"},
    {"--receiver", "standard|deep", "decode: which receiver decodes the text (default standard)"},
    {"--mode", "lores|hires|hd|fax", "image-encode, image-decode: the picture mode"},
    {"--cal", "", "image-decode: the calibration layout"},
    {"--phase", "N", "image-decode: move the picture N pixels sideways"},
    {"--slant", "N", "image-decode: slant correction in tenths"},
    {"--help", "", "show this and exit"},
    {"--version", "", "show the program's name and version and exit"},
};

// The options each command takes; the parsers below read only these.
const std::map<std::string, std::vector<std::string>> kCommandOptions = {
    {"encode", {"--speed", "--centre", "--call", "-o"}},
    {"decode",
     {"--centre", "--agc", "--averaging", "--hits", "--squelch", "--stats", "--receiver",
      "--speed"}},
    {"image-encode", {"--mode", "--centre", "-o"}},
    {"image-decode", {"--mode", "--cal", "--phase", "--slant", "--centre", "-o"}},
};

std::string Usage() {
  return std::string(kSynopsis) + kImageUsage + "\nOptions:\n" + OptionLines(kOptions);
}

int BadUsage(const std::string& message) {
  std::cerr << "dalmire-modem: " << message << "\n" << Usage();
  return kBadInput;
}

// --help anywhere answers it; an option the table does not know, or one the command does
// not take, is told with the usage. Values are skipped, so a text or file named like an
// option after one that takes a value stays what it is.
std::optional<int> CheckOptions(int argc, char** argv) {
  const std::string command = argv[1];
  const auto allowed = kCommandOptions.find(command);
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help") {
      std::cout << Usage();
      return 0;
    }
    // A lone "-" is an ordinary argument, not an option.
    if (arg.size() < 2 || arg[0] != '-') continue;
    const OptionSpec* option = FindOption(kOptions, arg);
    if (option == nullptr) return BadUsage("unknown option " + arg);
    const auto& names = allowed->second;
    if (std::find(names.begin(), names.end(), arg) == names.end()) {
      return BadUsage(command + " does not take " + arg);
    }
    // In "encode --call --help hi" the index moves from --call past --help to "hi", so --help is
    // taken as the call. A negative number after --phase is skipped the same way. An option that
    // ends the line without its value passes here and is reported by the command's own parser.
    if (!option->value.empty()) ++i;
  }
  return std::nullopt;
}

int Fail(const std::string& message) {
  std::cerr << "dalmire-modem: " << message << "\n";
  return kBadInput;
}

// Splits arguments into options with values, flags and positionals; unknown options are
// an error.
struct Args {
  std::map<std::string, std::string> values;
  std::vector<std::string> flags;
  std::vector<std::string> positional;
};

// Starts at 2, behind the program and command names. On failure nothing is returned and `error`
// holds the reason. An option given twice keeps its last value.
std::optional<Args> ParseArgs(int argc, char** argv, const std::vector<std::string>& withValue,
                              const std::vector<std::string>& flags, std::string& error) {
  Args a;
  bool optionsDone = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Only the first "--" is dropped; everything after it is positional. So "encode -- -5 dB"
    // sends "-5 dB", which would otherwise fail as an unknown option.
    if (!optionsDone && arg == "--") {
      optionsDone = true;
    } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
      if (std::find(withValue.begin(), withValue.end(), arg) != withValue.end()) {
        if (i + 1 >= argc) {
          error = "option " + arg + " needs a value";
          return std::nullopt;
        }
        a.values[arg] = argv[++i];
      } else if (std::find(flags.begin(), flags.end(), arg) != flags.end()) {
        a.flags.push_back(arg);
      } else {
        error = "unknown option " + arg;
        return std::nullopt;
      }
    } else {
      a.positional.push_back(arg);
    }
  }
  return a;
}

// Without the option the setting keeps its default and the result is true. The value is compared
// as text, so "1500.0" is refused.
bool ParseCentre(const Args& a, ModemSettings& settings, std::string& error) {
  const auto it = a.values.find("--centre");
  if (it == a.values.end()) return true;
  if (it->second == "1500") {
    settings.centreOffset = kCentreOffset1500;
  } else if (it->second == "1150") {
    settings.centreOffset = kCentreOffset1150;
  } else {
    error = "--centre takes 1500 or 1150";
    return false;
  }
  return true;
}

bool ParseSpeed(const Args& a, ModemSettings& settings, std::string& error) {
  const auto it = a.values.find("--speed");
  if (it == a.values.end()) return true;
  // A slower speed has a larger factor. The values are looked up and not computed from the label:
  // 6 divided by 4.5 would be 1.33, while the table gives 1.5.
  const std::map<std::string, float> speeds = {
      {"6", 1.0f}, {"4.5", 1.5f}, {"3", 2.0f}, {"2", 3.0f}};
  const auto s = speeds.find(it->second);
  if (s == speeds.end()) {
    error = "--speed takes 6, 4.5, 3 or 2";
    return false;
  }
  settings.speedFactor = s->second;
  return true;
}

// Options are checked before the text is read, so a wrong one is reported without waiting for
// standard input.
int Encode(int argc, char** argv) {
  std::string error;
  const auto args = ParseArgs(argc, argv, {"--speed", "--centre", "--call", "-o"}, {}, error);
  if (!args) return Fail(error);
  ModemSettings settings;
  if (!ParseCentre(*args, settings, error)) return Fail(error);
  if (!ParseSpeed(*args, settings, error)) return Fail(error);

  std::string text;
  if (!args->positional.empty()) {
    // Words the shell has split are joined again with single spaces: the arguments CQ and CQ
    // become "CQ CQ".
    for (std::size_t i = 0; i < args->positional.size(); ++i) {
      if (i) text += ' ';
      text += args->positional[i];
    }
  } else {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    // The line end that closes typed or echoed input is not part of the message.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // Has to follow the removal of the line feed: "hi" with CR LF loses first the LF, then the CR.
    // Only one line end goes, so a blank line before it stays in the message.
    if (!text.empty() && text.back() == '\r') text.pop_back();
  }
  if (text.empty()) return Fail("nothing to send: the text is empty");
  text = Utf8ToCp1252(text);

  std::string framed;
  if (const auto it = args->values.find("--call"); it != args->values.end()) {
    // The check value is computed over the call's Windows-1252 bytes, the same ones that go into
    // the frame, so the conversion comes first. The text follows the check value directly, without
    // a space, and the backspace near the end is the frame's end mark.
    const std::string call = Utf8ToCp1252(it->second);
    if (call.empty()) return Fail("--call needs a call sign");
    framed = " \n" + call + ":" + Crc8Hex(call) + text + "  \b  ";
  } else {
    framed = " \n" + text + "\n ";
  }

  // "-" stands for standard output, both as the default and when given with -o. The terminal test
  // comes before modulation, so a refusal costs no work.
  std::string out = "-";
  if (const auto it = args->values.find("-o"); it != args->values.end()) out = it->second;
  if (out == "-" && isatty(STDOUT_FILENO)) {
    return Fail("refusing to write audio to a terminal; give -o OUT.wav or redirect");
  }
  if (!WriteWav12k(out, ModulateText(settings, framed), error)) return Fail(error);
  return 0;
}

// The receiver's choices on the decode command line, checked in the order the errors show.
bool ParseReceiverOptions(const Args& a, ModemSettings& settings, std::string& error) {
  // The first wrong value ends the checks. Settings changed up to then do not matter, as Decode
  // gives up on false.
  if (!ParseCentre(a, settings, error)) return false;
  if (const auto it = a.values.find("--receiver"); it != a.values.end()) {
    if (it->second != "standard" && it->second != "deep") {
      error = "--receiver takes standard or deep";
      return false;
    }
    settings.deepReceiver = it->second == "deep";
  }
  if (!ParseSpeed(a, settings, error)) return false;
  if (const auto it = a.values.find("--agc"); it != a.values.end()) {
    const std::map<std::string, AgcMode> modes = {
        {"off", AgcMode::Off}, {"fast", AgcMode::Fast}, {"slow", AgcMode::Slow}};
    const auto m = modes.find(it->second);
    if (m == modes.end()) {
      error = "--agc takes off, fast or slow";
      return false;
    }
    settings.agc = m->second;
  }
  if (const auto it = a.values.find("--averaging"); it != a.values.end()) {
    if (it->second == "fast") {
      settings.averaging = Averaging::Fast;
    } else if (it->second == "slow") {
      settings.averaging = Averaging::Slow;
    } else {
      error = "--averaging takes fast or slow";
      return false;
    }
  }
  if (const auto it = a.values.find("--hits"); it != a.values.end()) {
    if (it->second != "3" && it->second != "6") {
      error = "--hits takes 3 or 6";
      return false;
    }
    // Cannot throw, because only "3" and "6" get this far.
    settings.hitParade = std::stoi(it->second);
  }
  return true;
}

// No level when --squelch is not given (the receiver's text is shown, not the monitor's).
bool ParseSquelch(const Args& a, std::optional<int>& squelch, std::string& error) {
  const auto it = a.values.find("--squelch");
  if (it == a.values.end()) return true;
  int level = 0;
  std::size_t used = 0;
  try {
    level = std::stoi(it->second, &used);
  } catch (...) {
    used = 0;
  }
  // stoi stops at the first character it cannot use, so the count of used characters exposes a
  // tail: "400x" uses 3 of 4 and is refused. Text without a number and numbers too large for int
  // throw, which sets the count to 0. An empty value also has size 0 and is caught by the range
  // test, since level is still 0.
  if (used != it->second.size() || level < kSquelchMin || level > kSquelchMax) {
    error = "--squelch takes a level from 367 (strongest) to 459";
    return false;
  }
  squelch = level;
  return true;
}

int Decode(int argc, char** argv) {
  std::string error;
  const auto args = ParseArgs(
      argc, argv,
      {"--centre", "--agc", "--averaging", "--hits", "--squelch", "--receiver", "--speed"},
      {"--stats"}, error);
  if (!args) return Fail(error);
  ModemSettings settings;
  if (!ParseReceiverOptions(*args, settings, error)) return Fail(error);
  std::optional<int> squelch;
  if (!ParseSquelch(*args, squelch, error)) return Fail(error);
  const bool stats =
      std::find(args->flags.begin(), args->flags.end(), "--stats") != args->flags.end();
  if (args->positional.size() != 1) return Fail("decode needs exactly one input file");

  OfflineReceiver receiver(settings, true, squelch.value_or(kSquelchDefault));
  // Called after every block and once more after Flush. Windows-1252 has one byte per character,
  // so a block boundary cannot split a character and each piece converts on its own. Backspaces
  // are left out because they are end marks, not text.
  auto emit = [&] {
    std::string text = squelch ? receiver.TakeMonitor() : receiver.TakeCharacters();
    std::string shown;
    for (const char c : text) {
      if (c != '\b') shown.push_back(c);
    }
    const std::string utf8 = Cp1252ToUtf8(shown);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    // Flushing per block shows the text as it is decoded, even when standard output is a pipe.
    std::fflush(stdout);
  };
  const bool ok = ReadWav12k(
      args->positional[0],
      [&](const float* samples, int count) {
        receiver.Feed(samples, static_cast<std::size_t>(count));
        emit();
      },
      error);
  // Text decoded before a read error has already been printed; the exit status then tells that it
  // is incomplete.
  if (!ok) return Fail(error);
  // The final emit must follow Flush to show what Flush brings out of the receiver.
  receiver.Flush();
  emit();
  if (stats) {
    const auto r = receiver.Result();
    std::fprintf(stderr, "snr %.1f dB, signal level %d, speed estimate %.2f blocks per tone\n",
                 r.snrMeter - 9.0, r.signalLevel, r.symbolRunAverage);
  }
  return 0;
}

}  // namespace
}  // namespace dalmire

int main(int argc, char** argv) {
  if (dalmire::AnswerVersion(argc, argv, "dalmire-modem")) return 0;
  // With no arguments the command is empty and ends in the usage message. The tests below depend
  // on their order: command[0] needs a command that is not empty, and CheckOptions needs one that
  // is in the table.
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "-h" || command == "--help" || command == "help") {
    std::cout << dalmire::Usage();
    return 0;
  }
  if (command.empty()) return dalmire::BadUsage("give a command");
  if (!dalmire::kCommandOptions.contains(command)) {
    return dalmire::BadUsage((command[0] == '-' ? "unknown option " : "unknown command ") +
                             command);
  }
  if (const auto status = dalmire::CheckOptions(argc, argv)) return *status;
  if (command == "encode") return dalmire::Encode(argc, argv);
  if (command == "decode") return dalmire::Decode(argc, argv);
  if (command == "image-encode") return dalmire::ImageEncodeCommand(argc, argv);
  if (command == "image-decode") return dalmire::ImageDecodeCommand(argc, argv);
  // Reached only if a command is in kCommandOptions but has no branch above.
  return dalmire::kBadInput;
}
