// The operator's settings, kept in one plain text setup file in the working folder: read once at
// start-up, rewritten once at shutdown. Twenty values, one per line, then a fixed description.
//
// The file is outside input. Values are 8-bit bytes kept as they are, NUL included: a NUL is an
// ordinary byte of a text field and ends a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace dalmire {

inline constexpr std::string_view kSetupFileName = "DALMIREv042_setup.txt";

// Longest text a short or a long field holds; a line read never takes more bytes than this.
inline constexpr std::size_t kShortField = 79;
inline constexpr std::size_t kLongField = 255;

// In file order; the defaults are what a first start writes. Texts marked long hold up to
// kLongField bytes, the others kShortField.
struct StationSettings {
  std::string comPort = "COM0";
  std::int32_t baudRate = 9600;
  std::string parity = "N";
  std::int32_t dataBits = 8;
  std::int32_t stopBits = 1;
  std::int32_t rigIndex = 0;
  std::int32_t waterfallBrightness = 30;
  std::string callsign = "nocall";
  std::int32_t soundcardIn = 0;
  std::int32_t soundcardOut = 0;
  std::string qtcMessage = "CQ CQ CQ de nocall";  // long
  std::string qthText = "noplace";                // long
  std::string catTxText = "FEFE76E01C0001FD";
  std::string catRxText = "FEFE76E01C0000FD";
  std::int32_t windowX = 0;
  std::int32_t windowY = 0;
  std::int32_t windowWidth = 943;
  std::int32_t windowHeight = 575;
  std::string locatorPower = "AA99zz30";       // long
  std::string soundingMessage = "No message";  // long

  bool operator==(const StationSettings&) const = default;
};

// Whether the operator ever chose a serial port: a first start writes "COM0", which names
// no port on this system, and an empty line names none either.
bool ComPortConfigured(const StationSettings& settings);

// The main window's outer frame in screen coordinates.
struct WindowRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The window frame the settings describe, for a program without a window to measure. The
// sums saturate at the int32 limits instead of wrapping, so extreme numbers in a setup file
// are saved back near what they were, never turned around.
WindowRect FrameOfSettings(const StationSettings& settings);

// The exact bytes a first start writes.
std::string DefaultSettingsFileText();

// A number field's value, read like C atoi: leading white space, an optional sign, then decimal
// digits up to the first other byte; no digits gives 0. Out-of-range values saturate to the
// int32 limits instead of wrapping.
std::int32_t ParseSettingNumber(std::string_view text);

// Fills `out` from the setup file. A file that is not there is first created with the
// default text. Returns true when `out` came from the file; false when the file could be neither
// read nor created, and `out` then holds the fallback values (port "0", 9600 baud, parity "N",
// 8 data bits, 1 stop bit, window 0, 0, 943, 575, every other text empty and number 0).
// A file that is there but cannot be read (no permission, not a regular file, a symbolic
// link at the name) is never created over: `problem` then says why, for the operator, and the
// station must not save over it either.
//
// Each value is one bounded line read: up to and including the first line break, but never
// more than kShortField bytes (kLongField for long texts). A longer line is split and its rest
// is the next value; a read at end of file gives an empty text or 0. "\r\n" is one line break,
// so CR LF files read exactly as LF files. Text fields lose every CR and LF.
bool LoadSettings(const std::filesystem::path& setupPath, StationSettings& out,
                  std::string* problem = nullptr);

// As LoadSettings, for programs that only read the station's files: a missing file is not
// created.
bool ReadSettings(const std::filesystem::path& setupPath, StationSettings& out,
                  std::string* problem = nullptr);

// Rewrites the setup file from `settings`, with the window position and outer size taken from
// `frame`. Returns false when the file could not be written; the old file is then unchanged.
// A symbolic link at the name is never written through (it could point at any file the
// station's user may write) and never replaced: that is a failure too.
//
// Text fields are written without CR or LF and cut to one byte under their limit, so every
// value reads back as exactly one line and can never shift the lines after it.
bool SaveSettings(const std::filesystem::path& setupPath, StationSettings settings,
                  const WindowRect& frame);

}  // namespace dalmire
