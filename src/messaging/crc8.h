// CRC-8 over call signs and frame fields: polynomial 0x07, MSB first, initial value 0,
// no reflection, no final XOR. On the air it travels as two lowercase hex digits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dalmire {

const std::array<std::uint8_t, 256>& Crc8Table();

std::uint8_t Crc8(std::string_view bytes);

// "%02x" of the checksum.
std::string Crc8Hex(std::string_view bytes);

}  // namespace dalmire
