/*
 * Maps bytes to one or two symbols and back, using a table built once and shared by both
 * directions. Symbols 0 to 28 lead a character and 29 to 31 can only end one, so a lead is known
 * to stand alone once another lead follows. StepToSymbol supplies the receiving side with symbols
 * from tone steps.
 */
#include "modem/varicode.h"

#include <cmath>

namespace dalmire {
namespace {

struct TwoSymbolRow {
  int tail29, tail30, tail31;  // byte values; -1 none, 0 the empty cell
};

// Leads 0..28 with their three tails.
constexpr TwoSymbolRow kTwoSymbol[29] = {
    {'@', '~', '='}, {'A', '1', '['}, {'B', '2', '\\'}, {'C', '3', ']'}, {'D', '4', '^'},
    {'E', '5', '_'}, {'F', '6', '{'}, {'G', '7', '|'},  {'H', '8', '}'}, {'I', '9', '`'},
    {'J', '0', 177}, {'K', '!', 247}, {'L', '"', 176},  {'M', '#', 215}, {'N', '$', 163},
    {'O', '%', -1},  {'P', '&', -1},  {'Q', '\'', -1},  {'R', '(', -1},  {'S', ')', -1},
    {'T', '*', -1},  {'U', '+', -1},  {'V', '-', -1},   {'W', '/', -1},  {'X', ':', -1},
    {'Y', ';', -1},  {'Z', '<', -1},  {',', '>', 8},    {'?', 0, 127},
};

VaricodeTable BuildTable() {
  VaricodeTable t{};
  // Bytes without a code keep this entry, which is also the space's, so they are sent as a space.
  for (auto& e : t.encode) e = {0, 0};
  for (auto& row : t.decode) row.fill(-1);

  auto single = [&](int lead, int ch) {
    // Row 0 serves twice: columns 0 to 28 hold the one-symbol characters, columns 29 to 31 the
    // tails of lead 0.
    t.decode[0][lead] = ch;
    t.encode[ch] = {static_cast<std::uint8_t>(lead), 0};
  };
  single(0, ' ');
  for (int i = 0; i < 26; ++i) single(1 + i, 'a' + i);
  single(27, '.');
  single(28, '\n');

  for (int lead = 0; lead <= kLastLeadSymbol; ++lead) {
    const int tails[3] = {kTwoSymbol[lead].tail29, kTwoSymbol[lead].tail30,
                          kTwoSymbol[lead].tail31};
    for (int i = 0; i < 3; ++i) {
      const int ch = tails[i];
      if (ch < 0) continue;
      t.decode[lead][29 + i] = ch;
      // The empty cell decodes to 0 but gets no encoding.
      if (ch > 0) {
        t.encode[ch] = {static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(29 + i)};
      }
    }
  }
  // The small o with stroke shares the degree sign's code.
  t.encode[248] = {12, 31};
  return t;
}

}  // namespace

const VaricodeTable& Varicode() {
  // Built on the first call; initialisation of a function-local static is thread-safe.
  static const VaricodeTable table = BuildTable();
  return table;
}

VaricodeEntry VaricodeEncode(std::uint8_t byte) { return Varicode().encode[byte]; }

std::int32_t VaricodeDecodeValue(int previous, int next) {
  if (previous < 0 || previous > kLastLeadSymbol || next < 0) return -1;
  const auto& d = Varicode().decode;
  // Symbols 1 then 5 give 'a', complete by itself; 1 then 30 give '1' from row 1.
  if (next <= kLastLeadSymbol) return d[0][previous];
  if (next <= 31) return d[previous][next];
  return -1;
}

std::optional<std::uint8_t> VaricodeDecode(int previous, int next) {
  const std::int32_t v = VaricodeDecodeValue(previous, next);
  if (v < 0) return std::nullopt;
  return static_cast<std::uint8_t>(v);
}

std::optional<int> StepToSymbol(int binStep, int toneSpacing) {
  if (toneSpacing <= 0) return std::nullopt;
  // Rounds to the nearest position, absorbing small bin errors: at spacing 3, a step of 16 bins is
  // 5.33 positions, so d is 5 and the symbol 4.
  int d = static_cast<int>(std::floor(static_cast<double>(binStep) / toneSpacing + 0.5));
  // A downward step means the tone wrapped round. Zero means it did not move, which carries no
  // symbol, as even symbol 0 takes one step.
  if (d < 0) d += kTonePositions;
  if (d <= 0) return std::nullopt;
  return d - 1;
}

}  // namespace dalmire
