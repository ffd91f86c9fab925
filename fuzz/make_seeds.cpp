// dalmire-fuzz-seeds DIR: writes the seed corpus of every fuzz target into DIR/<target>/.
// The committed corpus under fuzz/corpus was made with it; frames carry real check digits so
// that the fuzzer starts from input that reaches the dispatch.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "messaging/crc8.h"
#include "modem/transmit_modulator.h"
#include "modem/varicode.h"
#include "station/settings_file.h"

namespace {

namespace fs = std::filesystem;
using dalmire::Crc8Hex;

constexpr char kOwn[] = "Q1AA";

// Binary mode keeps \r, \n and 0 bytes as given, and an existing seed of the same name is
// replaced, so a second run does not append.
void Write(const fs::path& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
}

// The check digits cover the sender alone, not the body, so a body can be changed freely without
// spoiling the header.
std::string Frame(const std::string& sender, const std::string& body) {
  return " \n" + sender + ":" + Crc8Hex(sender) + body + "  \b  ";
}
std::string ToUs(const std::string& body) { return Frame("Q2BBB", kOwn + body); }
// The fuzz target's two-byte operations.
std::string Op(int op) { return std::string(1, '\0') + static_cast<char>(op); }

void DirectedSeeds(const fs::path& dir) {
  const std::string commands = "?$@&^_<>*!~|%";
  for (const char c : commands) {
    // Named by character code, since characters such as ? and * are not allowed in file names
    // everywhere: '?' becomes command_63.
    Write(dir, std::string("command_") + std::to_string(static_cast<int>(c)),
          ToUs(std::string(1, c)));
  }
  Write(dir, "store", ToUs("#[notes.txt]meet at five"));
  Write(dir, "store_twice", ToUs("#[notes.txt]one") + ToUs("#[notes.txt]two"));
  // The operation comes first so that the time stamp setting is already toggled when the file is
  // stored.
  Write(dir, "store_telemetry", Op(15) + ToUs("#[log-1.txt]23.5"));
  Write(dir, "store_enc", ToUs("#[data.enc]tones"));
  Write(dir, "store_allcall", Frame("Q3CCC", "allcall#[bulletin.txt]to all"));
  Write(dir, "store_no_bracket", ToUs("#notes.txt]x"));
  Write(dir, "store_far_bracket", ToUs("#[" + std::string(300, 'n') + "]x"));
  Write(dir, "store_longest_name", ToUs("#[" + std::string(254, 'n') + "]x"));
  // Besides path tricks and control characters, the list uses names the sandbox plants as links:
  // out.txt, up.txt, outdir, dangling.txt, loop and Short.Q1AA. log.enc is there for the planted
  // log.enc.RS.
  const char* illegal[] = {"../up.txt", "..\\x",     "/etc/passwd",  ".",         "..",
                           "",          "a/b",       "a\x01z",       "tab\there", "out.txt",
                           "up.txt",    "outdir",    "dangling.txt", "loop",      "log.enc",
                           "Images",    "Short.Q1AA"};
  int n = 0;
  for (const char* name : illegal) {
    // The number is the position in the list, so inserting a name renames the seeds after it. The
    // empty name is number 5 and gives the body #[]x.
    Write(dir, "store_path_" + std::to_string(n++), ToUs(std::string("#[") + name + "]x"));
  }
  // Stores the file first, because the shared folder is rebuilt for each input and would not hold
  // it otherwise.
  Write(dir, "request", ToUs("#[notes.txt]hello") + ToUs("+[notes.txt]"));
  Write(dir, "request_missing", ToUs("+[none.txt]"));
  Write(dir, "request_no_bracket", ToUs("+[notes.txt"));
  Write(dir, "request_empty", ToUs("+[]"));
  Write(dir, "request_long", ToUs("+[" + std::string(400, 'r') + "]"));
  Write(dir, "pickup", ToUs("+"));
  Write(dir, "pickup_part", ToUs("+[Q2]"));
  n = 0;
  for (const char* name :
       {"out.txt", "up.txt", "../station/Heardlog.txt", "/etc/hostname", "%Lout.jpg", "%Lup",
        "%S../secret.txt", "%Vnone.jpg", "%F", "loop", "outdir", "Short.Q1AA"}) {
    Write(dir, "request_path_" + std::to_string(n++), ToUs(std::string("+[") + name + "]"));
  }
  Write(dir, "relay", ToUs("!Q3CCC?"));
  Write(dir, "relay_delayed", ToUs("~Q3CCC later"));
  Write(dir, "alert", ToUs("|help") + Op(13));
  Write(dir, "alert_long", ToUs("|" + std::string(2000, 'a')) + Op(13));
  Write(dir, "picture", ToUs("% L") + Frame("Q3CCC", "allcall% S"));
  // Settling leaves webcam sending off, so the first toggle allows it for the w request and the
  // second forbids it again for the x request.
  Write(dir, "webcam", Op(7) + ToUs("% w") + Op(7) + ToUs("% x"));
  Write(dir, "message",
        ToUs(" hello") + Frame("Q3CCC", "cqcqcq test") + Frame("Q3CCC", "allcall hi all"));
  Write(dir, "heard_reply", ToUs(" Heard \nQ3CCC\nQ1AA\n"));
  // This body carries check digits of its own, taken over the eight characters before them and
  // separate from those of the header.
  Write(dir, "spot", Frame("Q3CCC", " AA99zz30" + Crc8Hex("AA99zz30")));
  Write(dir, "activate", Op(4) + ToUs("*") + ToUs("?"));
  // Two queries arrive with the transmit box left alone, then operation 6 empties it before the
  // third.
  Write(dir, "busy_box", ToUs("?") + ToUs("?") + Op(6) + ToUs("?"));
  Write(dir, "emergency", Op(3) + " hello with no header " + Op(1) + "x");
  Write(dir, "emergency_frame", Op(3) + ToUs("#[notes.txt]x"));
  // Written by hand instead of with ToUs, because the squelch has to close before any trailer
  // arrives.
  Write(dir, "squelch_closes", " \nQ2BBB:" + Crc8Hex("Q2BBB") + "Q1AA?" + Op(1) + "x" + Op(0));
  Write(dir, "squelch_equal", Op(2) + ToUs("?") + Op(0) + ToUs("?"));
  Write(dir, "header_ops", Op(8) + kOwn + "?" + Op(12) + Op(9) + kOwn + "@" + Op(12));
  // 19 is the largest count operation 10 can yield, as it takes the byte modulo 20. The 19 letters
  // are the call; the own call after them is heard as ordinary characters.
  Write(dir, "header_long_call",
        Op(10) + static_cast<char>(19) + std::string(19, 'W') + kOwn + "^" + Op(12));
  // The digits are computed over the x as well, so they match the whole run before the colon and
  // only the missing line feed sets this header apart.
  Write(dir, "header_no_line_feed", "xQ2BBB:" + Crc8Hex("xQ2BBB") + kOwn + "?  \b  ");
  // The digits are right for this call, so a refusal has to come from the hyphen and not from a
  // failed check.
  Write(dir, "header_bad_call", " \nQ2-BB:" + Crc8Hex("Q2-BB") + kOwn + "?  \b  ");
  Write(dir, "header_in_body", ToUs(" " + Frame("Q3CCC", "Q1AA?")));
  Write(dir, "oversized_body",
        Frame("Q2BBB", kOwn + std::string("#[big.txt]") + std::string(33000, 'z')));
  // Passes 41 seconds of station time in all: 20 and 1 before the squelch closes, 20 after.
  Write(dir, "timers", ToUs("?") + Op(14) + Op(5) + Op(1) + Op(14));
  std::string everyByte;
  // Starts at 1, since a 0 would turn the byte after it into an operation.
  for (int c = 1; c < 256; ++c) everyByte += static_cast<char>(c);
  Write(dir, "every_byte", ToUs(" " + everyByte));
}

void SetupSeeds(const fs::path& dir) {
  const std::string standard = dalmire::DefaultSettingsFileText();
  Write(dir, "default", standard);
  Write(dir, "empty", "");
  Write(dir, "eight_lines", "COM3\n9600\nE\n7\n2\n4\n55\nQ1AA\n");
  Write(dir, "call_79", "COM0\n9600\nN\n8\n1\n0\n30\n" + std::string(79, 'C') + "\n0\n0\n");
  std::string crlf;
  for (const char c : standard) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  Write(dir, "crlf", crlf);
  // Puts numbers where the parser may stumble: beyond 32 bits at both ends (-2147483649 is one
  // below the lowest), with leading blanks, signs, trailing letters, a bare minus, an empty line,
  // and hex and exponent forms.
  Write(dir, "numbers", "p\n99999999999\nN\n-2147483649\n  +12abc\n\t-7\n-\n\n0x10\n 1e3\n");
  // Joined from pieces because a string built from one literal would stop at its first 0 byte.
  Write(dir, "nul_bytes", std::string("CO") + '\0' + "M1\n96" + '\0' + "00\nN\n");
  Write(dir, "long_lines", std::string(300, 'a') + "\n" + std::string(600, 'b') + "\n");
  Write(dir, "lone_cr", "COM\r1\n9600\rN\n8\n");
}

void TelemetrySeeds(const fs::path& dir) {
  Write(dir, "frame", "Q2BBB#[log-1.txt]23.5\n");
  Write(dir, "empty", "");
  Write(dir, "controls", "\b\r\n\x7f\xb0 \x01");
  // 500 characters more than the 20000 the telemetry target lets into the transmit box.
  Write(dir, "over_limit", std::string(20500, 't'));
  std::string bytes;
  // Here 0 is included, as this target has no operation bytes.
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  Write(dir, "every_byte", bytes);
}

void SymbolSeeds(const fs::path& dir) {
  // Mode byte 0: tone spacing 1, three hits, Active mode off; 8 + 16: six hits, Active on.
  for (const int mode : {0, 2, 24}) {
    // The mode byte goes first and must be even, or the target would take the rest as audio.
    std::string stream(1, static_cast<char>(mode));
    for (const char c : std::string(" \nQ2BBB:e7Q1AA?  \b  hello 123 ~|@")) {
      const dalmire::VaricodeEntry e = dalmire::VaricodeEncode(static_cast<std::uint8_t>(c));
      stream += static_cast<char>(e.lead);
      // A tail of 0 means the character is a single symbol; writing it anyway would add a symbol
      // that the encoder did not ask for.
      if (e.tail != 0) stream += static_cast<char>(e.tail);
    }
    Write(dir, "symbols_mode_" + std::to_string(mode), stream);
  }
  // The 0 is the mode byte. All 32 * 32 pairs follow, so the seed is 1 + 2048 bytes long.
  std::string every(1, '\0');
  for (int s = 0; s < 32; ++s) {
    for (int t = 0; t < 32; ++t) {
      every += static_cast<char>(s);
      every += static_cast<char>(t);
    }
  }
  Write(dir, "symbols_every_pair", every);

  // Audio: a first odd byte, the receiver's mode byte, then 16-bit samples.
  auto audio = [&](const std::string& name, std::uint8_t mode, auto sample) {
    std::string bytes = {'\x01', static_cast<char>(mode)};
    for (int i = 0; i < 2048; ++i) {
      // Samples must lie within -1 to 1 to fit 16 bits. The low byte is written first: 0.5 rounds
      // to 16384, which is 0x4000 and gives the bytes 00 40.
      const auto v = static_cast<std::int16_t>(std::lround(32767.0 * sample(i)));
      bytes += static_cast<char>(v & 0xFF);
      bytes += static_cast<char>((v >> 8) & 0xFF);
    }
    Write(dir, name, bytes);
  };
  audio("audio_silence", 0, [](int) { return 0.0; });
  audio("audio_tone", 1, [](int i) {
    // i / 12000 is the time in seconds, so the tone is built for 12000 samples a second.
    return 0.5 * std::sin(2 * M_PI * dalmire::TransmitModulator::ToneFrequency(10, 350.0f, 3) * i /
                          12000.0);
  });
  // Integer division holds each level for 7 samples: 0 to 6 are -1, 7 to 13 are +1, giving a
  // full-scale wave with a period of 14.
  audio("audio_square", 0x80 | 0x20, [](int i) { return (i / 7) % 2 ? 1.0 : -1.0; });
  std::uint32_t state = 1;
  audio("audio_noise", 0x10 | 0x04, [&](int) {
    // A fixed start and unsigned wraparound make the same noise on every run. The top 24 bits are
    // scaled to -1 up to, but not including, 1: the first state, 1015568748, gives about -0.527.
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / (1 << 23) - 1.0;
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: dalmire-fuzz-seeds DIR\n";
    return 2;
  }
  const fs::path dir = argv[1];
  DirectedSeeds(dir / "directed");
  SetupSeeds(dir / "setup");
  TelemetrySeeds(dir / "telemetry");
  SymbolSeeds(dir / "symbols");
  return 0;
}
