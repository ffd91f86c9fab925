/*
 * Drives the main window with synthetic keys, clicks, menu triggers and timer ticks, and compares
 * what the widgets show with what the station holds. Input travels from a widget into the
 * station's panes or its request queue; text changes can be checked at once, while Enter and
 * Escape take effect only when Drain() runs the queue. In the other direction, tests change the
 * panes, flags or options directly and look for the result in the widgets. The fixture builds a
 * new station and window for each test, so no state carries over.
 */
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include "app/cp1252_text.h"
#include "app/station_app.h"
#include "messaging/crc8.h"
#include "station/settings_file.h"
#include "window_fixture.h"

// Geometry in failure messages as numbers.
static void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
// These printers stay outside the dalmire namespace: googletest finds PrintTo by
// argument-dependent lookup, which searches the namespace of the Qt types, the global one.
static void PrintTo(const QPoint& p, std::ostream* os) { *os << p.x() << "," << p.y(); }
static void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }

namespace dalmire {
namespace {

// The TX text exists twice, in the station's pane and in the widget's document. TxText() reads the
// first and TxShown() the second, and tests compare the two to see that they agree.
class WindowTest : public WindowFixture {
 protected:
  std::string TxText() { return station_->Panes().Tx().Text(); }
  // The raw text keeps Qt's own paragraph separators and no-break spaces, which toPlainText()
  // would replace; QtToPane() turns it into the pane's form before a comparison.
  QString TxShown() { return Client().TxBox()->document()->toRawText(); }
  // Equal start and end make an empty selection, which is simply the caret.
  void PutTx(const std::string& text, std::size_t caret) {
    station_->Panes().SetTxText(text);
    station_->Panes().SetSelection(PaneId::kTxBox, caret, caret);
  }
};

// Expected places for one client height. The buttons share a top edge, so a single buttonY serves
// the whole row.
struct Rects {
  QRect rx, heard, strip, tx, monitor, track;
  int buttonY;
};

TEST_F(WindowTest, LayoutAtTheDesignSizeAndOneHundredPixelsTaller) {
  // Of the 100 extra pixels, 50 go to the upper screen (290 to 340) and 50 to the TX box below it
  // (70 to 120). The monitor moves down 50 and grows 50, while the buttons and the track bar keep
  // their size and move down the full 100.
  const struct {
    int height;
    Rects want;
  } cases[] = {
      {518,
       {QRect(0, 0, 823, 290), QRect(823, 0, 103, 288), QRect(823, 273, 103, 16),
        QRect(0, 290, 369, 70), QRect(370, 290, 556, 196), QRect(10, 492, 80, 20), 490}},
      {618,
       {QRect(0, 0, 823, 340), QRect(823, 0, 103, 338), QRect(823, 323, 103, 16),
        QRect(0, 340, 369, 120), QRect(370, 340, 556, 246), QRect(10, 592, 80, 20), 590}},
  };
  // Left edges in the order of kButtonRow. They are written out because the steps are uneven: 59,
  // 59, 61, 61, 61, 60, 61 and 60 pixels.
  const int buttonX[] = {376, 435, 494, 555, 616, 677, 737, 798, 858};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    ResizeClient(QSize(927, c.height));
    EXPECT_EQ(Client().RxScreen()->geometry(), c.want.rx);
    EXPECT_EQ(Client().HeardList()->geometry(), c.want.heard);
    EXPECT_EQ(Client().WhiteStrip()->geometry(), c.want.strip);
    EXPECT_EQ(Client().TxBox()->geometry(), c.want.tx);
    EXPECT_EQ(Client().MonitorScreen()->geometry(), c.want.monitor);
    EXPECT_EQ(Client().TrackBar()->geometry(), c.want.track);
    for (std::size_t i = 0; i < kButtonRow.size(); ++i) {
      EXPECT_EQ(Client().Control(kButtonRow[i])->geometry(),
                QRect(buttonX[i], c.want.buttonY, 58, 24))
          << kButtonRow[i];
    }
  }
  // Wider too: the right-hand parts follow the right edge.
  ResizeClient(QSize(1027, 518));
  // 100 pixels wider: the screen grows from 823 to 923 and the list keeps its width of 103,
  // starting where the screen ends.
  EXPECT_EQ(Client().RxScreen()->geometry(), QRect(0, 0, 923, 290));
  EXPECT_EQ(Client().HeardList()->geometry(), QRect(923, 0, 103, 288));
  EXPECT_EQ(Client().Control(kIdRx)->geometry(), QRect(958, 490, 58, 24));
}

TEST_F(WindowTest, AWindowSmallerThanTheDesignStillLaysOutAndDraws) {
  ResizeClient(QSize(300, 200));
  // The station handles the tick before the window does, and repaint() then paints synchronously,
  // so the drawing code really runs at this size.
  station_->OnTimer(TimerId::kDisplay);
  window_->TimerTicked(TimerId::kDisplay);
  Client().repaint();
  // 200 is 318 less than 518, and half of that, 159, comes off the upper screen: the TX box starts
  // at 290 - 159 = 131. By the same split its height of 70 would be used up, which is why only the
  // corner is checked.
  EXPECT_EQ(Client().TxBox()->geometry().topLeft(), QPoint(0, 290 - 159));
}

TEST_F(WindowTest, OpensInsideTheScreenWhereverTheSetupFileLeftIt) {
  const QRect screen = window_->screen()->availableGeometry();
  // The setup file keeps the outer frame: 943 by 575 for a client area of 927 by 518.
  const QSize frameExtra(943 - 927, 575 - 518);
  // The setup file's four numbers as they stand (a QRect cannot hold the extremes).
  struct Saved {
    int x, y, width, height;
  };
  // QRect::right() and bottom() name the last pixel inside, hence the + 1 before the width or
  // height is taken off. A frame that fits keeps its size and is only moved; one that is too large
  // becomes the screen itself. In the last case x + width would overflow an int if it were added
  // plainly.
  const struct {
    const char* where;
    Saved saved;
    QRect frame;  // as the setup file counts it
  } cases[] = {
      {"inside",
       {screen.x() + 10, screen.y() + 20, 700, 500},
       {screen.x() + 10, screen.y() + 20, 700, 500}},
      {"past the right and bottom edges",
       {screen.right() - 100, screen.bottom() - 50, 700, 500},
       {screen.right() + 1 - 700, screen.bottom() + 1 - 500, 700, 500}},
      {"on a screen that is gone",
       {screen.x() + 5000, screen.y() - 3000, 700, 500},
       {screen.right() + 1 - 700, screen.y(), 700, 500}},
      {"larger than the screen", {screen.x() - 40, screen.y(), screen.width() + 400, 3000}, screen},
      {"the setup file's extremes", {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX}, screen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    StationSettings settings;
    settings.windowX = c.saved.x;
    settings.windowY = c.saved.y;
    settings.windowWidth = c.saved.width;
    settings.windowHeight = c.saved.height;
    PlaceWindow(*window_, settings);
    QApplication::processEvents();
    EXPECT_EQ(window_->pos(), c.frame.topLeft());
    // The saved size is that of the outer frame, so the client gets 16 by 57 less: 700 by 500
    // leaves 684 by 443.
    EXPECT_EQ(Client().size(), c.frame.size() - frameExtra);
    EXPECT_TRUE(screen.contains(window_->frameGeometry()));
  }
}

TEST_F(WindowTest, TitleCarriesTheCallSign) {
  window_->UpdateTitle();
  EXPECT_EQ(window_->windowTitle(), QStringLiteral(" DALMIRE v0.42  nocall"));
  // The recording UI hands this back as the operator's entry, so the menu action runs to its end
  // without a real dialog.
  ui_.dialogAnswer = "VK2XYZ";
  window_->Action(kCmdCallsign)->trigger();
  EXPECT_EQ(window_->windowTitle(), QStringLiteral(" DALMIRE v0.42  VK2XYZ"));
  ui_.dialogAnswer.reset();  // Cancel refreshes the title too, with the old call
  window_->Action(kCmdCallsign)->trigger();
  EXPECT_EQ(window_->windowTitle(), QStringLiteral(" DALMIRE v0.42  VK2XYZ"));
}

TEST_F(WindowTest, EnterSendsAndEscapeReceivesWithoutTouchingTheText) {
  Client().TxBox()->setFocus();
  QTest::keyClicks(Client().TxBox(), "hello");
  EXPECT_EQ(TxText(), "hello");
  // The key only posts a request. Until Drain() runs it the station has not switched and the text
  // must be exactly as typed, without a line break from the key.
  QTest::keyClick(Client().TxBox(), Qt::Key_Return);
  EXPECT_EQ(TxText(), "hello");  // not inserted; the click waits in the queue
  Drain();
  EXPECT_EQ(station_->State(), LinkState::kTransmitting);
  // The checksum covers the call sign alone, not the message. Starting to transmit puts the call
  // and checksum before the text and a closing sequence after it.
  const std::string crc = Crc8Hex("Q1AAA");
  EXPECT_EQ(TxText(), " \nQ1AAA:" + crc + "hello  \b  ");
  EXPECT_EQ(QtToPane(TxShown()), TxText());

  // Going back to receive must leave the framed text in place, in the widget as well as in the
  // pane.
  QTest::keyClick(Client().TxBox(), Qt::Key_Escape);
  Drain();
  EXPECT_EQ(station_->State(), LinkState::kReceiving);
  EXPECT_EQ(QtToPane(TxShown()), TxText());
}

TEST_F(WindowTest, EnterInAnEmptyBoxStillPostsTransmit) {
  // Key_Enter is the keypad's key and Key_Return the main one; Qt reports them separately, so both
  // need handling.
  QTest::keyClick(Client().TxBox(), Qt::Key_Enter);
  Drain();
  EXPECT_EQ(station_->State(), LinkState::kTransmitting);
}

TEST_F(WindowTest, TypingRefusedWhileAPictureIsOnTheAir) {
  QTest::keyClicks(Client().TxBox(), "ab");
  // The flag blocks new characters only. Backspace, Return and Escape must go on working, or the
  // operator could neither correct the text nor change over during a picture.
  station_->Flags().imageOnAir = true;
  QTest::keyClicks(Client().TxBox(), "xyz");
  EXPECT_EQ(TxText(), "ab");
  QTest::keyClick(Client().TxBox(), Qt::Key_Backspace);  // deleting is not typing
  EXPECT_EQ(TxText(), "a");
  QTest::keyClick(Client().TxBox(), Qt::Key_Return);
  Drain();
  EXPECT_EQ(station_->State(), LinkState::kTransmitting);
  station_->Flags().imageOnAir = false;
  QTest::keyClick(Client().TxBox(), Qt::Key_Escape);
  Drain();
  QTest::keyClicks(Client().TxBox(), "q");
  // Only the last character is compared, since the transmission above has put the call sign and
  // closing sequence round the text.
  EXPECT_EQ(TxText().back(), 'q');
}

TEST_F(WindowTest, TypingWhileTheTransmitterTakesLosesNothing) {
  QTest::keyClicks(Client().TxBox(), "abcdef");
  // TakeFirst() removes characters from the pane directly, as the transmitter does. The widget
  // still shows "abcdef" until Drain(), so the two differ on purpose here.
  TxBox& model = station_->Panes().Tx();
  EXPECT_EQ(model.TakeFirst(), 'a');
  EXPECT_EQ(model.TakeFirst(), 'b');
  // The widget has not heard yet; what is typed now still lands at its end.
  QTest::keyClicks(Client().TxBox(), "gh");
  Drain();
  // Had the widget's whole text been copied back into the pane, "ab" would have returned and gone
  // out twice. Typing must reach the pane as an insertion at the end.
  EXPECT_EQ(TxText(), "cdefgh");
  EXPECT_EQ(TxShown(), QStringLiteral("cdefgh"));
}

TEST_F(WindowTest, ListSelectionInsertsTheCallAtTheCaret) {
  StationPanes& panes = station_->Panes();
  panes.AppendHeard("Q2BBB");
  panes.AppendHeard("Q3CCC");
  QListWidget* list = Client().HeardList();
  // Two stations were added, yet three rows are expected: "allcall" holds row 0, so heard stations
  // start at row 1.
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("allcall"));
  PutTx("hello world", 5);

  auto click = [&](int row) {
    // visualItemRect() answers in viewport coordinates, so the click has to be sent to the
    // viewport and not to the list.
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
  };
  click(2);
  EXPECT_EQ(TxText(), "helloQ3CCC world");
  // 5 for "hello", 5 for the call and 6 for " world" make 16. The caret goes to the end of the
  // text, not to the end of the inserted call, so the next call lands after "world".
  EXPECT_EQ(panes.Tx().GetSelection(), (Selection{16, 16}));  // caret to the end
  EXPECT_EQ(panes.Heard().Selected(), 2u);
  click(2);  // already selected: nothing
  EXPECT_EQ(TxText(), "helloQ3CCC world");
  click(1);
  EXPECT_EQ(TxText(), "helloQ3CCC worldQ2BBB");
  EXPECT_EQ(QtToPane(TxShown()), TxText());

  station_->Flags().imageOnAir = true;
  // Row 0 was not selected, so this is a real change of selection; the text stays the same because
  // a picture is on the air.
  click(0);
  EXPECT_EQ(TxText(), "helloQ3CCC worldQ2BBB");
}

TEST_F(WindowTest, HelpKeyInsertsTheSelectedCallInActiveModeOnly) {
  station_->Panes().AppendHeard("Q2BBB");
  // Row 1 is Q2BBB, as "allcall" is row 0.
  station_->Panes().SelectHeard(1);
  QTest::keyClick(Client().TxBox(), Qt::Key_F1);
  EXPECT_EQ(TxText(), "Q2BBB");
  // The command toggles, and Active mode is on after start, so one call turns it off.
  station_->Command(kIdActive);  // Active mode off
  QTest::keyClick(Client().TxBox(), Qt::Key_F1);
  EXPECT_EQ(TxText(), "Q2BBB");
}

TEST_F(WindowTest, SquelchClickOnlyStrictlyInsideTheMeter) {
  struct Case {
    int height, x, y, want;
  };
  // At height 518 the clicks that count have x from 6 to 29 and y from 367 to 459; 5, 30, 366 and
  // 460 are the edges and miss. The level is the y of the click at that height. At 618 the meter
  // sits 100 lower, so y = 500 gives 400 and 466 is now the upper edge.
  const Case cases[] = {
      {518, 17, 400, 400}, {518, 6, 367, 367},  {518, 29, 459, 459}, {518, 5, 400, 425},
      {518, 30, 400, 425}, {518, 17, 366, 425}, {518, 17, 460, 425}, {618, 17, 500, 400},
      {618, 17, 466, 425}, {618, 17, 467, 367},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " " << c.x << "," << c.y);
    ResizeClient(QSize(927, c.height));
    // Set afresh for each click to a level that no hit in the table gives, so a result of 425
    // means the click was ignored.
    station_->Rx().Decoder().SetSquelchLevel(425);
    QTest::mouseClick(&Client(), Qt::LeftButton, {}, QPoint(c.x, c.y));
    EXPECT_EQ(station_->Rx().Decoder().SquelchLevel(), c.want);
  }
}

TEST_F(WindowTest, TrackBarSetsTheBrightnessReadBackWithinRange) {
  EXPECT_EQ(Client().TrackBar()->value(), 30);
  Client().TrackBar()->setValue(77);
  EXPECT_EQ(station_->Settings().waterfallBrightness, 77);

  station_->Settings().waterfallBrightness = 250;
  // Building a window on a running station reads the setting, limits it to the track bar's range
  // and writes it back: 250 becomes 100.
  MainWindow second(*station_);
  EXPECT_EQ(station_->Settings().waterfallBrightness, 100);
  // Makes the fixture's window the panes' view again while the second one still exists, so that
  // the panes are not left with a view that is about to be destroyed.
  station_->Panes().SetView(window_.get());
}

// The window is made before the station reads its setup file: the track bar must still
// start from the file, clamped to its range, and the clamped value is what gets saved.
TEST_F(WindowTest, TrackBarStartsFromTheSetupFileWithinRange) {
  struct Case {
    int inFile;
    int shown;
  };
  // One value inside the range, one above it and one below. The shown values differ, so they also
  // give each case a folder of its own: b64, b100 and b0.
  const Case cases[] = {{64, 64}, {250, 100}, {-7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inFile);
    const std::filesystem::path folder = folder_ / ("b" + std::to_string(c.shown));
    std::filesystem::create_directories(folder);
    StationSettings file;
    file.waterfallBrightness = c.inFile;
    ASSERT_TRUE(SaveSettings(folder / kSetupFileName, file, {0, 0, 943, 575}));
    {
      Station station(StationEnvironment{audio_, radio_, scheduler_, clock_, ui_}, folder);
      // Declared after the station, so it is destroyed before the station it refers to.
      MainWindow window(station);
      ASSERT_TRUE(station.Start());
      window.AttachMenuBar();
      EXPECT_EQ(window.Client()->TrackBar()->value(), c.shown);
      EXPECT_EQ(station.Settings().waterfallBrightness, c.shown);
      // Shutdown writes the setup file, which is read back below to prove that the limited value
      // was saved and not the one first found there.
      station.Shutdown({0, 0, 943, 575});
    }
    StationSettings saved;
    ASSERT_TRUE(LoadSettings(folder / kSetupFileName, saved));
    EXPECT_EQ(saved.waterfallBrightness, c.shown);
  }
  station_->Panes().SetView(window_.get());
}

// Wrapped tooltips read as written: every line break and every blank that starts a line.
TEST_F(WindowTest, WrappedToolTipsKeepTheirLines) {
  const QFont font = QToolTip::font();
  for (const int id : {kIdMsgRx, kIdActive, kIdSave, kIdQth, kIdQtc}) {
    const QString text = ToolTipText(id);
    SCOPED_TRACE(text.toStdString());
    // As the tooltip shows it: rich text when it looks like it, plain text otherwise.
    const QString tip = ShownToolTip(text, font);
    QTextDocument doc;
    if (Qt::mightBeRichText(tip)) {
      doc.setHtml(tip);
    } else {
      doc.setPlainText(tip);
    }
    // toPlainText() gives no-break spaces back as ordinary ones, so blanks kept by that means
    // still compare equal.
    QString shown = doc.toPlainText();
    shown.replace(QChar::LineSeparator, u'\n');
    // trimmed() touches only the two ends of the whole text; a lost line break or a lost blank at
    // the start of an inner line still fails.
    EXPECT_EQ(shown.trimmed().toStdString(), text.toStdString());
  }
}

// Each picture of the "Commands" pop-up shows its character, "_" included.
TEST_F(WindowTest, CommandPicturesAreNeverBlank) {
  for (QAction* action : window_->CommandsMenu()->actions()) {
    if (action->isSeparator()) continue;
    SCOPED_TRACE(action->text().toStdString());
    const QImage icon = action->icon().pixmap(16, 16).toImage();
    int white = 0;
    // Counts bright pixels in the inner 12 by 12 of the 16 by 16 picture, leaving out a border of
    // 2. Eight of the 144 are enough, so that a thin character such as "_" passes while an empty
    // ground does not.
    for (int y = 2; y < 14; ++y) {
      for (int x = 2; x < 14; ++x) {
        if (qGray(icon.pixel(x, y)) > 150) ++white;  // the ground is 88 at most
      }
    }
    EXPECT_GE(white, 8) << icon.width() << "x" << icon.height();
  }
}

TEST_F(WindowTest, MenuBarInItsOrder) {
  QStringList titles;
  for (QAction* a : window_->menuBar()->actions()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"File", "Options", "Display", "Soundcard", "PTT/CAT", "Speed",
                                 "Picture", "Help"}));
  const QStringList help = {
      "VORQ Introduction", "Guided Tour", "IMAGE Help", "Telemetry", "Syntax", "Rules", "About..."};
  QStringList shown;
  // Index 7 is "Help", the last of the eight titles checked above. Separators carry no title and
  // are left out of the comparison.
  for (QAction* a : window_->menuBar()->actions()[7]->menu()->actions()) {
    if (!a->isSeparator()) shown << a->text();
  }
  EXPECT_EQ(shown, help);
}

TEST_F(WindowTest, MenuMarksFollowTheStationsOptions) {
  window_->RefreshMarks();
  // The marks must match the options of a station started without a setup file, so a changed
  // default has to be changed here as well.
  const int markedAtStart[] = {kCmdSound30Minutes, kCmdRetries10,     kCmdAgcSlow,
                               kCmdAveragingFast,  kCmdHits3,         kCmdCentre1500,
                               kCmdMarkerOn,       kCmdWaterfallSlow, kCmdWaterfallBlue,
                               kCmdTextColourOn,   kCmdTimestampOn,   kCmdSpeed45};
  const int clearAtStart[] = {kCmdSoundingMessageOn, kCmdTimestampTelemetry, kCmdSpeed6, kCmdAgcOff,
                              kCmdCentre1150,        kCmdWaterfallFast};
  for (int id : markedAtStart) EXPECT_TRUE(window_->Action(id)->isChecked()) << id;
  for (int id : clearAtStart) EXPECT_FALSE(window_->Action(id)->isChecked()) << id;

  // Chosen from the menu.
  window_->Action(kCmdWaterfallFast)->trigger();
  // The choice must reach the station's options as well as the mark. The waterfall speeds exclude
  // each other, so Slow loses its mark, whereas the sounding message below is a plain switch that
  // a second trigger turns off.
  EXPECT_EQ(station_->Opts().displayPeriodMs, 20);
  EXPECT_TRUE(window_->Action(kCmdWaterfallFast)->isChecked());
  EXPECT_FALSE(window_->Action(kCmdWaterfallSlow)->isChecked());
  window_->Action(kCmdSoundingMessageOn)->trigger();
  EXPECT_TRUE(window_->Action(kCmdSoundingMessageOn)->isChecked());
  window_->Action(kCmdSoundingMessageOn)->trigger();
  EXPECT_FALSE(window_->Action(kCmdSoundingMessageOn)->isChecked());

  // Changed by the station itself (a remote speed command): the marks move when the menu
  // opens.
  station_->Command(kCmdSpeed2);
  // Index 5 is "Speed". Emitting aboutToShow() by hand runs what opening the menu would run,
  // without a pop-up that waits for input.
  QMenu* speed = window_->menuBar()->actions()[5]->menu();
  emit speed->aboutToShow();
  EXPECT_TRUE(window_->Action(kCmdSpeed2)->isChecked());
  EXPECT_FALSE(window_->Action(kCmdSpeed45)->isChecked());
}

TEST_F(WindowTest, ToolTipsWithTheirExactTexts) {
  EXPECT_EQ(Client().Control(kIdRx)->toolTip(),
            QStringLiteral("Starts receiver (stops transmitter)"));
  EXPECT_EQ(Client().Control(kIdTx)->toolTip(), QStringLiteral("Starts transmitter"));
  EXPECT_EQ(
      Client().Control(kIdQtc)->toolTip(),
      QStringLiteral("Left click to send pre-defined message\n - Right click to edit message"));
  EXPECT_EQ(Client().HeardList()->toolTip(),
            QStringLiteral("Left click select callsign\n\nRight click to select command"));
  // Only a few texts are compared word for word; the rest of the row must at least have one.
  for (const int id : kButtonRow) EXPECT_FALSE(Client().Control(id)->toolTip().isEmpty()) << id;
}

TEST_F(WindowTest, PictureControlsShowTheStationsStatesAndReportClicks) {
  EXPECT_EQ(Client().Control(kIdRx)->State(), PictureState::kOn);
  EXPECT_EQ(Client().Control(kIdActive)->State(), PictureState::kOn);
  EXPECT_EQ(Client().Control(kIdTx)->State(), PictureState::kOff);
  // No Drain() is needed here: this click takes effect at once, unlike Enter and Escape in the TX
  // box.
  QTest::mouseClick(Client().Control(kIdPause), Qt::LeftButton);
  EXPECT_EQ(station_->State(), LinkState::kPaused);
  EXPECT_EQ(Client().Control(kIdPause)->State(), PictureState::kOn);
  EXPECT_EQ(Client().Control(kIdRx)->State(), PictureState::kOff);
  QTest::mouseClick(Client().Control(kIdActive), Qt::LeftButton);
  EXPECT_FALSE(station_->ActiveMode());
  EXPECT_EQ(Client().Control(kIdActive)->State(), PictureState::kOff);
  // Active mode is off at this point, yet the control turns green: it shows the state it was last
  // given and does not work it out from the mode.
  station_->Panes().ShowPicture(kIdActive, PictureState::kGreen);
  EXPECT_EQ(Client().Control(kIdActive)->State(), PictureState::kGreen);
}

TEST_F(WindowTest, CommandsMenuInsertsItsCharacterWithItsPicture) {
  QMenu* menu = window_->CommandsMenu();
  QStringList texts;
  int separators = 0;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) {
      ++separators;
      continue;
    }
    texts << a->text();
    EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
  }
  EXPECT_EQ(separators, 2);
  // An ASSERT, because front() and back() below need a list that is not empty.
  ASSERT_EQ(texts.size(), 15);
  EXPECT_EQ(texts.front(), QStringLiteral("Query SNR ( ? )"));
  EXPECT_EQ(texts.back(), QStringLiteral("Send image ( % )"));
  PutTx("Q2BBB", 5);
  // These menu actions are looked up by number: 4500 inserts "?" at the caret, here the end of the
  // text. The next one is triggered with a picture on the air and must insert nothing.
  window_->Action(4500)->trigger();
  EXPECT_EQ(TxText(), "Q2BBB?");
  station_->Flags().imageOnAir = true;
  window_->Action(4501)->trigger();
  EXPECT_EQ(TxText(), "Q2BBB?");
}

TEST_F(WindowTest, ReceivedTextShowsInItsColourAtTheSamePositions) {
  StationPanes& panes = station_->Panes();
  // The line end counts as two positions in the pane. The document must keep both, or each later
  // selection would be shifted by one for every line before it.
  panes.AppendToPane(PaneId::kRxScreen, "ab\r\ncd", Colour{220, 0, 0});
  panes.AppendToPane(PaneId::kRxScreen, "ef", Colour{0, 120, 0});
  QTextDocument* doc = Client().RxScreen()->document();
  EXPECT_EQ(QtToPane(doc->toRawText()), "ab\r\ncdef");
  QTextCursor at(doc);
  // charFormat() describes the character before the cursor. With "\r\n" at 2 and 3, "e" is at 6,
  // so position 7 reads its colour, and position 1 reads that of "a".
  at.setPosition(7);  // after "e": the second piece's colour
  EXPECT_EQ(at.charFormat().foreground().color(), QColor(0, 120, 0));
  at.setPosition(1);
  EXPECT_EQ(at.charFormat().foreground().color(), QColor(220, 0, 0));
  panes.SetSelection(PaneId::kRxScreen, 0, 2);
  EXPECT_EQ(Client().RxScreen()->textCursor().selectedText(), QStringLiteral("ab"));
  panes.AppendToPane(PaneId::kMonitorScreen, "monitor");
  EXPECT_EQ(Client().MonitorScreen()->toPlainText(), QStringLiteral("monitor"));
}

TEST_F(WindowTest, SelectAllFromThePopupPausesFirst) {
  station_->Panes().AppendToPane(PaneId::kRxScreen, "some text");
  window_->Action(kCmdRxSelectAll)->trigger();
  // The pause holds as soon as trigger() returns, without Drain(), and the selection covers the
  // whole text.
  EXPECT_EQ(station_->State(), LinkState::kPaused);
  EXPECT_EQ(Client().RxScreen()->textCursor().selectedText(), QStringLiteral("some text"));
}

TEST_F(WindowTest, DisplayTimerDrawsTwicePerTick) {
  // Lets paints still pending from the set-up happen now, so that they do not enter the count.
  QApplication::processEvents();
  const auto before = Client().Draws();
  station_->OnTimer(TimerId::kDisplay);
  window_->TimerTicked(TimerId::kDisplay);
  // Painted at once and limited to the waterfall. The two draws expected are the total for the
  // tick and this repaint together.
  Client().repaint(WaterfallArea(0));
  EXPECT_EQ(Client().Draws(), before + 2);
  // A pane repainting itself adds no line.
  Client().RxScreen()->repaint();
  EXPECT_EQ(Client().Draws(), before + 2);
}

}  // namespace
}  // namespace dalmire

namespace dalmire {
namespace {

// Adds nothing to the fixture; the separate name gives these tests their own suite.
class RecordMenuTest : public WindowFixture {};

TEST_F(RecordMenuTest, RecordReceiveAudioAsksTheProgramAndShowsWhatRuns) {
  QAction* record = window_->findChild<QAction*>(QStringLiteral("recordReceive"));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->text(), QStringLiteral("Record receive audio"));
  std::vector<bool> asked;
  bool starts = true;
  // The hook is told what the operator wants and answers whether a recording is now running. The
  // mark follows the answer, not the click.
  window_->onRecordReceive = [&](bool on) {
    asked.push_back(on);
    return on && starts;
  };
  record->trigger();
  EXPECT_TRUE(record->isChecked());
  record->trigger();
  EXPECT_FALSE(record->isChecked());
  // A recording that cannot start leaves the mark off.
  starts = false;
  record->trigger();
  EXPECT_FALSE(record->isChecked());
  // The third request is again for "on", because the mark was off after the second. With starts
  // false the answer is false, so the mark stays off although the program was asked.
  EXPECT_EQ(asked, (std::vector<bool>{true, false, true}));
}

}  // namespace
}  // namespace dalmire
