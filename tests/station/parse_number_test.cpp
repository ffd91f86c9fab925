// Whole numbers by one rule: the whole text, a sign only where T has one, within a range.
#include "base/parse_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace dalmire {
namespace {

// An empty expected value means the text must be refused, which keeps a refusal distinct from a
// parsed 0.
struct IntCase {
  std::string_view text;
  std::optional<int> expected;
};

TEST(ParseWhole, ReadsTheWholeTextAsAnInt) {
  const IntCase cases[] = {
      {"0", 0},
      {"42", 42},
      {"-17", -17},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int>::min()},
      {"2147483648", std::nullopt},  // one past int
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"12a", std::nullopt},
      {"1.5", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseWhole<int>(c.text), c.expected) << '"' << c.text << '"';
  }
}

// The bounds 1 and 1440 are ints, so T is deduced as int. 99999999999 does not fit that type at
// all and must be refused, not cut down to some value that might land inside the range.
TEST(ParseWhole, KeepsToTheRangeWithItsEndsIncluded) {
  const IntCase cases[] = {
      {"1", 1},
      {"1440", 1440},
      {"0", std::nullopt},
      {"1441", std::nullopt},
      {"-1", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseWhole(c.text, 1, 1440), c.expected) << '"' << c.text << '"';
  }
}

TEST(ParseWhole, UnsignedTakesNoMinusAndReachesItsTop) {
  EXPECT_EQ(ParseWhole<std::uint64_t>("18446744073709551615"),
            std::numeric_limits<std::uint64_t>::max());
  // One more than the largest 64-bit value must be refused; wrapping round would give 0.
  EXPECT_EQ(ParseWhole<std::uint64_t>("18446744073709551616"), std::nullopt);
  EXPECT_EQ(ParseWhole<std::uint64_t>("-1"), std::nullopt);
  // Minus zero would fit an unsigned type by value, so this shows that the sign itself is refused.
  EXPECT_EQ(ParseWhole<std::uint64_t>("-0"), std::nullopt);
  EXPECT_EQ(ParseWhole<std::uint64_t>("0"), std::uint64_t{0});
}

TEST(ParseWhole, ReadsOnlyTheViewNotWhatFollowsIt) {
  // The characters go on after each view ends: substr(0, 3) is followed directly by '4', so
  // reading up to a terminator would give 123456 instead of 123.
  const std::string_view text = "123456";
  EXPECT_EQ(ParseWhole<int>(text.substr(0, 3)), 123);
  EXPECT_EQ(ParseWhole<int>(text.substr(2, 2)), 34);
}

}  // namespace
}  // namespace dalmire
