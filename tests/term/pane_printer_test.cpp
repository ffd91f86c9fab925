/*
 * Compares whole output strings to check what a PanePrinter writes as received text and lamp
 * changes reach the station's panes. The first fixture keeps received text and status lines in two
 * streams; the second puts both into one, so that their interleaving shows. A test calls Show
 * first, which builds the printer and makes it the panes' view, and then drives the panes, whose
 * changes come out through the printer. Teardown detaches the printer again while it still exists.
 */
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
  // The panes hold a plain pointer to the printer, and printer_, declared last, is destroyed
  // before panes_; detaching here keeps them from being left with a dead view.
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
  // The second append was only posted as a request, so it reaches the printer when Drain runs it,
  // after the direct appends.
  panes_.Drain();
  printer_->Finish();
  // The backspace is dropped while the two spaces on each side of it stay, which makes four. With
  // colour off, neither append's colour leaves an escape.
  EXPECT_EQ(out_.str(), " \nQ1AAA:44Q2BBB?    \nQ2BBB:snr=28dB  ");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(PanePrinterTest, ColoursOnlyWhenTheyChangeAndResetAtTheEnd) {
  Show(true);
  panes_.AppendToPane(PaneId::kRxScreen, "ab", kSentRed);
  panes_.AppendToPane(PaneId::kRxScreen, "c", kSentRed);
  panes_.AppendToPane(PaneId::kRxScreen, "d", kBlack);
  printer_->Finish();
  // One escape covers "ab" and "c", since the colour did not change between them. Black goes out
  // as 39, the terminal's own foreground, and Finish adds the closing reset.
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
  // Eleven changes give four lines. Receiving is announced only on its return after having gone
  // off, the lamp going green and back on is silent, and so are the transmit and receive lamps
  // going off.
  EXPECT_EQ(err_.str(),
            "dalmire-station: transmitting\n"
            "dalmire-station: message waiting (/msg shows it)\n"
            "dalmire-station: receiving\n"
            "dalmire-station: Active mode off\n");
}

}  // namespace
}  // namespace dalmire

namespace dalmire {
namespace {

// Received text and status lines on one screen, as a terminal or the journal gets them.
class SharedScreenTest : public ::testing::Test {
 protected:
  void Show(bool terminal, int columns = 80) {
    // A test may call Show again in a loop. The assignment destroys the previous printer, so the
    // panes and the status writer must both be pointed at the new one before anything more is
    // written.
    printer_ =
        std::make_unique<PanePrinter>(screen_, terminal, status_, [columns] { return columns; });
    panes_.SetView(printer_.get());
    status_.ShareScreen(printer_.get());
  }
  void TearDown() override {
    status_.ShareScreen(nullptr);
    panes_.SetView(nullptr);
  }
  void Rx(std::string_view text, Colour colour = kBlack) {
    panes_.AppendToPane(PaneId::kRxScreen, text, colour);
  }
  // As the clock tick writes the ten-minute stamp.
  void Stamp() {
    // The caret goes to the end before each insert, so the stamp lands after the text received so
    // far. The line break goes in before the grey is set.
    panes_.CaretToEnd(PaneId::kRxScreen);
    panes_.InsertAtCaret(PaneId::kRxScreen, "\n");
    panes_.CaretToEnd(PaneId::kRxScreen);
    panes_.SetInsertColour(PaneId::kRxScreen, Colour{128, 128, 128});
    panes_.InsertAtCaret(PaneId::kRxScreen, "[Local time 17:00]\n");
  }

  std::ostringstream screen_;
  StatusWriter status_{screen_};
  StationPanes panes_;
  std::unique_ptr<PanePrinter> printer_;
};

TEST_F(SharedScreenTest, AStatusLineTakesTheReceivedLineAwayAndDrawsItAgainBelow) {
  Show(true);
  Rx("G4ABC:4");
  status_.Note("the sound system ran out");
  Rx("2DL2XYZ?\n");
  status_.Note("at a line's start nothing is moved");
  printer_->Finish();
  // Carriage return and erase-to-end remove the unfinished line, the note takes its place, and the
  // line is drawn again with its colour so that "2DL2XYZ?" continues it. The second note finds the
  // cursor at a line's start, so nothing is erased or redrawn.
  EXPECT_EQ(screen_.str(),
            "\x1b[39mG4ABC:4"
            "\r\x1b[J"
            "dalmire-station: the sound system ran out\n"
            "\x1b[39mG4ABC:4"
            "2DL2XYZ?\n"
            "dalmire-station: at a line's start nothing is moved\n"
            "\x1b[0m");
}

TEST_F(SharedScreenTest, AWrappedColouredLineIsErasedFromItsFirstRowAndKeepsItsColours) {
  Show(true, 10);
  Rx("Q1AAA:44", kSentRed);
  Rx("Q2BBB? 73 de Q1AAA", kBlack);  // 26 columns: three rows of ten, the cursor on the third
  status_.Message("Setup file", "saved");
  printer_->Finish();
  const std::string red = "\x1b[38;2;220;0;0m";
  // With 26 characters on rows of ten the cursor is two rows below the line's start, hence the 2A
  // before the erase. Colour escapes take no columns and must not enter that count.
  EXPECT_EQ(screen_.str(), red + "Q1AAA:44" + "\x1b[39mQ2BBB? 73 de Q1AAA" + "\r\x1b[2A\x1b[J" +
                               "[Setup file] saved\n" + red + "Q1AAA:44" +
                               "\x1b[39mQ2BBB? 73 de Q1AAA" + "\x1b[0m");
}

TEST_F(SharedScreenTest, InAFileTheStatusLineFollowsALineBreakAndTheLineIsWrittenAgain) {
  Show(false);
  Rx("G4ABC:4");
  status_.Note("the sound system ran out");
  status_.Message("Setup file", "saved");  // no second copy of the line between the two
  Rx("2DL2XYZ?\n");
  // A file cannot be erased, so the unfinished line is ended with a break. Its copy waits until
  // more text arrives, which is why it stands after both status lines.
  EXPECT_EQ(screen_.str(),
            "G4ABC:4\n"
            "dalmire-station: the sound system ran out\n"
            "[Setup file] saved\n"
            "G4ABC:42DL2XYZ?\n");
}

// A reader of the file counts received lines: a line the status line broke only after its
// last character is not written a second time, whether its break came before the status
// line or after it.
TEST_F(SharedScreenTest, InAFileAWholeLineIsNotWrittenAgain) {
  for (const bool breakFirst : {true, false}) {
    SCOPED_TRACE(breakFirst);
    screen_.str("");
    Show(false);
    Rx("Q2BBB:snr=19dB");
    if (breakFirst) Rx("\n");
    status_.Note("transmitting");
    // The status line has already ended this line in the file, so the late break must add nothing,
    // neither an empty line nor a second copy.
    if (!breakFirst) Rx("\n");
    printer_->Flush();
    Rx("Q2BBB:snr=18dB\n");
    printer_->Finish();
    EXPECT_EQ(screen_.str(),
              "Q2BBB:snr=19dB\n"
              "dalmire-station: transmitting\n"
              "Q2BBB:snr=18dB\n");
  }
}

TEST_F(SharedScreenTest, TheTimeStampIsALineOfItsOwnAndAReceivedLineBreakStaysOne) {
  struct Case {
    bool terminal;
    std::string expected;
  };
  // The break that opens the stamp only ends "G4ABC:4" in the file, and on the terminal it is not
  // printed at all, because the line is erased and drawn again below the stamp.
  const Case cases[] = {
      {false, "G4ABC:4\n[Local time 17:00]\nG4ABC:42DL2XYZ?\nabc\ndef"},
      {true,
       "\x1b[39mG4ABC:4\r\x1b[J\x1b[38;2;128;128;128m[Local time 17:00]\n\x1b[39mG4ABC:4"
       "2DL2XYZ?\nabc\ndef\x1b[0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    screen_.str("");
    Show(c.terminal);
    Rx("G4ABC:4");
    Stamp();
    Rx("2DL2XYZ?\nabc", kBlack);
    // A break arriving on its own resembles the one that opens a stamp, yet it has to come out as
    // a single break between "abc" and "def".
    Rx("\n", kBlack);
    Rx("def", kBlack);
    printer_->Finish();
    EXPECT_EQ(screen_.str(), c.expected);
  }
}

}  // namespace
}  // namespace dalmire
