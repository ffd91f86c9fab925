#include "term/pane_printer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "station/control_ids.h"
#include "station/panes.h"

namespace dalmire {
namespace {

class PanePrinterTest : public ::testing::Test {
 protected:
  void Show(bool colour) {
    printer_ = std::make_unique<PanePrinter>(out_, colour, status_);
    panes_.SetView(printer_.get());
  }
  void TearDown() override { panes_.SetView(nullptr); }

  std::ostringstream out_;
  std::ostringstream err_;
  StatusWriter status_{err_};
  StationPanes panes_;
  std::unique_ptr<PanePrinter> printer_;
};

TEST_F(PanePrinterTest, ReceiveScreenTextFollowsAsItArrives) {
  Show(false);
  panes_.AppendToPane(PaneId::kRxScreen, " \nQ1AAA:44Q2BBB?  \b  ", kSentRed);
  panes_.Requests().PostAppendToPane(PaneId::kRxScreen, "\nQ2BBB:snr=28dB  ", Colour{0, 0, 255});
  panes_.AppendToPane(PaneId::kMonitorScreen, "not shown");
  panes_.Drain();
  printer_->Finish();
  EXPECT_EQ(out_.str(), " \nQ1AAA:44Q2BBB?    \nQ2BBB:snr=28dB  ");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(PanePrinterTest, ColoursOnlyWhenTheyChangeAndResetAtTheEnd) {
  Show(true);
  panes_.AppendToPane(PaneId::kRxScreen, "ab", kSentRed);
  panes_.AppendToPane(PaneId::kRxScreen, "c", kSentRed);
  panes_.AppendToPane(PaneId::kRxScreen, "d", kBlack);
  printer_->Finish();
  EXPECT_EQ(out_.str(), "\x1b[38;2;220;0;0mabc\x1b[39md\x1b[0m");
}

TEST_F(PanePrinterTest, LinkStateAndLampChangesAreStatusLines) {
  Show(false);
  panes_.ShowPicture(kIdRx, PictureState::kOn);  // already receiving at start
  panes_.ShowPicture(kIdTx, PictureState::kOn);
  panes_.ShowPicture(kIdRx, PictureState::kOff);
  panes_.ShowPicture(kIdActive, PictureState::kGreen);  // a frame coming in
  panes_.ShowPicture(kIdActive, PictureState::kOn);
  panes_.ShowPicture(kIdMsgRx, PictureState::kOn);
  panes_.ShowPicture(kIdTx, PictureState::kOff);
  panes_.ShowPicture(kIdRx, PictureState::kOn);
  panes_.ShowPicture(kIdActive, PictureState::kOff);
  panes_.ShowPicture(kIdSave, PictureState::kOff);  // off at start
  panes_.ShowPicture(kIdQtc, PictureState::kOn);    // a lamp flash, not a state
  EXPECT_EQ(err_.str(),
            "dalmire-station: transmitting\n"
            "dalmire-station: message waiting (/msg shows it)\n"
            "dalmire-station: receiving\n"
            "dalmire-station: Active mode off\n");
}

}  // namespace
}  // namespace dalmire
