// The two keying commands a radio is sent over CAT: built from the rig list or from the
// texts the operator put into the setup file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace dalmire {

inline constexpr std::size_t kCatCommandBytes = 80;

struct CatCommand {
  enum class Form : std::uint8_t { kText, kBinary };

  // Zero and text at start, so a command never set sends nothing.
  std::array<std::uint8_t, kCatCommandBytes> bytes{};
  Form form = Form::kText;

  // What goes to the port: a binary command as the whole buffer (the radio ignores the
  // zero bytes after its command), a text command up to its terminator.
  std::span<const std::uint8_t> Wire() const;
};

// Each entry's first two characters are a hexadecimal number: above 80 the radio's CI-V
// address, otherwise the command family.
inline constexpr const char* kRigList[] = {
    "66,ICOM 746PRO",
    "56,ICOM 746",
    "5C,ICOM 756PRO",
    "64,ICOM 756PRO II",
    "6E,ICOM 756PRO III",
    "88,ICOM 7100",
    "76,ICOM 7200",
    "6A,ICOM 7800",
    "70,ICOM 7000",
    "7A,ICOM 7600",
    "74,ICOM 770",
    "80,ICOM 7410",
    "00,Kenwood (older models)",
    "01,Kenwood (newer models)",
    "02,Yaesu (FTDX3000 etc)",
    "03,Yaesu (FT1000 etc)",
    "04,Yaesu (FT847 etc)",
};
inline constexpr int kRigCount = static_cast<int>(std::size(kRigList));

// Writes the key-on and key-off commands of rig entry `rigIndex`. A preset writes only its
// own bytes (a text one with its terminator); the rest of each buffer keeps what it held.
// False, with nothing changed, for an index outside the list.
bool ApplyRigPreset(int rigIndex, CatCommand& keyOn, CatCommand& keyOff);

// A command typed into the setup file: plain text unless it holds a digit or one of the
// capitals A to F, in which case it is read as hexadecimal byte pairs into a cleared buffer.
CatCommand CommandFromSetupText(std::string_view text);

}  // namespace dalmire
