/*
 * Builds the key-on and key-off commands in fixed 80-byte buffers, from a rig list entry or from
 * setup-file text, and picks the bytes that go to the port. The form left by the last writer
 * decides how Wire reads a buffer: binary whole, text up to its first zero byte.
 */
#include "rig/cat_commands.h"

#include <algorithm>
#include <cstring>

namespace dalmire {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void WriteBinary(CatCommand& command, std::initializer_list<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), command.bytes.begin());
  command.form = CatCommand::Form::kBinary;
}

void WriteText(CatCommand& command, std::string_view text) {
  std::copy(text.begin(), text.end(), command.bytes.begin());
  command.bytes[text.size()] = 0;
  command.form = CatCommand::Form::kText;
}

// Up to two characters read as one hexadecimal number, stopping at the first non-digit.
std::uint8_t HexPair(std::string_view pair) {
  // "1C" gives 28, "4G" stops after the 4 and gives 4, and "G4" gives 0.
  int value = 0;
  for (const char c : pair) {
    const int digit = HexValue(c);
    if (digit < 0) break;
    value = value * 16 + digit;
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

// The span points into this command's own buffer, so it must not outlive the command.
std::span<const std::uint8_t> CatCommand::Wire() const {
  if (form == Form::kBinary) return bytes;
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return {bytes.data(), static_cast<std::size_t>(end - bytes.begin())};
}

bool ApplyRigPreset(int rigIndex, CatCommand& keyOn, CatCommand& keyOff) {
  if (rigIndex < 0 || rigIndex >= kRigCount) return false;
  const char* entry = kRigList[rigIndex];
  // "66" gives 6 * 16 + 6 = 102, above 80 and so an address; "04" gives 4, a command family. The
  // limit 80 is decimal.
  const int value = HexValue(entry[0]) * 16 + HexValue(entry[1]);
  if (value > 80) {
    const auto address = static_cast<std::uint8_t>(value);
    // The two frames differ only in their seventh byte, 1 to key and 0 to unkey.
    WriteBinary(keyOn, {0xFE, 0xFE, address, 0xE0, 0x1C, 0x00, 0x01, 0xFD});
    WriteBinary(keyOff, {0xFE, 0xFE, address, 0xE0, 0x1C, 0x00, 0x00, 0xFD});
    return true;
  }
  switch (value) {
    case 0:
      WriteText(keyOn, "TX;");
      WriteText(keyOff, "RX;");
      return true;
    case 1:
      WriteText(keyOn, "TX1;");
      WriteText(keyOff, "RX;");
      return true;
    case 2:
      WriteText(keyOn, "TX1;");
      WriteText(keyOff, "TX0;");
      return true;
    case 3:
      WriteBinary(keyOn, {0x00, 0x00, 0x00, 0x01, 0x0F});
      WriteBinary(keyOff, {0x00, 0x00, 0x00, 0x00, 0x0F});
      return true;
    case 4:
      WriteBinary(keyOn, {0x00, 0x00, 0x00, 0x00, 0x08});
      WriteBinary(keyOff, {0x00, 0x00, 0x00, 0x00, 0x88});
      return true;
    default:
      return false;
  }
}

CatCommand CommandFromSetupText(std::string_view text) {
  // The setup file may hold NUL bytes; a text command ends at the first.
  text = text.substr(0, std::min(text.find('\0'), text.size()));
  CatCommand command;
  const bool hex = text.find_first_of("0123456789ABCDEF") != std::string_view::npos;
  if (!hex) {
    // At most 79 characters are kept, which leaves room for the terminator.
    WriteText(command, text.substr(0, kCatCommandBytes - 1));
    return command;
  }
  command.form = CatCommand::Form::kBinary;
  // Pairs are cut by position, and an odd last character makes a byte of its own: "ABC" gives 0xAB
  // and 0x0C.
  for (std::size_t i = 0; i < text.size() && i / 2 < kCatCommandBytes; i += 2) {
    command.bytes[i / 2] = HexPair(text.substr(i, 2));
  }
  return command;
}

}  // namespace dalmire
