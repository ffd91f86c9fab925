#include "messaging/crc8.h"

#include <gtest/gtest.h>

namespace dalmire {
namespace {

TEST(Crc8, KnownCheckValues) {
  struct Case {
    const char* input;
    int crc;
    const char* hex;
  };
  const Case cases[] = {
      {"123456789", 0xF4, "f4"},
      {"abc", 0x5f, "5f"},
      {"", 0x00, "00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Crc8(c.input), c.crc) << c.input;
    EXPECT_EQ(Crc8Hex(c.input), c.hex) << c.input;
  }
}

TEST(Crc8, TableEntriesAreShiftedPolynomial) {
  const auto& t = Crc8Table();
  EXPECT_EQ(t[0], 0x00);
  EXPECT_EQ(t[1], 0x07);
  EXPECT_EQ(t[0x80], 0x89);  // top bit out once, then 0x07 shifted 7 times with feedback
  EXPECT_EQ(t[0xFF], 0xF3);
}

}  // namespace
}  // namespace dalmire
