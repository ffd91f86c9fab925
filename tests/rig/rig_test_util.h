// Byte strings for the radio tests, written as the hexadecimal a radio's manual uses.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dalmire {

inline std::vector<std::uint8_t> Hex(const std::string& text, std::size_t size = 0) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 3) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  if (bytes.size() < size) bytes.resize(size, 0);
  return bytes;
}

inline std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> s) {
  return {s.begin(), s.end()};
}

inline std::vector<std::uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace dalmire
