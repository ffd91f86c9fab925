/*
 * Computes a one-byte checksum through a table built on first use, and spells it in hex, high
 * digit first.
 */
#include "messaging/crc8.h"

namespace dalmire {

const std::array<std::uint8_t, 256>& Crc8Table() {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
      unsigned c = static_cast<unsigned>(i);
      // Bits above the eighth stay in c until the cast below drops them: entry 1 ends as 0x107 and
      // is stored as 0x07.
      for (int bit = 0; bit < 8; ++bit) c = (c & 0x80) ? ((c << 1) ^ 0x07) : (c << 1);
      t[i] = static_cast<std::uint8_t>(c);
    }
    return t;
  }();
  return table;
}

std::uint8_t Crc8(std::string_view bytes) {
  const auto& table = Crc8Table();
  std::uint8_t c = 0;
  // The cast keeps the index within 0 to 255 where char is signed.
  for (const char b : bytes) c = table[c ^ static_cast<std::uint8_t>(b)];
  return c;
}

std::string Crc8Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const std::uint8_t c = Crc8(bytes);
  return {kDigits[c >> 4], kDigits[c & 15]};
}

}  // namespace dalmire
