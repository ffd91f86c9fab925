/*
 * Checks the two ways a key-on or key-off command comes about: from a numbered rig preset, and
 * from text in the setup. Both fill a CatCommand, and the tests compare what its Wire() hands out.
 * A binary command goes out as the whole 80-byte buffer, a text command only up to its terminator.
 */
#include "rig/cat_commands.h"

#include <gtest/gtest.h>

#include "rig_test_util.h"

namespace dalmire {
namespace {

TEST(RigPresetTest, EachFamilyWritesItsCommandsInItsForm) {
  struct Case {
    int rig;
    std::vector<std::uint8_t> keyOn;
    std::vector<std::uint8_t> keyOff;
  };
  const Case cases[] = {
      {0, Hex("FE FE 66 E0 1C 00 01 FD", 80), Hex("FE FE 66 E0 1C 00 00 FD", 80)},
      {6, Hex("FE FE 76 E0 1C 00 01 FD", 80), Hex("FE FE 76 E0 1C 00 00 FD", 80)},
      {11, Hex("FE FE 80 E0 1C 00 01 FD", 80), Hex("FE FE 80 E0 1C 00 00 FD", 80)},
      {12, Text("TX;"), Text("RX;")},
      {13, Text("TX1;"), Text("RX;")},
      {14, Text("TX1;"), Text("TX0;")},
      {15, Hex("00 00 00 01 0F", 80), Hex("00 00 00 00 0F", 80)},
      {16, Hex("00 00 00 00 08", 80), Hex("00 00 00 00 88", 80)},
  };
  for (const auto& c : cases) {
    CatCommand on, off;
    ASSERT_TRUE(ApplyRigPreset(c.rig, on, off)) << c.rig;
    EXPECT_EQ(Bytes(on.Wire()), c.keyOn) << kRigList[c.rig];
    EXPECT_EQ(Bytes(off.Wire()), c.keyOff) << kRigList[c.rig];
  }
}

TEST(RigPresetTest, APresetLeavesTheRestOfTheBufferAsItWas) {
  CatCommand on, off;
  ASSERT_TRUE(ApplyRigPreset(6, on, off));
  ASSERT_TRUE(ApplyRigPreset(15, on, off));
  // The first five bytes are preset 15's; 00 01 FD at positions 5 to 7 are left from preset 6,
  // since a preset writes only its own length.
  EXPECT_EQ(Bytes(on.Wire()), Hex("00 00 00 01 0F 00 01 FD", 80));
  // A text preset ends at its own terminator, whatever follows it.
  ASSERT_TRUE(ApplyRigPreset(13, on, off));
  // TX; is shorter than the TX1; before it, so its terminator has to be written too, or the old
  // semicolon would make it TX;;.
  ASSERT_TRUE(ApplyRigPreset(12, on, off));
  EXPECT_EQ(Bytes(on.Wire()), Text("TX;"));
  EXPECT_EQ(on.bytes[7], 0xFD);
}

TEST(RigPresetTest, IndexOutsideTheListChangesNothing) {
  CatCommand on, off;
  ASSERT_TRUE(ApplyRigPreset(12, on, off));
  // The last valid index is 16.
  EXPECT_FALSE(ApplyRigPreset(17, on, off));
  EXPECT_FALSE(ApplyRigPreset(-1, on, off));
  EXPECT_EQ(Bytes(on.Wire()), Text("TX;"));
}

TEST(CommandFromSetupTextTest, TextOrHexadecimalByWhatTheTextHolds) {
  struct Case {
    std::string text;
    CatCommand::Form form;
    std::vector<std::uint8_t> wire;
  };
  // Binary text is read two digits to a byte, and a pair ends at its first character that is no
  // digit: x1 gives 00. A last digit on its own is a whole byte, so ABC gives AB 0C.
  const Case cases[] = {
      {"TX;", CatCommand::Form::kText, Text("TX;")},
      {"FEFE76E01C0001FD", CatCommand::Form::kBinary, Hex("FE FE 76 E0 1C 00 01 FD", 80)},
      // The digit makes it hexadecimal: "TX" reads as no digits, "1;" as 1.
      {"TX1;", CatCommand::Form::kBinary, Hex("00 01", 80)},
      // Only capitals count as hexadecimal letters.
      {"fe;", CatCommand::Form::kText, Text("fe;")},
      {"fefe76", CatCommand::Form::kBinary, Hex("FE FE 76", 80)},
      {"ABC", CatCommand::Form::kBinary, Hex("AB 0C", 80)},
      {"FEx1", CatCommand::Form::kBinary, Hex("FE 00", 80)},
      {"", CatCommand::Form::kText, {}},
      {std::string("rx\0;", 4), CatCommand::Form::kText, Text("rx")},
  };
  for (const auto& c : cases) {
    const CatCommand command = CommandFromSetupText(c.text);
    EXPECT_EQ(command.form, c.form) << c.text;
    EXPECT_EQ(Bytes(command.Wire()), c.wire) << c.text;
  }
}

TEST(CommandFromSetupTextTest, LongTextsStayInsideTheBuffer) {
  const CatCommand text = CommandFromSetupText(std::string(200, 'z'));
  // Text stops at 79 characters because the 80th byte holds the terminator; binary needs none and
  // fills all 80, here from the first 160 digits.
  EXPECT_EQ(Bytes(text.Wire()), Text(std::string(79, 'z')));
  const CatCommand hex = CommandFromSetupText(std::string(200, 'E'));
  EXPECT_EQ(Bytes(hex.Wire()), std::vector<std::uint8_t>(80, 0xEE));
}

}  // namespace
}  // namespace dalmire
