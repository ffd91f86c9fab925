/*
 * Drives the keying setup dialog without a screen or a real serial port, and checks what the
 * station then keys with. The dialog gets a function that opens ports; the tests pass one that
 * hands out RecordingLine objects, so each change of DTR or RTS and each write ends up in a log. A
 * test makes its choice, calls Apply to open the port and take the rig's commands, calls Closed
 * where the end of the dialog matters, then keys the radio and reads the log. The first fixture
 * has a bare SerialKeyer; the second has RadioKeying, which can also key through Hamlib or not at
 * all.
 */
#include "rig/keying_setup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "rig_test_util.h"
#include "recording_line.h"
#include "station/virtual_env.h"

namespace dalmire {
namespace {

using Events = std::vector<std::string>;

// The dialog works on the fixture's own settings and keyer, so tests read the outcome there after
// Apply or Closed. ui_ is built from uiLog_, which therefore has to be declared before it.
class KeyingSetupTest : public ::testing::Test {
 protected:
  KeyingSetup Dialog(std::vector<std::string> ports = {"/dev/ttyS0", "/dev/ttyUSB0",
                                                        "/dev/ttyUSB1"}) {
    return KeyingSetup(settings_, keyer_, ui_, std::move(ports),
                        [this](const ComPortSettings& s) -> std::unique_ptr<SerialLine> {
                          // Noted before the port can fail, so opened_ counts attempts, not open
                          // ports.
                          opened_.push_back(s);
                          if (!portOpens_) return nullptr;
                          // All lines write to the one line_ log. Both flags are read at each
                          // opening, so a test can change them between two calls of Apply on the
                          // same dialog.
                          return std::make_unique<RecordingLine>(line_, linesWork_);
                        });
  }

  StationSettings settings_;
  SerialKeyer keyer_;
  EventLog uiLog_;
  RecordingUi ui_{uiLog_};
  LineLog line_;
  std::vector<ComPortSettings> opened_;
  bool portOpens_ = true;
  bool linesWork_ = true;
};

TEST_F(KeyingSetupTest, StoredPortIsTheFirstEntryItBegins) {
  struct Case {
    std::string comPort;
    int selected;
  };
  // The stored text may be the start of an entry, in either case and with or without /dev/.
  // /dev/ttyUSB begins entries 1 and 2, and the first one wins; -1 means that no entry matches.
  const Case cases[] = {
      {"/dev/ttyUSB", 1}, {"/DEV/TTYusb1", 2}, {"ttyUSB1", 2},
      {"ttyS", 0},        {"COM3", -1},        {"/dev/ttyACM0", -1},
  };
  for (const auto& c : cases) {
    settings_.comPort = c.comPort;
    EXPECT_EQ(Dialog().InitialPort(), c.selected) << c.comPort;
  }
}

TEST_F(KeyingSetupTest, ApplyOpensThePortWithTheSetupLineSettingsAndClearsTheLines) {
  settings_.baudRate = 4800;
  settings_.parity = "even";
  settings_.dataBits = 7;
  settings_.stopBits = 2;
  KeyingSetup dialog = Dialog();
  // The short name is opened as /dev/ttyUSB0, but the settings keep it as it was given.
  ASSERT_TRUE(dialog.Apply("ttyUSB0", 6));
  ASSERT_EQ(opened_.size(), 1u);
  const ComPortSettings& s = opened_[0];
  EXPECT_EQ(s.path, "/dev/ttyUSB0");
  EXPECT_EQ(s.baudRate, 4800);
  EXPECT_EQ(s.parity, 'e');
  EXPECT_EQ(s.dataBits, 7);
  EXPECT_EQ(s.stopBits, 2);
  EXPECT_EQ(s.handshake, 'N');
  EXPECT_EQ(s.readTimeoutMs, 50);
  EXPECT_EQ(s.writeTimeoutMs, 50);
  EXPECT_EQ(s.inputQueue, 512);
  EXPECT_EQ(s.outputQueue, 512);
  EXPECT_EQ(settings_.comPort, "ttyUSB0");
  EXPECT_EQ(settings_.rigIndex, 6);
  // Raised lines key the radio, so both are dropped as soon as the port is open.
  EXPECT_EQ(line_.events, (Events{"DTR off", "RTS off"}));
  EXPECT_TRUE(uiLog_.Events().empty());
}

TEST_F(KeyingSetupTest, UseCatWithIcom7200KeysWithItsCommandPaddedTo80Bytes) {
  KeyingSetup dialog = Dialog();
  dialog.Choose(KeyingChoice::kCat);
  ASSERT_TRUE(dialog.Apply("/dev/ttyUSB0", 6));
  dialog.Closed();
  keyer_.KeyRadio();
  keyer_.UnkeyRadio();
  ASSERT_EQ(line_.writes.size(), 2u);
  EXPECT_EQ(line_.writes[0], Hex("FE FE 76 E0 1C 00 01 FD", 80));
  EXPECT_EQ(line_.writes[1], Hex("FE FE 76 E0 1C 00 00 FD", 80));
}

TEST_F(KeyingSetupTest, CommandsFromTheFileReplaceThePresetWhenTheDialogCloses) {
  settings_.catTxText = "TX;";
  settings_.catRxText = "FEFE76E01C0000FD";
  KeyingSetup dialog = Dialog();
  dialog.Choose(KeyingChoice::kCatFromFile);
  EXPECT_EQ(dialog.Choice(), KeyingChoice::kCatFromFile);
  // Rig 13's own commands are TX1; and RX;, so the writes below show that the setup texts took
  // their place. Each text is judged separately: here key-on goes out as text and key-off as 80
  // binary bytes.
  ASSERT_TRUE(dialog.Apply("/dev/ttyUSB0", 13));
  dialog.Closed();
  keyer_.KeyRadio();
  keyer_.UnkeyRadio();
  ASSERT_EQ(line_.writes.size(), 2u);
  EXPECT_EQ(line_.writes[0], Text("TX;"));
  EXPECT_EQ(line_.writes[1], Hex("FE FE 76 E0 1C 00 00 FD", 80));
}

TEST_F(KeyingSetupTest, ARadioChoiceHoldsWithoutApply) {
  KeyingSetup dialog = Dialog();
  // Apply is needed once, for the open port and rig 12's commands; after that Choose alone
  // switches the way of keying.
  ASSERT_TRUE(dialog.Apply("/dev/ttyUSB0", 12));
  EXPECT_EQ(dialog.Choice(), KeyingChoice::kPtt);
  dialog.Choose(KeyingChoice::kCat);  // then Cancel
  dialog.Closed();
  keyer_.KeyRadio();
  EXPECT_EQ(line_.writes.back(), Text("TX;"));
  dialog.Choose(KeyingChoice::kPtt);
  EXPECT_FALSE(keyer_.catOn);
  EXPECT_FALSE(keyer_.catFromFile);
}

TEST_F(KeyingSetupTest, PortThatWillNotOpenLeavesTheDialogOpenWithNoPort) {
  KeyingSetup dialog = Dialog();
  ASSERT_TRUE(dialog.Apply("/dev/ttyUSB0", 6));
  portOpens_ = false;
  // The port that was open before is given up and not opened again, while the rig index stays at 6
  // because the failed call does not store its 0.
  EXPECT_FALSE(dialog.Apply("/dev/ttyUSB1", 0));
  EXPECT_EQ(uiLog_.Events(),
            (Events{"message Comport Error: Comport already open or no comport available"}));
  EXPECT_FALSE(keyer_.PortOpen());
  EXPECT_EQ(settings_.rigIndex, 6);
}

TEST_F(KeyingSetupTest, LinesThatCannotBeClearedAreReportedButThePortStaysOpen) {
  linesWork_ = false;
  KeyingSetup dialog = Dialog();
  // The path need not be one of the listed ports. A failure on the first line does not keep the
  // second from being tried, hence two messages.
  EXPECT_TRUE(dialog.Apply("/dev/pts/3", 6));
  EXPECT_EQ(uiLog_.Events(), (Events{"message Comport Error: Error Clearing DTR",
                                     "message Comport Error: Error Clearing CTS"}));
  EXPECT_TRUE(keyer_.PortOpen());
}

}  // namespace
}  // namespace dalmire

namespace dalmire {
namespace {

// Here the choice of way is kept in rig_, apart from the station settings, and keying_ holds both
// the serial keyer and the Hamlib rig. Ports always open and their lines always work.
class KeyingWayTest : public ::testing::Test {
 protected:
  KeyingSetup Dialog() {
    return KeyingSetup(settings_, keying_, rig_, ui_, {"/dev/ttyUSB0"},
                        [this](const ComPortSettings&) -> std::unique_ptr<SerialLine> {
                          return std::make_unique<RecordingLine>(line_, true);
                        });
  }

  StationSettings settings_;
  RadioKeying keying_;
  RigSettings rig_;
  EventLog uiLog_;
  RecordingUi ui_{uiLog_};
  LineLog line_;
};

TEST_F(KeyingWayTest, VoxKeysNothingAndLetsGoOfTheSerialPort) {
  KeyingSetup dialog = Dialog();
  ASSERT_TRUE(dialog.Apply("/dev/ttyUSB0", 0));  // PTT on the port first
  dialog.Choose(KeyingChoice::kVox);
  EXPECT_EQ(dialog.Choice(), KeyingChoice::kVox);
  EXPECT_EQ(rig_.way, KeyingWay::kSerial);  // taken with Apply
  ASSERT_TRUE(dialog.Apply("/dev/ttyUSB0", 0));
  EXPECT_EQ(rig_.way, KeyingWay::kVox);
  EXPECT_FALSE(keying_.serial.PortOpen());
  // Drops what opening and closing the port logged, so that an empty log means keying touched no
  // line.
  line_.events.clear();
  keying_.KeyRadio();
  keying_.UnkeyRadio();
  EXPECT_EQ(line_.events, Events{});
  EXPECT_EQ(dialog.TestKey(),
            "No keying (VOX): nothing to key; the radio keys itself on the audio.");
}

TEST_F(KeyingWayTest, HamlibNeedsAModelAndThenKeysTheRigInPlaceOfThePort) {
  KeyingSetup dialog = Dialog();
  dialog.Choose(KeyingChoice::kHamlib);
  EXPECT_EQ(dialog.Choice(), KeyingChoice::kHamlib);
  EXPECT_FALSE(dialog.Apply("/dev/ttyUSB0", 0));
  EXPECT_EQ(uiLog_.Events(), Events{"message Hamlib: Choose the rig model for Hamlib."});
  rig_.model = 1;  // the dummy rig
  ASSERT_TRUE(dialog.Apply("/dev/ttyUSB0", 0));
  EXPECT_FALSE(keying_.serial.PortOpen());
  EXPECT_EQ(keying_.hamlib.Config().model, 1);
  keying_.KeyRadio();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Hamlib keys from its own worker thread, so the state has to be waited for. LastPtt is empty
  // until a first result, and an empty optional also compares unequal to true. The time limit only
  // ends a wait that would never finish.
  while (keying_.hamlib.LastPtt() != true && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(keying_.hamlib.LastPtt(), true);
  // Back to PTT on the port: Hamlib lets go of the rig.
  dialog.Choose(KeyingChoice::kPtt);
  EXPECT_EQ(dialog.Choice(), KeyingChoice::kPtt);
  // Applying a serial way also clears the Hamlib configuration, so the two never hold the radio
  // together.
  ASSERT_TRUE(dialog.Apply("/dev/ttyUSB0", 0));
  EXPECT_FALSE(keying_.hamlib.Configured());
  EXPECT_TRUE(keying_.serial.PortOpen());
  line_.events.clear();
  keying_.KeyRadio();
  EXPECT_EQ(line_.events, (Events{"DTR on", "RTS on"}));
}

TEST_F(KeyingWayTest, TestPttOnTheSerialLinesSaysWhatThePortDid) {
  settings_.comPort = "/dev/ttyUSB0";
  KeyingSetup dialog = Dialog();
  // An empty result means that the test has begun and its report will come from TestEnd. The log
  // shows the port being opened, with both lines dropped, before they are raised for the test.
  EXPECT_EQ(dialog.TestBegin("/dev/ttyUSB0", 0), std::nullopt);
  EXPECT_EQ(line_.events, (Events{"DTR off", "RTS off", "DTR on", "RTS on"}));
  EXPECT_EQ(dialog.TestEnd(),
            "Test PTT: DTR and RTS were raised on /dev/ttyUSB0 for 2 s and dropped.");
  EXPECT_EQ(line_.events.back(), "RTS off");
}

// A test on another port and rig entry, then Cancel: the station keys on the port and with
// the commands it had, and the setup file keeps its ComPort and RigIndex.
TEST_F(KeyingWayTest, ASerialTestWithoutApplyLeavesThePortAndCommandsAsTheyWere) {
  std::vector<std::string> opened;
  auto open = [&](const ComPortSettings& port) -> std::unique_ptr<SerialLine> {
    opened.push_back(port.path);
    return std::make_unique<RecordingLine>(line_, true);
  };
  {
    KeyingSetup dialog(settings_, keying_, rig_, ui_, {"/dev/ttyUSB0", "/dev/ttyUSB1"}, open);
    dialog.Choose(KeyingChoice::kCat);
    ASSERT_TRUE(dialog.Apply("/dev/ttyUSB0", 6));  // 76,ICOM 7200
    dialog.Closed();
  }
  // A copy, because the test below loads rig 0's commands into the same keyer: their third byte is
  // 66 where rig 6 has 76.
  const CatCommand keyOn = keying_.serial.keyOn;
  opened.clear();
  KeyingSetup dialog(settings_, keying_, rig_, ui_, {"/dev/ttyUSB0", "/dev/ttyUSB1"}, open);
  EXPECT_EQ(dialog.TestBegin("/dev/ttyUSB1", 0), std::nullopt);
  // The settings do change while the test runs; the old port, rig index and commands must be back
  // once Closed returns.
  EXPECT_EQ(settings_.comPort, "/dev/ttyUSB1");
  dialog.TestEnd();
  dialog.Closed();
  // The second opening is the return to the station's own port; the one by Apply was cleared from
  // the list above.
  EXPECT_EQ(opened, (std::vector<std::string>{"/dev/ttyUSB1", "/dev/ttyUSB0"}));
  EXPECT_EQ(settings_.comPort, "/dev/ttyUSB0");
  EXPECT_EQ(settings_.rigIndex, 6);
  EXPECT_EQ(keying_.serial.keyOn.bytes, keyOn.bytes);
  EXPECT_TRUE(keying_.serial.PortOpen());
  EXPECT_EQ(uiLog_.Events(), Events{});
}

}  // namespace
}  // namespace dalmire
