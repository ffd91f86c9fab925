// The identity set without a dialog (the terminal's --call, /call and the like) follows the
// dialogs' own rules, and the setup file can be written at once.
#include <gtest/gtest.h>

#include <iterator>

#include "messaging/crc8.h"
#include "station_fixture.h"

namespace dalmire {
namespace {

class IdentityTest : public StationFixture {
 protected:
  // Reads the saved setup file back as lines. Binary mode keeps line ends as they are on disk, and
  // one trailing carriage return is then dropped, so "Q1AAA\r" compares equal to "Q1AAA". A file
  // that can't be opened gives an empty vector, so callers check the size before indexing.
  std::vector<std::string> SetupLines() {
    std::ifstream in(folder_ / "DALMIREv042_setup.txt", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
};

// Sends each text through the same station twice, first as a dialog answer and then through
// SetIdentityField, and compares the two results. No stored value is spelled out: what the dialog
// path leaves for a 100-character call, a line break or an empty text is itself the expectation.
TEST_F(IdentityTest, StoredExactlyAsTheDialogStoresIt) {
  WithCallsign("VK2XYZ");
  Start();
  struct Case {
    int command;
    std::string text;
    // A pointer to member, so one loop can read and overwrite whichever setting the command
    // changes.
    std::string StationSettings::*field;
  };
  const Case cases[] = {
      {kCmdCallsign, "Q1AAA", &StationSettings::callsign},
      {kCmdCallsign, std::string(100, 'K'), &StationSettings::callsign},
      {kCmdCallsign, "Q1\r\nAAA", &StationSettings::callsign},
      {kCmdCallsign, "", &StationSettings::callsign},
      {kCmdLocator, "RF91ah30", &StationSettings::locatorPower},
      {kCmdLocator, std::string(300, 'L'), &StationSettings::locatorPower},
      {kCmdEditQtcMessage, "CQ CQ de Q1AAA\nQRV 14.074", &StationSettings::qtcMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ui_.dialogAnswer = c.text;
    station_->Command(c.command);
    const std::string byDialog = station_->Settings().*c.field;
    const std::string propByDialog = station_->PropText();
    // The dialog has already left the expected value here. Without this overwrite, a
    // SetIdentityField that stored nothing would still pass.
    station_->Settings().*c.field = "before";
    ASSERT_TRUE(station_->SetIdentityField(c.command, c.text));
    EXPECT_EQ(station_->Settings().*c.field, byDialog);
    EXPECT_EQ(station_->PropText(), propByDialog);
  }
  // The place text isn't among the fields this call accepts: it returns false and leaves the
  // setting at "noplace".
  EXPECT_FALSE(station_->SetIdentityField(kCmdQth, "Sydney"));
  EXPECT_EQ(station_->Settings().qthText, "noplace");
}

TEST_F(IdentityTest, ACallSignTakesEffectAtOnceAndIsSaved) {
  Start();  // an empty folder: "nocall"
  ASSERT_TRUE(station_->SetIdentityField(kCmdCallsign, "Q1AAA"));
  ASSERT_TRUE(station_->SetIdentityField(kCmdLocator, "JO62qm30"));
  ASSERT_TRUE(station_->SetIdentityField(kCmdEditQtcMessage, "CQ CQ CQ de Q1AAA"));
  EXPECT_EQ(station_->WindowTitle(), " DALMIRE v0.42  Q1AAA");
  EXPECT_TRUE(std::filesystem::exists(folder_ / "Shared" / "Short.Q1AAA"));
  // The prop text is the locator followed directly by the checksum digits of that same text.
  EXPECT_EQ(station_->PropText(), "JO62qm30" + Crc8Hex("JO62qm30"));

  ASSERT_TRUE(station_->SaveSetup(FrameOfSettings(station_->Settings())));
  const std::vector<std::string> lines = SetupLines();
  // An ASSERT, because the indexes below reach 18 and a shorter file would be read past the end of
  // the vector.
  ASSERT_GE(lines.size(), 20u);
  EXPECT_EQ(lines[7], "Q1AAA");
  EXPECT_EQ(lines[10], "CQ CQ CQ de Q1AAA");
  EXPECT_EQ(lines[18], "JO62qm30");
  // The port line a first start wrote stays as it was, so older versions read the file.
  EXPECT_EQ(lines[0], "COM0");
}

TEST_F(IdentityTest, ASetupFileThatIsNotTheStationsIsNotWritten) {
  // A linked setup file may be another user's: never written over.
  std::ofstream(folder_ / "elsewhere.txt") << "not ours\n";
  // The link has to be in place before Start(), so that the station finds it under its own setup
  // file name from the beginning.
  std::filesystem::create_symlink(folder_ / "elsewhere.txt", folder_ / "DALMIREv042_setup.txt");
  Start();
  ASSERT_TRUE(station_->SetIdentityField(kCmdCallsign, "Q1AAA"));
  // The refusal must show in three ways: the call returns false, the link hasn't been replaced by
  // a plain file, and the text behind it is unchanged.
  EXPECT_FALSE(station_->SaveSetup(FrameOfSettings(station_->Settings())));
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "DALMIREv042_setup.txt"));
  std::ifstream in(folder_ / "elsewhere.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not ours\n");
}

TEST(ComPortConfiguredTest, TheFirstStartsPortIsNone) {
  struct Case {
    const char* port;
    bool configured;
  };
  // "COM0" and an empty name both count as no port. Other names count as configured without having
  // to exist on the machine running the test.
  for (const Case& c : {Case{"COM0", false}, Case{"", false}, Case{"ttyUSB0", true},
                        Case{"/dev/serial/by-id/usb-FTDI", true}, Case{"COM3", true}}) {
    StationSettings s;
    s.comPort = c.port;
    EXPECT_EQ(ComPortConfigured(s), c.configured) << c.port;
  }
}

}  // namespace
}  // namespace dalmire
