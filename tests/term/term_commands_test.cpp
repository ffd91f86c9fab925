/*
 * Feeds typed lines and program arguments to their two parsers and compares the results, down to
 * the exact error texts. Most cases are rows of a table, so a new rule usually means a new row.
 * The last test works the other way round: it walks the command and option tables themselves and
 * parses each name, so that nothing can be listed without being accepted. The parsers are plain
 * function calls, and no state passes from one test to the next.
 */
#include "term/term_commands.h"

#include <gtest/gtest.h>

#include <map>

#include "station/control_ids.h"

namespace dalmire {
namespace {

using Kind = LineAction::Kind;

TEST(ParseLineTest, LinesAreTextOrCommands) {
  // What text holds depends on the kind: the words to send, the call sign or locator given, or the
  // error message. The id is 0 for kinds that name no control.
  struct Case {
    std::string line;
    Kind kind;
    int id;
    std::string text;
  };
  // Typed text keeps its spaces and loses only a final carriage return, and its UTF-8 becomes
  // Windows-1252: the bytes C3 A9 turn into E9, and the three of the euro sign into 80. A doubled
  // slash sends a line that begins with one. Commands ignore trailing spaces but not case, so /TX
  // is unknown. A bare /call is a valid identity with empty text, whereas a bare /speed is an
  // error.
  const Case cases[] = {
      {"Q2BBB?", Kind::kType, 0, "Q2BBB?"},
      {"", Kind::kType, 0, ""},
      {"  73 de Q1AAA \r", Kind::kType, 0, "  73 de Q1AAA "},
      {"caf\xC3\xA9 \xE2\x82\xAC", Kind::kType, 0, "caf\xE9 \x80"},
      {"//etc/passwd", Kind::kType, 0, "/etc/passwd"},
      {"/tx", Kind::kCommand, kIdTx, ""},
      {"/rx", Kind::kCommand, kIdRx, ""},
      {"/pause", Kind::kCommand, kIdPause, ""},
      {"/active", Kind::kCommand, kIdActive, ""},
      {"/save", Kind::kCommand, kIdSave, ""},
      {"/sound", Kind::kCommand, kIdSound, ""},
      {"/qtc", Kind::kCommand, kIdQtc, ""},
      {"/qth ", Kind::kCommand, kIdQth, ""},
      {"/msg", Kind::kCommand, kIdMsgRx, ""},
      {"/speed 6", Kind::kCommand, kCmdSpeed6, ""},
      {"/speed  4.5", Kind::kCommand, kCmdSpeed45, ""},
      {"/speed 3", Kind::kCommand, kCmdSpeed3, ""},
      {"/speed 2\r", Kind::kCommand, kCmdSpeed2, ""},
      {"/heard", Kind::kHeard, 0, ""},
      {"/ok", Kind::kOk, 0, ""},
      {"/quit", Kind::kQuit, 0, ""},
      {"/help", Kind::kHelp, 0, ""},
      {"/call Q1AAA", Kind::kIdentity, kCmdCallsign, "Q1AAA"},
      {"/call  DL\xC3\xA9 ", Kind::kIdentity, kCmdCallsign, "DL\xE9"},
      {"/call", Kind::kIdentity, kCmdCallsign, ""},
      {"/locator RF91ah30", Kind::kIdentity, kCmdLocator, "RF91ah30"},
      {"/speed 5", Kind::kError, 0, "/speed takes 6, 4.5, 3 or 2"},
      {"/speed", Kind::kError, 0, "/speed takes 6, 4.5, 3 or 2"},
      {"/tx now", Kind::kError, 0, "/tx takes no argument"},
      {"/TX", Kind::kError, 0, "unknown command /TX; /help lists the commands"},
      {"/", Kind::kError, 0, "unknown command /; /help lists the commands"},
  };
  for (const auto& c : cases) {
    const LineAction a = ParseLine(c.line);
    EXPECT_EQ(a.kind, c.kind) << c.line;
    EXPECT_EQ(a.id, c.id) << c.line;
    EXPECT_EQ(a.text, c.text) << c.line;
  }
}

TEST(ParseArgumentsTest, OptionsAndTheirErrors) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    std::string error;
  };
  // A missing value gives the same message as a bad one. Numbers must be whole words, so "2x"
  // fails, and the transmit limit is probed just outside each end, at 0 and 1441. The dial value
  // 14.0740001 would be 14074000.1 Hz, a fraction of a hertz, and is refused. An empty value is
  // accepted for --call but not for --device or --rig-port.
  const Case cases[] = {
      {{}, true, ""},
      {{"--keying", "cat", "--speed", "6", "--device", "pulse"}, true, ""},
      {{"--keying", "radio"}, false, "--keying takes ptt, cat, file, hamlib or vox"},
      {{"--keying"}, false, "--keying takes ptt, cat, file, hamlib or vox"},
      {{"--keying", "hamlib", "--rig-model", "2", "--rig-port", "127.0.0.1:4532"}, true, ""},
      {{"--rig-model", "0"}, false, "--rig-model takes a Hamlib model number"},
      {{"--rig-model", "2x"}, false, "--rig-model takes a Hamlib model number"},
      {{"--rig-port", ""}, false, "--rig-port takes a serial device or host:port"},
      {{"--rig-speed", "-9600"}, false, "--rig-speed takes a speed in baud"},
      {{"--tx-limit", "0"}, false, "--tx-limit takes 1 to 1440 minutes"},
      {{"--tx-limit", "1441"}, false, "--tx-limit takes 1 to 1440 minutes"},
      {{"--adif"}, false, "--adif takes a heard log file"},
      {{"--dial", "14.0740001"}, false, "--dial takes a frequency in MHz, such as 14.074"},
      {{"--dial", "14,074"}, false, "--dial takes a frequency in MHz, such as 14.074"},
      {{"--speed", "4"}, false, "--speed takes 6, 4.5, 3 or 2"},
      {{"--device", ""}, false, "--device takes a device name or index"},
      {{"--receiver", "deep"}, true, ""},
      {{"--receiver", "fast"}, false, "--receiver takes standard or deep"},
      {{"--receiver"}, false, "--receiver takes standard or deep"},
      {{"--call", "Q1AAA", "--locator", "JO62qm30", "--cq", "CQ de Q1AAA"}, true, ""},
      {{"--call", ""}, true, ""},
      {{"--call"}, false, "--call takes a call sign"},
      {{"--locator"}, false, "--locator takes a locator square and power, such as RF91ah30"},
      {{"--cq"}, false, "--cq takes the station message"},
      {{"--verbose"}, false, "unknown option --verbose"},
      {{"station"}, false, "unknown option station"},
  };
  for (const auto& c : cases) {
    std::string error;
    // The arguments come without a program name, so the first element is already an option. For
    // the empty row the count is 0 and the pointer may be null, so it must not be read.
    const auto options = ParseArguments(static_cast<int>(c.args.size()), c.args.data(), &error);
    EXPECT_EQ(options.has_value(), c.ok) << error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(ParseArgumentsTest, RigOptionsLandWhereTheyBelong) {
  const char* args[] = {"--keying",     "hamlib",       "--rig-model", "3073",       "--rig-port",
                        "/dev/ttyUSB0", "--rig-speed",  "19200",       "--tx-limit", "5",
                        "--adif",       "Heardlog.txt", "--dial",      "7.0475"};
  // Seven options with a value each make 14 arguments. The error pointer may be null, as here,
  // when the caller wants no message.
  const auto options = ParseArguments(14, args, nullptr);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->keying, KeyingMode::kHamlib);
  EXPECT_EQ(options->rigModel, 3073);
  EXPECT_EQ(options->rigPort, "/dev/ttyUSB0");
  EXPECT_EQ(options->rigSpeed, 19200);
  EXPECT_EQ(options->txLimitMinutes, 5);
  EXPECT_EQ(options->adif, "Heardlog.txt");
  // 7.0475 MHz is kept as whole hertz. The comparison is exact, so a conversion that lost one
  // hertz to rounding would fail.
  EXPECT_EQ(options->dialHz, 7047500);
  EXPECT_FALSE(options->deepReceiver);  // the standard receiver unless told
  const char* deep[] = {"--receiver", "deep"};
  EXPECT_TRUE(ParseArguments(2, deep, nullptr)->deepReceiver);
}

TEST(ParseLineTest, RadioCommands) {
  EXPECT_EQ(ParseLine("/testptt").kind, LineAction::Kind::kTestPtt);
  EXPECT_EQ(ParseLine("/freq").kind, LineAction::Kind::kFreq);
  // The error text arrives in the same field that otherwise carries typed words, so callers have
  // to look at the kind first.
  EXPECT_EQ(ParseLine("/freq now").text, "/freq takes no argument");
}

TEST(ParseArgumentsTest, ValuesLandWhereTheyBelong) {
  const char* args[] = {"--keying", "file", "--speed",        "4.5",
                        "--device", "3",    "--list-devices", "--practice-fallback"};
  // Eight arguments make five options, because the last two are flags without a value. The speed
  // is stored as its command id, not as a number, and a device index stays text.
  const auto options = ParseArguments(8, args, nullptr);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->keying, KeyingMode::kFile);
  EXPECT_EQ(options->speedCommand, kCmdSpeed45);
  EXPECT_EQ(options->device, "3");
  EXPECT_TRUE(options->listDevices);
  EXPECT_TRUE(options->practiceFallback);
  EXPECT_FALSE(options->help);
  // Without arguments, keying, transmit limit, speed and device stay empty instead of taking a
  // default, so the caller can tell "not given" from a chosen value.
  const auto defaults = ParseArguments(0, nullptr, nullptr);
  ASSERT_TRUE(defaults);
  EXPECT_FALSE(defaults->keying);
  EXPECT_FALSE(defaults->txLimitMinutes);
  EXPECT_FALSE(defaults->speedCommand);
  EXPECT_FALSE(defaults->device);
  EXPECT_FALSE(defaults->practiceFallback);
}

// The tables that --help, /help and the manual page are held to are the ones parsed.
TEST(CommandTablesTest, EveryListedCommandAndOptionIsTaken) {
  for (const OptionSpec& c : LineCommands()) {
    std::string line(c.name);
    // A bare /speed is an error of its own, so it gets a valid value here.
    if (c.name == "/speed") line += " 6";
    if (c.name == "/call" || c.name == "/locator") line += " Q1AAA";
    const LineAction a = ParseLine(line);
    EXPECT_EQ(a.text.find("unknown command"), std::string::npos) << line;
  }
  // An option that takes a value needs an entry here; without one the test stops at the assertion
  // below and prints the option's name.
  const std::map<std::string_view, const char*> samples = {
      {"--keying", "vox"},       {"--rig-model", "2"},     {"--rig-port", "localhost:4532"},
      {"--rig-speed", "9600"},   {"--tx-limit", "5"},      {"--adif", "Heardlog.txt"},
      {"--dial", "14.074"},      {"--speed", "6"},         {"--receiver", "deep"},
      {"--device", "practice"},  {"--record-rx", "a.wav"}, {"--call", "Q1AAA"},
      {"--locator", "RF91ah30"}, {"--cq", "CQ"},           {"--api", "127.0.0.1:8073"},
      {"--api-cert", "c.pem"},   {"--api-key", "k.pem"},
  };
  for (const OptionSpec& o : StationOptions()) {
    // The name is passed on as a C string, so each name in the option table must be
    // null-terminated.
    std::vector<const char*> args = {o.name.data()};
    if (!o.value.empty()) {
      ASSERT_TRUE(samples.contains(o.name)) << o.name;
      args.push_back(samples.at(o.name));
    }
    std::string error;
    // Each option is parsed by itself, so the parser may not demand a companion: --api-cert has to
    // pass without --api-key, for instance.
    EXPECT_TRUE(ParseArguments(static_cast<int>(args.size()), args.data(), &error))
        << o.name << ": " << error;
  }
}

}  // namespace
}  // namespace dalmire
