/*
 * Reads and writes the station's setup file, a text file with one value per line in a fixed order
 * and no keys. Loading probes the path first, creates a default file if asked to, then reads the
 * lines with bounded lengths into the settings, or hands out fallback values when the file can't
 * be read. Saving cuts texts to those same bounds, takes the window position from the given frame
 * and replaces the file as a whole. Since a value is known only by its line, RenderFile and
 * ReadSetupFile must list the fields in the same order.
 */
#include "station/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <ios>
#include <istream>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

#include "base/file_replace.h"

namespace dalmire {
namespace {

namespace fs = std::filesystem;

// Help for someone editing the file by hand. It follows the values, and the reader stops after the
// last value, so its wording can change without affecting loading.
constexpr std::string_view kDescription =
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

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A break left inside a value would become an extra line in the file and shift the fields after
// it.
void StripLineBreaks(std::string& text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
}

// Returns the line without its break. The break itself counts towards `limit`, so a line of
// exactly `limit` bytes leaves its break for the next read. A CR right before the LF is part of
// the break, not of the line, which keeps CR LF files splitting where LF files do.
std::string ReadBoundedLine(std::istream& in, std::size_t limit) {
  std::string line;
  // At the limit the rest of a long line stays in the stream and becomes the next field's value.
  // At the end of the file the result is simply an empty line.
  while (line.size() < limit) {
    const int c = in.get();
    if (c == std::char_traits<char>::eof() || c == '\n') break;
    if (c == '\r' && in.peek() == '\n') {
      in.get();
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  return line;
}

// Cuts a text to fit one bounded line read together with its line break.
void FitLine(std::string& text, std::size_t limit) {
  StripLineBreaks(text);
  // One byte is kept for the break. With a limit of 10, a 12-byte text is cut to 9, and the tenth
  // read takes the break. Ten bytes would leave the break behind, and the next field would read as
  // empty.
  if (text.size() >= limit) text.resize(limit - 1);
}

std::int32_t ClampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A field added here has to be added at the same place in ReadSetupFile, and existing files would
// then be read one line out of step from there on.
std::string RenderFile(const StationSettings& s) {
  std::string text;
  const auto line = [&text](const std::string& value) {
    text += value;
    text += '\n';
  };
  const auto number = [&line](std::int32_t value) { line(std::to_string(value)); };
  line(s.comPort);
  number(s.baudRate);
  line(s.parity);
  number(s.dataBits);
  number(s.stopBits);
  number(s.rigIndex);
  number(s.waterfallBrightness);
  line(s.callsign);
  number(s.soundcardIn);
  number(s.soundcardOut);
  line(s.qtcMessage);
  line(s.qthText);
  line(s.catTxText);
  line(s.catRxText);
  number(s.windowX);
  number(s.windowY);
  number(s.windowWidth);
  number(s.windowHeight);
  line(s.locatorPower);
  line(s.soundingMessage);
  text += "\n\n\n\n";
  text += kDescription;
  return text;
}

// Used when no file could be read. It sets the fields explicitly instead of relying on the
// defaults of StationSettings, which are what a newly created file is rendered from.
StationSettings FallbackSettings() {
  StationSettings s;
  s.comPort = "0";
  s.baudRate = 9600;
  s.parity = "N";
  s.dataBits = 8;
  s.stopBits = 1;
  s.rigIndex = 0;
  s.waterfallBrightness = 0;
  s.callsign.clear();
  s.soundcardIn = 0;
  s.soundcardOut = 0;
  s.qtcMessage.clear();
  s.qthText.clear();
  s.catTxText.clear();
  s.catRxText.clear();
  s.windowX = 0;
  s.windowY = 0;
  s.windowWidth = 943;
  s.windowHeight = 575;
  s.locatorPower.clear();
  s.soundingMessage.clear();
  return s;
}

enum class Presence { kMissing, kReadable, kUnusable };

// Whether the setup file can be read, without following a link at its name or opening it
// (a FIFO there would block start-up). Directories and devices are unusable.
Presence Probe(const fs::path& path, std::string* problem) {
  struct stat info {};
  // lstat reports on a link itself where stat would follow it, so the link test below can work.
  if (lstat(path.c_str(), &info) != 0) {
    // A missing file is not reported as a problem, because the caller may be about to create it.
    if (errno == ENOENT) return Presence::kMissing;
    if (problem)
      *problem = "cannot read the setup file " + path.string() + ": " + std::strerror(errno);
    return Presence::kUnusable;
  }
  if (S_ISLNK(info.st_mode)) {
    if (problem) {
      *problem = "the setup file " + path.string() +
                 " is a symbolic link; the station neither reads nor writes through one";
    }
    return Presence::kUnusable;
  }
  if (!S_ISREG(info.st_mode)) {
    if (problem) *problem = "the setup file " + path.string() + " is not a regular file";
    return Presence::kUnusable;
  }
  if (access(path.c_str(), R_OK) != 0) {
    if (problem)
      *problem = "cannot read the setup file " + path.string() + ": " + std::strerror(errno);
    return Presence::kUnusable;
  }
  return Presence::kReadable;
}

bool OpenForReading(const fs::path& path, std::ifstream& in) {
  in.open(path, std::ios::binary);
  return in.is_open();
}

// A failed write (disk full, say) never leaves a truncated setup file behind.
bool WriteFileSafely(const fs::path& path, const std::string& bytes) {
  // Never through a link or over something that is not a plain file; the operator's mode
  // stays.
  return ReplaceFile(path, bytes, {.regularOnly = true, .keepMode = true});
}

}  // namespace

std::string DefaultSettingsFileText() { return RenderFile(StationSettings{}); }

// Turns position and size into edges: x 100 with width 943 gives a right edge of 1043. The sum is
// made in 64 bits, so extreme values from a hand-edited file saturate instead of overflowing.
// SaveSettings does the reverse.
WindowRect FrameOfSettings(const StationSettings& s) {
  return {s.windowX, s.windowY, ClampToInt32(std::int64_t{s.windowX} + s.windowWidth),
          ClampToInt32(std::int64_t{s.windowY} + s.windowHeight)};
}

// Skips leading white space, takes one optional sign and stops at the first character that isn't a
// digit. So " -12x" gives -12, while an empty or non-numeric text gives 0 and no error.
std::int32_t ParseSettingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Stop growing one past the int32 range: enough to saturate either sign, never overflows.
  constexpr std::int64_t kCap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min(value * 10 + (text[i] - '0'), kCap);
  }
  // For the digits 9999999999 the value stops at 2147483648. Negated, that is exactly the int32
  // minimum; positive, it is clamped to 2147483647.
  return ClampToInt32(negative ? -value : value);
}

namespace {

bool ReadSetupFile(const fs::path& setupPath, StationSettings& out, bool create,
                   std::string* problem) {
  if (problem) problem->clear();
  Presence presence = Probe(setupPath, problem);
  if (presence == Presence::kMissing && create) {
    // The result of the write isn't needed, because the second probe decides whether there is now
    // a file to read.
    WriteFileSafely(setupPath, DefaultSettingsFileText());
    presence = Probe(setupPath, problem);
  }
  std::ifstream in;
  if (presence != Presence::kReadable || !OpenForReading(setupPath, in)) {
    // The output is filled in on failure too, so callers get usable settings along with the false
    // result.
    out = FallbackSettings();
    return false;
  }

  const auto text = [&in](std::size_t limit) {
    std::string value = ReadBoundedLine(in, limit);
    StripLineBreaks(value);  // a lone CR inside the line
    return value;
  };
  const auto number = [&in] { return ParseSettingNumber(ReadBoundedLine(in, kShortField)); };

  // The reads must stay in file order, since each one moves the stream on by a line. A file that
  // ends early still loads: the remaining texts come out empty and the remaining numbers 0.
  StationSettings s;
  s.comPort = text(kShortField);
  s.baudRate = number();
  s.parity = text(kShortField);
  s.dataBits = number();
  s.stopBits = number();
  s.rigIndex = number();
  s.waterfallBrightness = number();
  s.callsign = text(kShortField);
  s.soundcardIn = number();
  s.soundcardOut = number();
  s.qtcMessage = text(kLongField);
  s.qthText = text(kLongField);
  s.catTxText = text(kShortField);
  s.catRxText = text(kShortField);
  s.windowX = number();
  s.windowY = number();
  s.windowWidth = number();
  s.windowHeight = number();
  s.locatorPower = text(kLongField);
  s.soundingMessage = text(kLongField);
  out = std::move(s);
  return true;
}

}  // namespace

// A port name still equal to the built-in default counts as not configured, just like an empty
// one.
bool ComPortConfigured(const StationSettings& settings) {
  return !settings.comPort.empty() && settings.comPort != StationSettings{}.comPort;
}

// May write to disk: a missing file is created with the default text and then read back.
bool LoadSettings(const fs::path& setupPath, StationSettings& out, std::string* problem) {
  return ReadSetupFile(setupPath, out, true, problem);
}

// Leaves the disk alone. A missing file gives the fallback settings, false and an empty problem
// text.
bool ReadSettings(const fs::path& setupPath, StationSettings& out, std::string* problem) {
  return ReadSetupFile(setupPath, out, false, problem);
}

// The settings are taken by value, so the cutting below doesn't reach the caller's copy. The
// window fields they carry are ignored in favour of the frame.
bool SaveSettings(const fs::path& setupPath, StationSettings settings, const WindowRect& frame) {
  // Port names are device paths here (/dev/ttyUSB0, /dev/serial/by-path/...), kept as they are.
  for (std::string* field : {&settings.comPort, &settings.parity, &settings.callsign,
                             &settings.catTxText, &settings.catRxText}) {
    FitLine(*field, kShortField);
  }
  for (std::string* field : {&settings.qtcMessage, &settings.qthText, &settings.locatorPower,
                             &settings.soundingMessage}) {
    FitLine(*field, kLongField);
  }
  settings.windowX = frame.left;
  settings.windowY = frame.top;
  // The file holds a width and a height, not edges. Subtracting in 64 bits keeps far-apart edges
  // from overflowing before the clamp.
  settings.windowWidth = ClampToInt32(std::int64_t{frame.right} - frame.left);
  settings.windowHeight = ClampToInt32(std::int64_t{frame.bottom} - frame.top);
  return WriteFileSafely(setupPath, RenderFile(settings));
}

}  // namespace dalmire
