// Whole numbers read from setup files, scenario files and command lines, all by one rule.
#pragma once

#include <charconv>
#include <concepts>
#include <limits>
#include <optional>
#include <string_view>

namespace dalmire {

// The whole text as a number from `min` to `max`: decimal digits, led by '-' only when T is
// signed; no blanks, no '+', nothing after. Empty text, text too long for T and a number
// outside the range give nothing.
template <std::integral T>
std::optional<T> ParseWhole(std::string_view text, T min = std::numeric_limits<T>::min(),
                            T max = std::numeric_limits<T>::max()) {
  if (text.empty()) return std::nullopt;
  T value{};
  const char* end = text.data() + text.size();
  const auto [last, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || last != end || value < min || value > max) return std::nullopt;
  return value;
}

}  // namespace dalmire
