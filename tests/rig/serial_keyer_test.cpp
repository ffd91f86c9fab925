/*
 * Keys and unkeys the radio through a port that only records, then compares the recorded events in
 * order. With catOn unset the keyer switches the DTR and RTS lines; with it set, it writes command
 * bytes instead. Each log is declared before its keyer because the recording line keeps a
 * reference to it.
 */
#include "rig/serial_keyer.h"

#include <gtest/gtest.h>

#include "rig_test_util.h"
#include "recording_line.h"

namespace dalmire {
namespace {

using Events = std::vector<std::string>;

TEST(SerialKeyerTest, PttRaisesDtrThenRtsAndHoldsThemUntilKeyOff) {
  LineLog log;
  SerialKeyer keyer;
  keyer.SetPort(std::make_unique<RecordingLine>(log));
  keyer.KeyRadio();
  EXPECT_EQ(log.events, (Events{"DTR on", "RTS on"}));
  keyer.UnkeyRadio();
  // The log accumulates, so the whole list also shows that nothing happened between key-on and
  // key-off.
  EXPECT_EQ(log.events, (Events{"DTR on", "RTS on", "DTR off", "RTS off"}));
}

TEST(SerialKeyerTest, CatWritesEachCommandInItsOwnForm) {
  LineLog log;
  SerialKeyer keyer;
  keyer.SetPort(std::make_unique<RecordingLine>(log));
  keyer.catOn = true;
  keyer.keyOn = CommandFromSetupText("RX;");
  // Sixteen hexadecimal digits become 8 bytes, zero-filled to 80, while "RX;" goes out as its 3
  // characters.
  keyer.keyOff = CommandFromSetupText("FEFE76E01C0000FD");
  keyer.KeyRadio();
  keyer.UnkeyRadio();
  EXPECT_EQ(log.events, (Events{"write 3", "write 80"}));
  EXPECT_EQ(log.writes[0], Text("RX;"));
  EXPECT_EQ(log.writes[1], Hex("FE FE 76 E0 1C 00 00 FD", 80));
}

TEST(SerialKeyerTest, CatWithCommandsNeverSetSendsNothing) {
  LineLog log;
  SerialKeyer keyer;
  keyer.SetPort(std::make_unique<RecordingLine>(log));
  keyer.catOn = true;
  keyer.KeyRadio();
  keyer.UnkeyRadio();
  // Empty events also rule out a fallback to DTR and RTS.
  EXPECT_TRUE(log.events.empty());
}

TEST(SerialKeyerTest, WithoutAPortKeyingDoesNothing) {
  LineLog log;
  SerialKeyer keyer;
  keyer.SetPort(std::make_unique<RecordingLine>(log));
  // Closing a port that was set shows that neither the close nor later keying reaches the old
  // line.
  keyer.Close();
  keyer.KeyRadio();
  keyer.UnkeyRadio();
  EXPECT_FALSE(keyer.PortOpen());
  EXPECT_TRUE(log.events.empty());
}

}  // namespace
}  // namespace dalmire
