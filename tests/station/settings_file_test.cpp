/*
 * Pins down, byte for byte, how the station's settings go to disk and how they come back. Tests
 * put raw bytes or a StationSettings record into the setup file of a temporary folder through
 * WriteBytes or SaveSettings, then compare the file, or the loaded record flattened by Fields,
 * with literal expectations. A saved file holds twenty values, one per line, then four empty lines
 * and a fixed description. The position of a line alone decides its field, so one stray line break
 * shifts the values after it. The last tests turn to paths that cannot be read or written,
 * symbolic links and a FIFO.
 */
#include "station/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "common/test_files.h"
#include "common/test_run.h"

namespace dalmire {
namespace {

using namespace std::string_literals;

// Every field as the file shows it, in file order.
std::vector<std::string> Fields(const StationSettings& s) {
  // Numbers become text so that one list of strings can hold the whole record. A mismatch then
  // shows as a plain list, and tests can address a field by its line index, such as 14 for
  // windowX.
  const auto n = [](std::int32_t v) { return std::to_string(v); };
  return {s.comPort,
          n(s.baudRate),
          s.parity,
          n(s.dataBits),
          n(s.stopBits),
          n(s.rigIndex),
          n(s.waterfallBrightness),
          s.callsign,
          n(s.soundcardIn),
          n(s.soundcardOut),
          s.qtcMessage,
          s.qthText,
          s.catTxText,
          s.catRxText,
          n(s.windowX),
          n(s.windowY),
          n(s.windowWidth),
          n(s.windowHeight),
          s.locatorPower,
          s.soundingMessage};
}

}  // namespace

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of StationSettings and not in the unnamed one around it. The brackets keep empty fields and
// outer spaces visible in a failure message.
void PrintTo(const StationSettings& s, std::ostream* os) {
  for (const std::string& field : Fields(s)) *os << "[" << field << "]";
}

namespace {

namespace fs = std::filesystem;

constexpr int kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr int kIntMin = std::numeric_limits<std::int32_t>::min();

// Compared byte for byte as the tail of saved files, so a change of wording here and in the writer
// must go together. The last line has no line break, and the file ends there too.
const std::string kDescriptionText =
    "Description of parameters above - \n"
    "-comport\n"
    "-baudrate\n"
    "-parity\n"
    "-bits\n"
    "-stopbits\n"
    "-Rig list index\n"
    "-Waterfall brightness setting\n"
    "-callsign\n"
    "-soundcard in\n"
    "-soundcard out\n"
    "-CQ or other message text\n"
    "-Station location (qth etc)\n"
    "-CAT command for TX if not in dropdown list\n"
    "-CAT command for RX if not in dropdown list\n"
    "\n"
    " (note: These can be text or hexadecimal values\n"
    "        -see your radio manual for the commands\n"
    "         The default eaxmple above is for the ICOM7200,\n"
    "         but many rigs use text such as TX; and RX;\n"
    "         You may also have to edit the baudrate and stopbits)\n"
    "\n"
    "-Main window coordinates, x, y, width, and height\n"
    "-Locator and radiated power\n"
    "-Sounding message";

// Twenty value lines, then the four empty lines, then the description. The load and save tests
// share this text, so it fixes both what a first start creates and what saving a default record
// writes.
const std::string kDefaultFile =
    "COM0\n9600\nN\n8\n1\n0\n30\nnocall\n0\n0\nCQ CQ CQ de nocall\nnoplace\n"
    "FEFE76E01C0001FD\nFEFE76E01C0000FD\n0\n0\n943\n575\nAA99zz30\nNo message\n"
    "\n\n\n\n" +
    kDescriptionText;

// What a record holds after its file could be neither read nor created. It is neither the default
// record (the port is "0", the brightness 0 and the texts are empty) nor the result of an empty
// file, which gives 0 for the baud rate and the window size too.
const std::vector<std::string> kFallbackFields = {"0", "9600", "N",   "8",   "1", "0", "0",
                                                  "",  "0",    "0",   "",    "",  "",  "",
                                                  "0", "0",    "943", "575", "",  ""};

// The break follows the last line as well, so a joined text ends with a complete line.
std::string Join(const std::vector<std::string>& lines, const std::string& lineBreak) {
  std::string text;
  for (const std::string& line : lines) text += line + lineBreak;
  return text;
}

// Carriage returns already in the text stay, so "\r\n" comes out as "\r\r\n". The CR LF test
// relies on the reader dropping both.
std::string ToCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own temporary folder.
// setup_ is only a path at first; a test that needs the file must write it, and the first-start
// test depends on its absence.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { setup_ = folder_ / kSetupFileName; }

  // Binary mode keeps line ends and 8-bit bytes as given, and the explicit length carries NUL
  // bytes through. The stream closes on return, so the bytes are in place before the code under
  // test opens the file.
  static void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  static std::string ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  // A directory iterator promises no order, so the result suits comparison with a single name,
  // which is how the tests use it. It serves to show that a save or load leaves no helper file
  // behind.
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Members are initialised in the order of their declaration, so temp_ has to stand before
  // folder_, which takes its path.
  const test_files::TempFolder temp_{test_files::TestFolderPrefix()};
  const fs::path folder_ = temp_.path();
  fs::path setup_;
};

TEST_F(SettingsFileTest, FirstStartWritesTheDefaultFileAndReadsIt) {
  StationSettings loaded;
  // A value that is in neither the file nor the defaults shows that loading overwrites the record
  // it is given.
  loaded.callsign = "stale";
  ASSERT_TRUE(LoadSettings(setup_, loaded));

  EXPECT_EQ(ReadBytes(setup_), kDefaultFile);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"DALMIREv042_setup.txt"});
  EXPECT_EQ(Fields(loaded), (std::vector<std::string>{"COM0",
                                                      "9600",
                                                      "N",
                                                      "8",
                                                      "1",
                                                      "0",
                                                      "30",
                                                      "nocall",
                                                      "0",
                                                      "0",
                                                      "CQ CQ CQ de nocall",
                                                      "noplace",
                                                      "FEFE76E01C0001FD",
                                                      "FEFE76E01C0000FD",
                                                      "0",
                                                      "0",
                                                      "943",
                                                      "575",
                                                      "AA99zz30",
                                                      "No message"}));
  // Ties the member defaults of the struct to the text of the default file; changing just one of
  // them fails here.
  EXPECT_EQ(loaded, StationSettings{});
  EXPECT_EQ(DefaultSettingsFileText(), kDefaultFile);
}

TEST_F(SettingsFileTest, SavingTheDefaultsWritesTheDefaultFile) {
  ASSERT_TRUE(SaveSettings(setup_, StationSettings{}, WindowRect{0, 0, 943, 575}));
  EXPECT_EQ(ReadBytes(setup_), kDefaultFile);
}

struct LoadCase {
  const char* name;
  std::string file;
  std::vector<std::string> fields;
};

// The lengths sit on either side of the read bounds. One read of a call sign takes at most 79
// bytes with its line break, so 78 bytes fit and 79 leave the break behind. For the CQ message the
// bound is 255, so 254 bytes fit.
const std::string k78(78, 'K');
const std::string k79(79, 'K');
const std::string k254(254, 'q');
const std::string k255(255, 'q');

// Distinct values on every line, with the call sign and CQ message left to each case.
std::string FileWith(const std::string& callsign, const std::string& qtc) {
  // Neighbouring values differ so that a shift by one line shows up in the expected fields. The
  // sound card inputs 1 and 2 follow the call sign directly and are the first to move when it
  // spills over.
  return Join({"/dev/ttyUSB0", "19200", "E",   "7",  "2",  "5",   "60",  callsign, "1",    "2", qtc,
               "Home",         "TX;",   "RX;", "10", "20", "300", "400", "JO22ab", "hello"},
              "\n") +
         "\n\n\n\n" + kDescriptionText;
}

// Expected fields follow the order of Fields. Lines missing at the end give "" for texts and 0 for
// numbers, not the defaults. A string with an embedded NUL needs the s suffix, or it would end
// there; in "4\0002" the escape takes three octal digits, so the bytes are 4, NUL and 2, and the
// number read is 4.
std::vector<LoadCase> LoadCases() {
  // With a call sign of 79 bytes, its read stops before the line break. The next read gets an
  // empty line, so soundcardIn is 0, soundcardOut takes "1" and the message takes "2". Further on
  // windowX meets "RX;" and becomes 0, and "hello" is left unread. With "12" after the 79 bytes,
  // that remainder becomes soundcardIn instead.
  return {
      {"every line in place",
       FileWith("W1AW", "CQ de W1AW"),
       {"/dev/ttyUSB0", "19200", "E",   "7",   "2",  "5",  "60",  "W1AW", "1",      "2",
        "CQ de W1AW",   "Home",  "TX;", "RX;", "10", "20", "300", "400",  "JO22ab", "hello"}},
      {"only eight lines",
       "COM3\n  19200 baud\nE\n7\n2\n5\n60\nW1AW\n",
       {"COM3", "19200", "E", "7", "2", "5", "60", "W1AW", "0", "0",
        "",     "",      "",  "",  "0", "0", "0",  "0",    "",  ""}},
      {"empty file", "", {"", "0", "", "0", "0", "0", "0", "",  "0", "0",
                          "", "",  "", "",  "0", "0", "0", "0", "",  ""}},
      {"last value without a line break",
       "A\n1\nB\n2\n3\n4\n5\nC\n6\n7\nD\nE\nF\nG\n8\n9\n10\n11\nH\nI",
       {"A", "1", "B", "2", "3", "4", "5",  "C",  "6", "7",
        "D", "E", "F", "G", "8", "9", "10", "11", "H", "I"}},
      {"call sign of 78 bytes fits",
       FileWith(k78, "CQ"),
       {"/dev/ttyUSB0", "19200", "E",   "7",   "2",  "5",  "60",  k78,   "1",      "2",
        "CQ",           "Home",  "TX;", "RX;", "10", "20", "300", "400", "JO22ab", "hello"}},
      {"call sign of 79 bytes leaves its line break for the next value",
       FileWith(k79, "CQ"),
       {"/dev/ttyUSB0", "19200", "E",   "7", "2",  "5",  "60",  k79,   "0",     "1", "2",
        "CQ",           "Home",  "TX;", "0", "10", "20", "300", "400", "JO22ab"}},
      {"longer call sign is split and its rest is the next value",
       FileWith(k79 + "12", "CQ"),
       {"/dev/ttyUSB0", "19200", "E",   "7", "2",  "5",  "60",  k79,   "12",    "1", "2",
        "CQ",           "Home",  "TX;", "0", "10", "20", "300", "400", "JO22ab"}},
      {"message of 254 bytes fits",
       FileWith("W1AW", k254),
       {"/dev/ttyUSB0", "19200", "E",   "7",   "2",  "5",  "60",  "W1AW", "1",      "2",
        k254,           "Home",  "TX;", "RX;", "10", "20", "300", "400",  "JO22ab", "hello"}},
      {"message of 255 bytes leaves its line break for the next value",
       FileWith("W1AW", k255),
       {"/dev/ttyUSB0", "19200", "E",    "7",   "2", "5",  "60", "W1AW", "1",   "2",
        k255,           "",      "Home", "TX;", "0", "10", "20", "300",  "400", "JO22ab"}},
      {"number line longer than 79 bytes is split too",
       "COM1\n" + std::string(79, '1') + "\nE\n7\n",
       {"COM1", "2147483647", "", "0", "7", "0", "0", "",  "0", "0",
        "",     "",           "", "",  "0", "0", "0", "0", "",  ""}},
      {"NUL and 8-bit bytes are kept, a NUL ends a number",
       "CO\0M\n4\0002\nN\n8\n1\n0\n30\nW1\xE9\xFF\n"s,
       {"CO\0M"s, "4", "N", "8", "1", "0", "30", "W1\xE9\xFF", "0", "0",
        "",       "",  "",  "",  "0", "0", "0",  "0",          "",  ""}},
      {"lone carriage returns leave text fields",
       "CO\rM1\n9600\r\r\nN\r\n8\n1\n0\n30\n\rW1AW\r\r\n",
       {"COM1", "9600", "N", "8", "1", "0", "30", "W1AW", "0", "0",
        "",     "",     "",  "",  "0", "0", "0",  "0",    "",  ""}},
  };
}

TEST_F(SettingsFileTest, LoadReadsBoundedLinesInFieldOrder) {
  for (const LoadCase& c : LoadCases()) {
    SCOPED_TRACE(c.name);
    WriteBytes(setup_, c.file);
    StationSettings loaded;
    // Loading succeeds even for an empty or short file; only a file that cannot be read or created
    // counts as a failure.
    ASSERT_TRUE(LoadSettings(setup_, loaded));
    EXPECT_EQ(Fields(loaded), c.fields);
    // Reading never rewrites the file.
    EXPECT_EQ(ReadBytes(setup_), c.file);
  }
}

// A carriage return must not use up the read bound: 78 bytes followed by CR LF have to fit just as
// they do with LF alone. If it counted, the call sign would leave its line feed behind and shift
// the later values.
TEST_F(SettingsFileTest, CrLfFilesReadExactlyLikeLfFiles) {
  for (const LoadCase& c : LoadCases()) {
    SCOPED_TRACE(c.name);
    WriteBytes(setup_, c.file);
    StationSettings fromLf;
    ASSERT_TRUE(LoadSettings(setup_, fromLf));
    WriteBytes(setup_, ToCrLf(c.file));
    StationSettings fromCrLf;
    ASSERT_TRUE(LoadSettings(setup_, fromCrLf));
    EXPECT_EQ(fromCrLf, fromLf);
  }
}

// Leading white space and one sign are accepted, then digits up to the first other byte, so "12
// 34" gives 12 and "0x1F" gives 0. Text without leading digits gives 0. Unlike atoi, whose result
// is undefined out of range, values beyond 32 bits stop at the nearest limit, even for 300 digits.
TEST(SettingsNumberTest, ParsesLikeAtoiAndSaturates) {
  struct Case {
    std::string text;
    std::int32_t value;
  };
  const std::vector<Case> cases = {
      {"  42abc", 42},
      {"\t-7", -7},
      {"+5", 5},
      {"007", 7},
      {"12 34", 12},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"- 5", 0},
      {"0x1F", 0},
      {"4\0002"s, 4},
      {"2147483647", kIntMax},
      {"2147483648", kIntMax},
      {"-2147483648", kIntMin},
      {"-2147483649", kIntMin},
      {"99999999999", kIntMax},
      {"-99999999999", kIntMin},
      {std::string(300, '9'), kIntMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseSettingNumber(c.text), c.value);
  }
}

TEST_F(SettingsFileTest, SaveWritesTheWindowFrameAndTheDevicePathAsTheyAre) {
  WriteBytes(setup_, kDefaultFile + kDefaultFile);  // longer than what replaces it
  StationSettings settings;
  settings.comPort = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.2:1.0-port0";
  settings.callsign = "W1AW\r\n";
  settings.windowX = 5;  // the frame wins
  settings.windowWidth = 6;

  // The rectangle holds left, top, right and bottom edges. The file gets x 120 and y 80, a width
  // of 1120 - 120 = 1000 and a height of 680 - 80 = 600, whatever the window fields of the record
  // say.
  ASSERT_TRUE(SaveSettings(setup_, settings, WindowRect{120, 80, 1120, 680}));

  // Comparing the whole file also shows that no tail of the longer old text survives, and that the
  // line break inside the call sign did not add a line.
  EXPECT_EQ(ReadBytes(setup_),
            "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.2:1.0-port0\n9600\nN\n8\n1\n0\n30\n"
            "W1AW\n0\n0\nCQ CQ CQ de nocall\nnoplace\nFEFE76E01C0001FD\nFEFE76E01C0000FD\n"
            "120\n80\n1000\n600\nAA99zz30\nNo message\n\n\n\n\n" +
                kDescriptionText);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"DALMIREv042_setup.txt"});
}

TEST_F(SettingsFileTest, SaveTakesPositionAndOuterSizeFromTheFrame) {
  struct Case {
    WindowRect frame;
    std::vector<std::string> windowLines;
  };
  // Coordinates left of or above the origin keep their sign, and a frame with swapped edges keeps
  // its negative size. In the last case the width would be 4294967295 and the height -4294967295;
  // both are held at the 32-bit limits instead of wrapping.
  const std::vector<Case> cases = {
      {{120, 80, 1120, 680}, {"120", "80", "1000", "600"}},
      {{-1920, -10, -920, 590}, {"-1920", "-10", "1000", "600"}},
      {{300, 200, 100, 100}, {"300", "200", "-200", "-100"}},
      {{kIntMin, kIntMax, kIntMax, kIntMin},
       {"-2147483648", "2147483647", "2147483647", "-2147483648"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windowLines[0]);
    ASSERT_TRUE(SaveSettings(setup_, StationSettings{}, c.frame));
    StationSettings loaded;
    ASSERT_TRUE(LoadSettings(setup_, loaded));
    const std::vector<std::string> fields = Fields(loaded);
    // Indices 14 to 17 are x, y, width and height in the order of Fields; a new field ahead of
    // them moves this range.
    EXPECT_EQ(std::vector<std::string>(fields.begin() + 14, fields.begin() + 18), c.windowLines);
  }
}

// Values are found by line number, so a line break inside a text, or a text too long for one read,
// would push later values into the wrong fields. Saving therefore drops CR and LF and cuts the
// text to what a single read can take together with its break.
TEST_F(SettingsFileTest, SaveKeepsEveryTextToOneLine) {
  StationSettings settings;
  settings.comPort = "COM\r1\n";
  settings.parity = "\nE";
  settings.callsign = k79;
  settings.qtcMessage = "CQ\r\nCQ\n" + k255;
  settings.qthText = "Home\r\n";
  settings.catTxText = "TX;\nRX;";
  settings.catRxText = "\r\n";
  settings.locatorPower = k255 + "Z";
  settings.soundingMessage = "a\nb\rc";

  ASSERT_TRUE(SaveSettings(setup_, settings, WindowRect{1, 2, 4, 6}));

  // The breaks go first and the cut to 254 bytes comes second: "CQCQ" takes 4 bytes and leaves
  // room for 250 of the 255 q's. Cutting first would keep only 247 of them.
  const std::string qtcWritten = "CQCQ" + std::string(250, 'q');
  EXPECT_EQ(ReadBytes(setup_), "COM1\n9600\nE\n8\n1\n0\n30\n" + k78 + "\n0\n0\n" + qtcWritten +
                                   "\nHome\nTX;RX;\n\n1\n2\n3\n4\n" + k254 + "\nabc\n\n\n\n\n" +
                                   kDescriptionText);
  // Reading back shows that the cut texts fit their reads: the 78-byte call sign and the 254-byte
  // texts leave no rest to shift the fields behind them.
  StationSettings loaded;
  ASSERT_TRUE(LoadSettings(setup_, loaded));
  EXPECT_EQ(Fields(loaded),
            (std::vector<std::string>{"COM1", "9600", "E", "8",        "1",    "0",      "30",
                                      k78,    "0",    "0", qtcWritten, "Home", "TX;RX;", "",
                                      "1",    "2",    "3", "4",        k254,   "abc"}));
}

// The values are ones a careless reader would alter: empty texts, outer spaces, a NUL, 8-bit
// bytes, a text that looks like a number, and numbers at both limits. Texts stay at or below the
// lengths that fit, as longer ones would be cut.
TEST_F(SettingsFileTest, SaveThenLoadGivesTheSameRecord) {
  StationSettings settings;
  settings.comPort = "/dev/ttyACM1";
  settings.baudRate = 115200;
  settings.parity = "";
  settings.dataBits = -8;
  settings.stopBits = kIntMax;
  settings.rigIndex = kIntMin;
  settings.waterfallBrightness = 99;
  settings.callsign = k78;
  settings.soundcardIn = 3;
  settings.soundcardOut = 4;
  settings.qtcMessage = k254;
  settings.qthText = "nul\0and \xE9\xFF bytes"s;
  settings.catTxText = "  TX; ";
  settings.catRxText = "-12";
  // Saving takes the window from the frame, so these four fields must equal what the frame yields,
  // here -1120 - (-1920) = 800 for the width. Otherwise the final comparison would fail.
  settings.windowX = -1920;
  settings.windowY = 0;
  settings.windowWidth = 800;
  settings.windowHeight = 600;
  settings.locatorPower = "JO22ab 5W";
  settings.soundingMessage = "";

  ASSERT_TRUE(SaveSettings(setup_, settings, WindowRect{-1920, 0, -1120, 600}));
  StationSettings loaded;
  ASSERT_TRUE(LoadSettings(setup_, loaded));
  EXPECT_EQ(loaded, settings);
}

// The terminal station saves the frame it read: extreme numbers never wrap on the way back.
TEST_F(SettingsFileTest, TheFrameOfExtremeSettingsSavesBackWithoutWrapping) {
  StationSettings settings;
  settings.windowX = 10;
  settings.windowWidth = std::numeric_limits<std::int32_t>::max();
  settings.windowY = -20;
  settings.windowHeight = std::numeric_limits<std::int32_t>::min();
  // The right edge 10 + 2147483647 does not fit and stays at the maximum, so the width saved is
  // the maximum minus 10. The bottom edge stays at the minimum in the same way, and subtracting
  // the top of -20 gives the minimum plus 20.
  ASSERT_TRUE(SaveSettings(setup_, settings, FrameOfSettings(settings)));
  StationSettings loaded;
  ASSERT_TRUE(LoadSettings(setup_, loaded));
  EXPECT_EQ(loaded.windowX, 10);
  EXPECT_EQ(loaded.windowWidth, std::numeric_limits<std::int32_t>::max() - 10);
  EXPECT_EQ(loaded.windowY, -20);
  EXPECT_EQ(loaded.windowHeight, std::numeric_limits<std::int32_t>::min() + 20);
}

TEST_F(SettingsFileTest, UnreadableAndUncreatableFileGivesTheFallbackValues) {
  WriteBytes(folder_ / "plain", "not a folder");
  fs::create_directory(folder_ / "folder");
  // The first path runs through a plain file, so nothing can be opened or created there; the
  // second names a folder. Both must give the fallback record and leave what is on disk as it was.
  for (const fs::path& path : {folder_ / "plain" / kSetupFileName, folder_ / "folder"}) {
    SCOPED_TRACE(path.string());
    StationSettings loaded;
    EXPECT_FALSE(LoadSettings(path, loaded));
    EXPECT_EQ(Fields(loaded), kFallbackFields);
  }
  EXPECT_EQ(ReadBytes(folder_ / "plain"), "not a folder");
  EXPECT_TRUE(fs::is_empty(folder_ / "folder"));
}

TEST_F(SettingsFileTest, SaveThatCannotWriteReportsFailureAndLeavesTheOldFile) {
  WriteBytes(folder_ / "plain", "not a folder");
  fs::create_directory(folder_ / "folder");
  EXPECT_FALSE(SaveSettings(folder_ / "plain" / kSetupFileName, {}, {}));
  EXPECT_FALSE(SaveSettings(folder_ / "folder", {}, {}));
  EXPECT_TRUE(fs::is_empty(folder_ / "folder"));

  // A write that fails on the way (a full disk; here a limit on the size of files) leaves
  // the old file, and nothing half written beside it.
  WriteBytes(setup_, "old settings");
  // Counting entries before and after catches a partly written helper file under whatever name it
  // may have.
  const auto before = std::distance(fs::directory_iterator(folder_), fs::directory_iterator());
  bool saved = true;
  {
    // The description alone is longer than 100 bytes, so the write cannot complete. The inner
    // block ends the life of the limit before the checks below, and saved starts as true so that
    // only a reported failure passes.
    test_files::FileSizeLimit limit(100);
    ASSERT_TRUE(limit.Set());
    saved = SaveSettings(setup_, {}, {});
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadBytes(setup_), "old settings");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), before);
}

// A link at the name, to a file or to nothing, is neither read (its lines would answer
// other stations' queries), nor written through, nor replaced.
TEST_F(SettingsFileTest, ALinkAtTheNameIsNeverReadNorWrittenThrough) {
  const fs::path real = folder_ / "real_setup.txt";
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling" : "to a file");
    // Removing a symbolic link removes the link and not its target, and removing a missing path is
    // no error, so these two lines also work in the first round.
    fs::remove(setup_);
    fs::remove(real);
    if (!dangling) WriteBytes(real, kDefaultFile);
    fs::create_symlink(real, setup_);
    StationSettings loaded;
    std::string problem;
    EXPECT_FALSE(LoadSettings(setup_, loaded, &problem));
    EXPECT_EQ(problem, "the setup file " + setup_.string() +
                           " is a symbolic link; the station neither reads nor writes through one");
    EXPECT_EQ(Fields(loaded), kFallbackFields);
    EXPECT_FALSE(SaveSettings(setup_, StationSettings{}, WindowRect{0, 0, 100, 100}));
    EXPECT_TRUE(fs::is_symlink(setup_));
    // In the dangling round a save that followed the link would create the target, so its absence
    // is the proof. In the other round the target must exist with its old bytes.
    EXPECT_EQ(fs::exists(real), !dangling);
    if (!dangling) {
      EXPECT_EQ(ReadBytes(real), kDefaultFile);
    }
  }
}

// A file that is there but cannot be read is never created over with the defaults; one
// that is missing is created, except by a reader.
TEST_F(SettingsFileTest, OnlyAMissingFileIsCreatedAndOnlyByTheStation) {
  // Opening a FIFO for reading normally waits for a writer. A load that simply opened the path
  // would hang here, so the kind of file has to be found out without waiting.
  ASSERT_EQ(mkfifo(setup_.c_str(), 0600), 0);
  StationSettings loaded;
  std::string problem;
  EXPECT_FALSE(LoadSettings(setup_, loaded, &problem));
  EXPECT_EQ(problem, "the setup file " + setup_.string() + " is not a regular file");
  EXPECT_TRUE(fs::is_fifo(setup_));

  fs::remove(setup_);
  // A missing file makes the reader return false but is not reported as a problem. The string
  // still holds the FIFO message, so this also checks that it is cleared.
  EXPECT_FALSE(ReadSettings(setup_, loaded, &problem));
  EXPECT_EQ(problem, "");
  EXPECT_FALSE(fs::exists(setup_));
  EXPECT_TRUE(LoadSettings(setup_, loaded, &problem));
  EXPECT_EQ(ReadBytes(setup_), kDefaultFile);
}

}  // namespace
}  // namespace dalmire
