#include "modem/varicode.h"

#include <gtest/gtest.h>

#include <set>

namespace dalmire {
namespace {

struct Code {
  int byte, lead, tail;  // tail 0: single symbol
};

// The whole alphabet as operators' stations send it.
const Code kAlphabet[] = {
    {' ', 0, 0},   {'.', 27, 0},  {'\n', 28, 0}, {'@', 0, 29},  {'~', 0, 30},  {'=', 0, 31},
    {'A', 1, 29},  {'1', 1, 30},  {'[', 1, 31},  {'B', 2, 29},  {'2', 2, 30},  {'\\', 2, 31},
    {'C', 3, 29},  {'3', 3, 30},  {']', 3, 31},  {'D', 4, 29},  {'4', 4, 30},  {'^', 4, 31},
    {'E', 5, 29},  {'5', 5, 30},  {'_', 5, 31},  {'F', 6, 29},  {'6', 6, 30},  {'{', 6, 31},
    {'G', 7, 29},  {'7', 7, 30},  {'|', 7, 31},  {'H', 8, 29},  {'8', 8, 30},  {'}', 8, 31},
    {'I', 9, 29},  {'9', 9, 30},  {'`', 9, 31},  {'J', 10, 29}, {'0', 10, 30}, {177, 10, 31},
    {'K', 11, 29}, {'!', 11, 30}, {247, 11, 31}, {'L', 12, 29}, {'"', 12, 30}, {176, 12, 31},
    {'M', 13, 29}, {'#', 13, 30}, {215, 13, 31}, {'N', 14, 29}, {'$', 14, 30}, {163, 14, 31},
    {'O', 15, 29}, {'%', 15, 30}, {'P', 16, 29}, {'&', 16, 30}, {'Q', 17, 29}, {'\'', 17, 30},
    {'R', 18, 29}, {'(', 18, 30}, {'S', 19, 29}, {')', 19, 30}, {'T', 20, 29}, {'*', 20, 30},
    {'U', 21, 29}, {'+', 21, 30}, {'V', 22, 29}, {'-', 22, 30}, {'W', 23, 29}, {'/', 23, 30},
    {'X', 24, 29}, {':', 24, 30}, {'Y', 25, 29}, {';', 25, 30}, {'Z', 26, 29}, {'<', 26, 30},
    {',', 27, 29}, {'>', 27, 30}, {8, 27, 31},   {'?', 28, 29}, {127, 28, 31},
};

TEST(Varicode, EveryListedCharacterEncodesAndDecodes) {
  std::set<int> listed;
  for (const auto& c : kAlphabet) {
    listed.insert(c.byte);
    const auto e = VaricodeEncode(static_cast<std::uint8_t>(c.byte));
    EXPECT_EQ(e.lead, c.lead) << "byte " << c.byte;
    EXPECT_EQ(e.tail, c.tail) << "byte " << c.byte;
    // A single-symbol character is known when the next character's lead arrives.
    const auto decoded = c.tail == 0 ? VaricodeDecode(c.lead, 5) : VaricodeDecode(c.lead, c.tail);
    ASSERT_TRUE(decoded.has_value()) << "byte " << c.byte;
    EXPECT_EQ(*decoded, c.byte);
  }
  for (int b = 'a'; b <= 'z'; ++b) {
    listed.insert(b);
    EXPECT_EQ(VaricodeEncode(static_cast<std::uint8_t>(b)).lead, b - 'a' + 1);
    EXPECT_EQ(VaricodeEncode(static_cast<std::uint8_t>(b)).tail, 0);
    EXPECT_EQ(VaricodeDecode(b - 'a' + 1, 0), b);
  }
  // Everything else is sent as a lone space symbol, except the o with stroke.
  for (int b = 0; b < 256; ++b) {
    if (listed.count(b) || b == 248) continue;
    const auto e = VaricodeEncode(static_cast<std::uint8_t>(b));
    EXPECT_EQ(e.lead, 0) << "byte " << b;
    EXPECT_EQ(e.tail, 0) << "byte " << b;
  }
}

TEST(Varicode, EncodeOnlyByteArrivesAsDegreeSign) {
  const auto e = VaricodeEncode(248);
  EXPECT_EQ(e.lead, 12);
  EXPECT_EQ(e.tail, 31);
  EXPECT_EQ(VaricodeDecode(e.lead, e.tail), 176);
}

TEST(Varicode, DecodeRules) {
  struct Case {
    int previous, next, value;  // value -1: no character
  };
  const Case cases[] = {
      {0, 0, ' '},   // lead 0 then lead 0: space
      {0, 31, '='},  // lead 0 then tail 31
      {1, 29, 'A'},  // two-symbol character completes at its tail
      {29, 2, -1},   // after a tail nothing is completed
      {31, 30, -1},  // tail after tail
      {28, 30, 0},   // the empty cell: a zero the decoder drops
      {15, 31, -1},  // no character there
      {3, 32, -1},   // beyond any tail
      {3, 166, -1},  // the first step after start-up
      {166, 0, -1},  // ... and the symbol after it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VaricodeDecodeValue(c.previous, c.next), c.value) << c.previous << " -> " << c.next;
  }
}

TEST(Varicode, CapitalAThenSmallB) {
  const auto a = VaricodeEncode('A');
  const auto b = VaricodeEncode('b');
  EXPECT_EQ(a.lead, 1);
  EXPECT_EQ(a.tail, 29);
  EXPECT_EQ(b.lead, 2);
  EXPECT_EQ(b.tail, 0);
  // 1, 29, 2, then any lead: A when the 29 arrives, b with the following lead.
  EXPECT_EQ(VaricodeDecode(1, 29), 'A');
  EXPECT_FALSE(VaricodeDecode(29, 2).has_value());
  EXPECT_EQ(VaricodeDecode(2, 7), 'b');
}

TEST(Varicode, NextTone) {
  struct Case {
    int previous, symbol, next;
  };
  const Case cases[] = {{0, 0, 1}, {0, 31, 32}, {30, 4, 2}, {32, 0, 0}, {2, 29, 32}, {32, 2, 2}};
  for (const auto& c : cases) EXPECT_EQ(NextTone(c.previous, c.symbol), c.next);
}

TEST(Varicode, StepToSymbol) {
  struct Case {
    int step;
    int symbol;  // -1: none
  };
  const Case cases[] = {
      {0, -1},  {1, -1},    {-1, -1},  // less than half a position
      {2, 0},   {3, 0},     {4, 0},    {5, 1},
      {6, 1},   {96, 31},   {-84, 4},              // -28 positions, plus 33
      {-3, 31}, {-96, 0},   {-98, -1}, {-99, -1},  // still zero or negative after the wrap
      {99, 32}, {500, 166},                        // steps no symbol makes
  };
  for (const auto& c : cases) {
    const auto s = StepToSymbol(c.step, 3);
    EXPECT_EQ(s.value_or(-1), c.symbol) << "step " << c.step;
  }
}

}  // namespace
}  // namespace dalmire
