/*
 * Holds colours as 8-bit red, green and blue, equal when all three match, with three constants.
 */
#pragma once

#include <cstdint>

namespace dalmire {

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(Colour, Colour) = default;
};

inline constexpr Colour kBlack{0, 0, 0};
inline constexpr Colour kSentRed{220, 0, 0};
inline constexpr Colour kReceivedGreen{0, 120, 0};

}  // namespace dalmire
