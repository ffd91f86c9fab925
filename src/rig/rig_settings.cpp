/*
 * Reads and writes the keying settings as text. LoadRigSettings hands the file's content to
 * ParseRigSettings, which starts from the defaults and replaces one field per usable line, so a
 * bad line costs its own value and nothing else. SaveRigSettings writes what FormatRigSettings
 * makes, in the same keys and words that the parser accepts.
 */
#include "rig/rig_settings.h"

#include <fstream>
#include <sstream>

#include "base/file_io.h"
#include "base/file_replace.h"
#include "base/parse_number.h"
#include "base/text_trim.h"

namespace dalmire {

namespace {

// A port name goes to Hamlib as it is: printable characters only.
bool PlainText(std::string_view text) {
  for (const char c : text) {
    // Without the cast, a byte of 0x80 or more would be negative where char is signed and count as
    // below 0x20, so a name with accented letters would be refused.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return text.size() <= 255;
}

// These words must stay the ones ParseRigSettings compares with, or a saved way would come back as
// serial.
const char* WayName(KeyingWay way) {
  switch (way) {
    case KeyingWay::kHamlib:
      return "hamlib";
    case KeyingWay::kVox:
      return "vox";
    case KeyingWay::kSerial:
      break;
  }
  return "serial";
}

}  // namespace

RigSettings ParseRigSettings(std::string_view text, std::vector<std::string>* notes) {
  RigSettings settings;
  const RigSettings defaults;
  int lineNumber = 0;
  auto note = [&](const std::string& what) {
    if (notes != nullptr) {
      notes->push_back(std::string(kRigFileName) + " line " + std::to_string(lineNumber) + ": " +
                       what);
    }
  };
  while (!text.empty()) {
    // Counted before blank and comment lines are skipped, so the number in a note matches the line
    // in the file.
    ++lineNumber;
    const std::size_t end = text.find('\n');
    const std::string_view line = TrimBlanks(text.substr(0, end));
    // The last line may lack its newline: substr(0, npos) has then taken all that was left, and
    // the empty view ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    // Only the first "=" separates, so a value may hold more of them.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      note("no \"=\"; line ignored");
      continue;
    }
    const std::string key(TrimBlanks(line.substr(0, eq)));
    const std::string_view value = TrimBlanks(line.substr(eq + 1));
    const std::string shown(value.substr(0, 40));
    if (key == "keying") {
      if (value == "serial") {
        settings.way = KeyingWay::kSerial;
      } else if (value == "hamlib") {
        settings.way = KeyingWay::kHamlib;
      } else if (value == "vox") {
        settings.way = KeyingWay::kVox;
      } else {
        note("keying is serial, hamlib or vox, not \"" + shown + "\"; serial is used");
        // When a key is repeated the last line decides, even a bad one: "keying=vox" followed by
        // "keying=cw" ends as serial.
        settings.way = defaults.way;
      }
    } else if (key == "rig_model") {
      if (const auto model = ParseWhole(value, 0, 999999)) {
        settings.model = *model;
      } else {
        note("rig_model is a Hamlib model number, not \"" + shown + "\"; none is used");
        settings.model = defaults.model;
      }
    } else if (key == "rig_port") {
      if (PlainText(value)) {
        settings.port = std::string(value);
      } else {
        note("rig_port holds control characters; none is used");
        settings.port = defaults.port;
      }
    } else if (key == "rig_speed") {
      if (const auto speed = ParseWhole(value, 0, 4000000)) {
        settings.speed = *speed;
      } else {
        note("rig_speed is a speed in baud, not \"" + shown + "\"; the rig's default is used");
        settings.speed = defaults.speed;
      }
    } else if (key == "tx_limit_minutes") {
      if (const auto minutes = ParseWhole(value, 1, kLongestTxLimitMinutes)) {
        settings.txLimitMinutes = *minutes;
      } else {
        note("tx_limit_minutes is 1 to " + std::to_string(kLongestTxLimitMinutes) + ", not \"" +
             shown + "\"; " + std::to_string(kDefaultTxLimitMinutes) + " is used");
        settings.txLimitMinutes = defaults.txLimitMinutes;
      }
    } else {
      note("unknown setting \"" + key.substr(0, 40) + "\"; ignored");
    }
  }
  return settings;
}

RigSettings LoadRigSettings(const std::filesystem::path& file, std::vector<std::string>* notes) {
  // Only a plain file: a pipe left at this name would hang the start.
  const std::optional<std::string> text = ReadRegularFile(file.c_str(), 64 * 1024);
  if (!text) return {};
  return ParseRigSettings(*text, notes);
}

// The text is built from the settings alone, so comments and unknown keys an operator added to the
// file are gone after a save.
std::string FormatRigSettings(const RigSettings& s) {
  std::ostringstream out;
  out << "# DALMIRE keying: serial (the PTT/CAT settings of the setup file), hamlib or vox\n"
      << "keying=" << WayName(s.way) << '\n'
      << "rig_model=" << s.model << '\n'
      << "rig_port=" << s.port << '\n'
      << "rig_speed=" << s.speed << '\n'
      << "tx_limit_minutes=" << s.txLimitMinutes << '\n';
  return out.str();
}

bool SaveRigSettings(const std::filesystem::path& file, const RigSettings& settings) {
  return ReplaceFile(file, FormatRigSettings(settings));
}

}  // namespace dalmire
