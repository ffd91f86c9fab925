// VORQ varicode and the incremental-frequency-keying arithmetic.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace dalmire {

inline constexpr int kLastLeadSymbol = 28;   // 0..28 begin a character
inline constexpr int kFirstTailSymbol = 29;  // 29..31 complete one
inline constexpr int kTonePositions = 33;

struct VaricodeEntry {
  std::uint8_t lead;
  std::uint8_t tail;  // 0: no tail symbol
};

struct VaricodeTable {
  std::array<VaricodeEntry, 256> encode;
  // Row 0 holds the single-symbol characters by lead symbol; row L, columns 29..31 the
  // two-symbol characters of lead L. -1 is "no character".
  std::array<std::array<std::int32_t, 32>, 29> decode;
};

const VaricodeTable& Varicode();

VaricodeEntry VaricodeEncode(std::uint8_t byte);

// The character completed when symbol `next` follows symbol `previous`; values above 31
// are accepted and give no character. The result may be 0 (the empty cell of lead 28),
// which callers drop.
std::optional<std::uint8_t> VaricodeDecode(int previous, int next);

// Raw table value for the decoder's filter: -1 where there is no character.
std::int32_t VaricodeDecodeValue(int previous, int next);

inline constexpr int NextTone(int previousPosition, int symbol) {
  return (previousPosition + symbol + 1) % kTonePositions;
}

// Symbol for a measured step between two tone bins; none when the tone did not move by
// a whole position. May return 32 or more for steps no symbol makes.
std::optional<int> StepToSymbol(int binStep, int toneSpacing);

}  // namespace dalmire
