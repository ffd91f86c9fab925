/*
 * Feeds rig settings text through the parser, a saved file and the start-up loaders, and checks
 * both the resulting values and the notes for the operator. Parsing works on strings, while saving
 * and loading use files in a temporary folder. In both, complaints land in a list the caller
 * passes in, and bad input yields defaults rather than a failure. The last test covers the device
 * list reader as well, because it must not block either.
 */
#include "rig/rig_settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "audio/sound_devices.h"

namespace dalmire {
namespace {

TEST(RigSettingsTest, LinesThatCannotBeUsedGiveTheDefaultAndOneNoteEach) {
  struct Case {
    std::string text;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"", {}},
      {"# a comment\n\n", {}},
      {"keying=radio\n",
       {"DALMIREv042_rig.txt line 1: keying is serial, hamlib or vox, not "
        "\"radio\"; serial is used"}},
      {"\nrig_model=IC-7300\n",
       {"DALMIREv042_rig.txt line 2: rig_model is a Hamlib model "
        "number, not \"IC-7300\"; none is used"}},
      {"rig_speed=-1\n",
       {"DALMIREv042_rig.txt line 1: rig_speed is a speed in baud, not "
        "\"-1\"; the rig's default is used"}},
      {"tx_limit_minutes=0\n",
       {"DALMIREv042_rig.txt line 1: tx_limit_minutes is 1 to 1440, "
        "not \"0\"; 20 is used"}},
      {"rig_port=/dev/tty\x01USB0\n",
       {"DALMIREv042_rig.txt line 1: rig_port holds control characters; none is used"}},
      {"colour=blue\nno equals sign\n",
       {"DALMIREv042_rig.txt line 1: unknown setting \"colour\"; ignored",
        "DALMIREv042_rig.txt line 2: no \"=\"; line ignored"}},
  };
  for (const auto& c : cases) {
    // A new list for each case keeps earlier notes out of the exact comparison.
    std::vector<std::string> notes;
    const RigSettings s = ParseRigSettings(c.text, &notes);
    EXPECT_EQ(notes, c.notes) << c.text;
    EXPECT_EQ(s.way, KeyingWay::kSerial);
    // 0 stands for no model here, and for the rig's own default in the speed.
    EXPECT_EQ(s.model, 0);
    EXPECT_EQ(s.port, "");
    EXPECT_EQ(s.speed, 0);
    EXPECT_EQ(s.txLimitMinutes, 20);
  }
}

TEST(RigSettingsTest, WrittenAndReadBack) {
  const test_files::TempFolder folder;
  const auto file = folder.path() / "rig.txt";
  // Each field gets a value other than its default, so one lost in saving or loading shows up.
  RigSettings s;
  s.way = KeyingWay::kHamlib;
  s.model = 2;
  s.port = "127.0.0.1:4532";
  s.speed = 19200;
  s.txLimitMinutes = 30;
  ASSERT_TRUE(SaveRigSettings(file, s));
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Compared whole, so the heading, key order and line ends are fixed too. The heading starts with
  // "#", which lets it load without a note.
  EXPECT_EQ(text,
            "# DALMIRE keying: serial (the PTT/CAT settings of the setup file), hamlib or vox\n"
            "keying=hamlib\nrig_model=2\nrig_port=127.0.0.1:4532\nrig_speed=19200\n"
            "tx_limit_minutes=30\n");
  std::vector<std::string> notes;
  const RigSettings back = LoadRigSettings(file, &notes);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(back.way, KeyingWay::kHamlib);
  EXPECT_EQ(back.model, 2);
  EXPECT_EQ(back.port, "127.0.0.1:4532");
  EXPECT_EQ(back.speed, 19200);
  EXPECT_EQ(back.txLimitMinutes, 30);
  // A missing file: the defaults, without a word.
  std::filesystem::remove(file);
  EXPECT_EQ(LoadRigSettings(file, &notes).way, KeyingWay::kSerial);
  EXPECT_TRUE(notes.empty());
}

// Pipes planted at the names of the files read at start (rig, devices) are passed over at
// once, with or without a writer: the start never waits on one.
TEST(StartFiles, PipesAtTheirNamesAreNotRead) {
  test_files::TempFolder folder;
  const auto rig = folder.path() / "rig.txt";
  const auto devices = folder.path() / "devices.txt";
  // Mode 0600 lets the owner read, so only the file type can be the reason for passing it over.
  ASSERT_EQ(mkfifo(rig.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(devices.c_str(), 0600), 0);
  std::vector<std::string> notes;
  // No writer exists yet: a plain blocking open for reading would hang here instead of failing.
  EXPECT_EQ(LoadRigSettings(rig, &notes).way, RigSettings{}.way);
  EXPECT_FALSE(ReadDeviceKeys(devices));
  // Linux opens a pipe for both reading and writing without a peer, where a write-only
  // non-blocking open would fail. With this end held open, a blocking read would wait for data.
  const int writer = open(devices.c_str(), O_RDWR | O_NONBLOCK);  // a writer that never writes
  ASSERT_GE(writer, 0);
  EXPECT_FALSE(ReadDeviceKeys(devices));
  close(writer);
  EXPECT_TRUE(std::filesystem::is_fifo(devices));
}

}  // namespace
}  // namespace dalmire
