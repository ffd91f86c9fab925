/*
 * Drives dialogs, alert windows, help pages and text viewers through their real widgets and checks
 * the text, choices and results that come back. A modal call blocks, so a zero timer queued
 * beforehand acts from inside its event loop. An alert blocks a second thread instead, while the
 * test's own thread processes events so that the window can appear. The keying tests pass an
 * opener that yields no serial line and record messages in an event log, so a refusal is read as
 * text. Tests that need files make their own folder and delete it as their last step.
 */
#include "app/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/cp1252_text.h"
#include "app/qt_operator_ui.h"
#include "wiring/help_files.h"
#include "rig/radio_keying.h"
#include "rig/rig_settings.h"
#include "rig/serial_keyer.h"
#include "station/virtual_env.h"

namespace dalmire {
namespace {

// Two random numbers in the name keep runs side by side out of each other's files. Nothing removes
// the folder by itself: each caller ends with remove_all.
std::filesystem::path TempFolder() {
  std::random_device rd;
  auto folder = std::filesystem::temp_directory_path() /
                ("dalmire-gui-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(folder);
  return folder;
}

// The round trip must be exact even for 0x81, which Windows-1252 leaves undefined, and for "\r\n",
// which stays two units. The seven bytes therefore give seven units, and 0x80 lands at index 4.
TEST(PaneTextTest, OneUnitPerByteBothWays) {
  const std::string bytes = "a\r\nb\x80\xe9\x81";
  const QString shown = PaneToQt(bytes);
  EXPECT_EQ(shown.size(), 7);
  EXPECT_EQ(shown[4], QChar(0x20AC));  // euro sign
  EXPECT_EQ(QtToPane(shown), bytes);
  // The way back also takes text that no pane byte stands for: Qt's paragraph separator U+2029
  // becomes a plain "\n", and a character outside the code page becomes the single byte 0x1A, so
  // the length still matches.
  EXPECT_EQ(QtToPane(QStringLiteral("x\u2029y\u4e00")), std::string("x\ny\x1A"));
}

TEST(HelpPagesTest, InstalledWhereMissingAndNeverOverwritten) {
  const auto folder = TempFolder();
  const auto help = folder / "Help";
  std::filesystem::create_directories(help);
  { std::ofstream(help / "Rules.htm") << "mine"; }
  // The stream above is a temporary, closed at the end of its statement, so "Rules.htm" is on disk
  // by now. The result counts the pages written, not those present: the operator's own page is
  // left out.
  EXPECT_EQ(InstallHelpPages(help), 5);
  for (const char* name : HelpPageNames()) {
    EXPECT_GT(std::filesystem::file_size(help / name), 0u) << name;
  }
  std::ifstream rules(help / "Rules.htm");
  std::string text;
  std::getline(rules, text);
  EXPECT_EQ(text, "mine");
  // With every page in place a second call writes nothing, so it can be repeated without harm to
  // edited pages.
  EXPECT_EQ(InstallHelpPages(help), 0);
  std::filesystem::remove_all(folder);
}

// Covers both ways out of the dialog: accepting returns the edited text, rejecting returns an
// empty result. The Prop callback must fire while the dialog is still open, not when it closes.
TEST(IdentityDialogTest, OkGivesTheTextAndPropActsAtOnce) {
  QtOperatorUi ui;
  OperatorUi::FieldDialog field{1010, "Sounding message", "Enter message", "old", true, true,
                                false};
  std::vector<bool> propClicks;
  // EditField does not return until the dialog is closed, so the actions are queued first and run
  // in the dialog's own event loop. Without the timer the call would wait for an operator.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<IdentityDialog*>(w);
      // Top-level widgets include windows of other kinds and hidden ones, hence the cast and the
      // visibility test.
      if (d == nullptr || !d->isVisible()) continue;
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Sounding message"));
      EXPECT_EQ(d->Text(), QStringLiteral("old"));
      d->Prop()->click();
      d->SetText(QStringLiteral("line one\nline two"));
      d->accept();
    }
  });
  const auto result = ui.EditField(field, [&](bool on) { propClicks.push_back(on); });
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "line one\nline two");  // the station joins the lines
  // One click gives exactly one call, with the new state of the box; accepting the dialog adds no
  // second call.
  EXPECT_EQ(propClicks, std::vector<bool>{true});

  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<IdentityDialog*>(w); d != nullptr && d->isVisible()) d->reject();
    }
  });
  EXPECT_FALSE(ui.EditField(field, nullptr));
}

// The numbers in the entries are places in one list of devices shared by both directions, not rows
// of the boxes. The output list skips 1 and 2, so row and number differ there.
TEST(SoundcardDialogTest, InputsAndOutputsInTheirOwnListsWithTheChosenOnesSelected) {
  const std::vector<SoundcardDialog::Entry> inputs = {
      {0, "Default device of the sound server"}, {1, "USB Audio CODEC"},
      {2, "Monitor of USB Audio CODEC"}, {4, "Practice band (simulated)"}};
  const std::vector<SoundcardDialog::Entry> outputs = {
      {0, "Default device of the sound server"}, {3, "USB Audio CODEC"},
      {4, "Practice band (simulated)"}};
  SoundcardDialog dialog(inputs, outputs, 2, 3, nullptr);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("SELECT SOUNDCARD"));
  ASSERT_EQ(dialog.InputList()->count(), 4);
  ASSERT_EQ(dialog.OutputList()->count(), 3);
  EXPECT_EQ(dialog.OutputList()->findText(QStringLiteral("Monitor of USB Audio CODEC")), -1);
  EXPECT_EQ(dialog.Input(), 2);
  EXPECT_EQ(dialog.Output(), 3);
  // Row 2 of the outputs holds the entry numbered 4. Returning the row itself would give 2, which
  // is an input.
  dialog.OutputList()->setCurrentIndex(2);
  EXPECT_EQ(dialog.Output(), 4);  // the practice band's place in the station's list
  // A choice missing from its own list selects nothing and reads as -1: 9 is in neither list, and
  // 2 is found among the inputs only.
  SoundcardDialog outside(inputs, outputs, 9, 2, nullptr);  // 2 is no output
  EXPECT_EQ(outside.Input(), -1);
  EXPECT_EQ(outside.Output(), -1);
}

// ShowAlert is called from a second thread and holds it until the window is closed. The window
// belongs to the thread that runs the Qt events, so this test has to process them while it looks
// for the window.
TEST(AlertWindowTest, ShownOnTopAndReturnsWhenClosed) {
  QtOperatorUi ui;
  std::thread alert([&] { ui.ShowAlert("Q2BBB alert <b>text</b>"); });
  QMessageBox* box = nullptr;
  // At most 500 rounds with 5 ms of sleep each, so a window that never opens fails the test after
  // some seconds instead of hanging it.
  for (int i = 0; i < 500 && box == nullptr; ++i) {
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QStringLiteral("AlertWindow") && w->isVisible()) {
        box = qobject_cast<QMessageBox*>(w);
      }
    }
    if (box == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("ALERT"));
  EXPECT_EQ(box->text(), QStringLiteral("Q2BBB alert <b>text</b>"));
  // Plain text is set explicitly because a message box otherwise guesses the format, and the tags
  // in a received message would turn into bold type.
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(ui.OpenAlertCount(), 1u);
  box->button(QMessageBox::Ok)->click();
  // join() processes no events, so the click alone must have released the waiting thread; anything
  // still queued for this thread would leave both waiting.
  alert.join();
  EXPECT_EQ(ui.OpenAlertCount(), 0u);
}

// A network client sees each alert window open and close with one number, and closes one
// by that number as its OK button would: the waiting alert returns.
TEST(AlertWindowTest, ToldOpenAndClosedAndClosedByItsNumber) {
  QtOperatorUi ui;
  std::vector<std::string> told;
  ui.onAlertOpened = [&](std::uint64_t id, const std::string& text) {
    told.push_back("open " + std::to_string(id) + " " + text);
  };
  ui.onAlertClosed = [&](std::uint64_t id) { told.push_back("closed " + std::to_string(id)); };
  std::thread alert([&] { ui.ShowAlert("Q2BBB net at 20"); });
  // The opening is reported only once events are processed here, so the loop has to keep pumping
  // them and not merely sleep.
  while (told.empty()) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Numbers start at 0, so 1 belongs to no window. An unknown number and one already closed both
  // answer false, and neither adds a "closed" report.
  EXPECT_FALSE(ui.CloseAlert(1));  // no such alert
  EXPECT_TRUE(ui.CloseAlert(0));
  alert.join();
  EXPECT_EQ(ui.OpenAlertCount(), 0u);
  EXPECT_FALSE(ui.CloseAlert(0));  // already closed
  EXPECT_EQ(told, (std::vector<std::string>{"open 0 Q2BBB net at 20", "closed 0"}));
}

// The station asks for the alert's tone; the window itself makes no second sound.
TEST(AlertWindowTest, SoundsOnce) {
  QtOperatorUi ui;
  int sounds = 0;
  ui.onTone = [&] { ++sounds; };
  // This call accounts for the single sound expected at the end; opening and closing the window
  // must leave the count at 1.
  ui.Tone(800, 1500);
  std::thread alert([&] { ui.ShowAlert("Q2BBB alert"); });
  while (ui.OpenAlertCount() == 0) std::this_thread::yield();
  // The wait above processes no events and still ends, so an alert is counted before its window
  // can be seen. The window needs a loop of its own.
  QWidget* box = nullptr;
  while (box == nullptr) {
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QStringLiteral("AlertWindow") && w->isVisible()) box = w;
    }
  }
  // Closing the window by its frame must free the waiting thread just as the OK button does.
  box->close();
  alert.join();
  EXPECT_EQ(sounds, 1);
}

// Every prompt, however its words wrap in the font at hand, stands whole above the edit box.
TEST(IdentityDialogTest, PromptIsNeverCoveredByTheEditBox) {
  const OperatorUi::FieldDialog fields[] = {
      {1012, "Locator square and transmit power in dBm",
       "Enter locator square and radiated power in dBm, in the form eg. RF91ah30 ", "RF91ah30",
       true, false, false},
      {1008, "QTH, location", "Enter location", "here", true, false, false},
      {1010, "Sounding message", "Enter message", "old", true, true, false},
  };
  // The dialog is never shown, so its constructor must already have placed the widgets. The first
  // prompt is the long one that is likely to wrap; the others are short.
  for (const auto& field : fields) {
    SCOPED_TRACE(field.resource);
    IdentityDialog dialog(field, nullptr);
    QLabel* prompt = nullptr;
    for (QLabel* l : dialog.findChildren<QLabel*>()) {
      if (l->text() == QString::fromStdString(field.prompt)) prompt = l;
    }
    ASSERT_NE(prompt, nullptr);
    QWidget* edit = dialog.findChild<QWidget*>(QStringLiteral("edit%1").arg(field.resource));
    ASSERT_NE(edit, nullptr);
    // A label lower than heightForWidth() at its present width would cut off its last wrapped
    // line, even if it did not touch the edit box.
    EXPECT_GE(prompt->height(), prompt->heightForWidth(prompt->width()));
    EXPECT_LE(prompt->geometry().bottom(), edit->y());
    EXPECT_LE(edit->geometry().bottom(), dialog.height());
  }
}

TEST(HelpBrowserTest, ShowsTheInstalledPageAndFollowsItsLinks) {
  const auto folder = TempFolder();
  InstallHelpPages(folder);
  HelpBrowser browser(folder / "VORQhelp.htm", nullptr);
  EXPECT_EQ(browser.windowTitle(), QStringLiteral("DALMIRE v0.42 - VORQ introduction"));
  EXPECT_FALSE(browser.View()->toPlainText().isEmpty());
  // The relative address is resolved against the page on view, as for a click on a link, and the
  // title has to follow the new page.
  browser.View()->setSource(QUrl(QStringLiteral("Rules.htm")));
  EXPECT_EQ(browser.windowTitle(), QStringLiteral("DALMIRE v0.42 - Rules of the road"));
  EXPECT_TRUE(browser.View()->isReadOnly());
  std::filesystem::remove_all(folder);
}

// The links at the top of each page read apart, not as one run of words.
TEST(HelpBrowserTest, TopLinksStandApart) {
  const auto folder = TempFolder();
  InstallHelpPages(folder);
  for (const char* name : HelpPageNames()) {
    SCOPED_TRACE(name);
    HelpBrowser browser(folder / name, nullptr);
    // The first line of the plain text is the row of links. Comparing the whole line shows that
    // every page carries the same links in the same order.
    const QString first = browser.View()->toPlainText().section(u'\n', 0, 0);
    EXPECT_EQ(first.trimmed().toStdString(),
              "Introduction \u00b7 Guided tour \u00b7 Syntax \u00b7 Rules \u00b7 Pictures \u00b7 "
              "Telemetry");
  }
  std::filesystem::remove_all(folder);
}

// Tags must come out as typed, and "\r\n" as a single line break. Binary mode keeps the two bytes
// as written on any platform.
TEST(TextViewerTest, ReadOnlyPlainText) {
  const auto folder = TempFolder();
  { std::ofstream(folder / "msg.txt", std::ios::binary) << "<b>hi</b>\r\nthere"; }
  const auto text = ReadTextFile(folder / "msg.txt", 1 << 20);
  ASSERT_TRUE(text);
  TextViewer viewer(QStringLiteral("msg.txt"), *text, nullptr);
  EXPECT_TRUE(viewer.View()->isReadOnly());
  EXPECT_EQ(viewer.View()->toPlainText(), QStringLiteral("<b>hi</b>\nthere"));
  // A missing file and a folder both give an empty result, so the caller has one failure to
  // handle.
  EXPECT_FALSE(ReadTextFile(folder / "missing.txt", 100));
  EXPECT_FALSE(ReadTextFile(folder, 100));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace dalmire

namespace dalmire {
namespace {

// The opener returns a null line, so Apply cannot succeed here. Radio buttons write to the keyer
// on each click, while Apply is the step that opens the port.
TEST(PttCatDialogTest, ChoicesActAtOnceAndAFailedApplyKeepsTheDialogOpen) {
  StationSettings settings;
  settings.comPort = "/dev/ttyUSB";
  settings.rigIndex = 6;
  SerialKeyer keyer;
  EventLog log;
  RecordingUi ui(log);
  KeyingSetup logic(settings, keyer, ui, {"/dev/ttyS0", "/dev/ttyUSB1"},
                     [](const ComPortSettings&) { return std::unique_ptr<SerialLine>(); });
  PttCatDialog dialog(logic, nullptr);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("PTT/CAT settings"));
  EXPECT_EQ(dialog.Ports()->currentText(), QStringLiteral("/dev/ttyUSB1"));
  EXPECT_EQ(dialog.Rigs()->currentText(), QStringLiteral("76,ICOM 7200"));
  EXPECT_EQ(dialog.Rigs()->count(), 17);
  EXPECT_TRUE(dialog.findChild<QRadioButton*>(QStringLiteral("radio4007"))->isChecked());

  dialog.findChild<QRadioButton*>(QStringLiteral("radio4006"))->click();  // Use CAT
  EXPECT_TRUE(keyer.catOn);
  EXPECT_FALSE(keyer.catFromFile);

  // Shown first because isVisible() is false for a dialog never shown: the check after Apply would
  // fail, and the one after Cancel would prove nothing.
  dialog.show();
  dialog.findChild<QPushButton*>(QStringLiteral("button1"))->click();  // Apply
  EXPECT_TRUE(dialog.isVisible());
  // The refusal goes to the recording UI as one event, so no message box stops the test.
  EXPECT_EQ(log.Events(),
            (std::vector<std::string>{
                "message Comport Error: Comport already open or no comport available"}));
  dialog.findChild<QPushButton*>(QStringLiteral("button342"))->click();  // Cancel
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(keyer.catOn);  // a choice already made stays
}

}  // namespace
}  // namespace dalmire

namespace dalmire {
namespace {

// The search narrows the model list as it is typed. Each list item carries its Hamlib model number
// as data, which the later steps use to pick a radio without depending on its row.
TEST(PttCatDialogTest, HamlibModelsAreFoundByMakerAndModelAndTestPttAnswers) {
  StationSettings settings;
  RadioKeying keying;
  RigSettings rig;
  rig.model = 3073;
  EventLog log;
  RecordingUi ui(log);
  KeyingSetup logic(settings, keying, rig, ui, {"/dev/ttyUSB0"},
                     [](const ComPortSettings&) { return std::unique_ptr<SerialLine>(); });
  PttCatDialog dialog(logic, nullptr, &keying, &rig);
  QComboBox* models = dialog.HamlibModelList();
  EXPECT_EQ(models->currentText(), QStringLiteral("Icom IC-7300 (3073)"));
  auto* search = dialog.findChild<QLineEdit*>(QStringLiteral("hamlibSearch"));
  struct Case {
    QString typed;
    QString first;
  };
  // Words match regardless of case and may be parts of a name: "icom 705" finds "Icom IC-705"
  // although "IC-" stands between them. Only the first row is compared, as further matches may
  // follow.
  const Case cases[] = {
      {QStringLiteral("icom 705"), QStringLiteral("Icom IC-705 (3085)")},
      {QStringLiteral("FT-991"), QStringLiteral("Yaesu FT-991 (1035)")},
      {QStringLiteral("kenwood 590sg"), QStringLiteral("Kenwood TS-590SG (2037)")},
      {QStringLiteral("rigctl"), QStringLiteral("Hamlib NET rigctl (2)")},
  };
  for (const auto& c : cases) {
    search->setText(c.typed);
    EXPECT_EQ(models->itemText(0), c.first) << c.typed.toStdString();
  }
  search->setText(QStringLiteral("no such radio"));
  EXPECT_EQ(models->count(), 0);

  // The dummy rig, chosen by the search, keyed by Test PTT.
  search->setText(QStringLiteral("hamlib dummy"));
  models->setCurrentIndex(models->findData(1));
  dialog.findChild<QRadioButton*>(QStringLiteral("radioHamlib"))->click();
  EXPECT_EQ(keying.way, KeyingWay::kSerial);  // Hamlib is taken with Apply only
  dialog.findChild<QPushButton*>(QStringLiteral("testPtt"))->click();
  auto* result = dialog.findChild<QLabel*>(QStringLiteral("testPttResult"));
  // Test PTT hands the chosen model to the Hamlib keyer within the click; the answer from the
  // radio arrives later.
  EXPECT_EQ(keying.hamlib.Config().model, 1);
  // qWait runs the event loop, through which the answer reaches the label. 400 rounds of 50 ms
  // give it about 20 seconds.
  for (int i = 0; i < 400 && !result->text().startsWith(QStringLiteral("Test PTT")); ++i) {
    QTest::qWait(50);
  }
  EXPECT_EQ(result->text(),
            QStringLiteral("Test PTT: the radio keyed and unkeyed through Hamlib."));
  EXPECT_EQ(keying.hamlib.LastPtt(), false);
  EXPECT_EQ(keying.way, KeyingWay::kSerial);

  dialog.findChild<QRadioButton*>(QStringLiteral("radioVox"))->click();
  dialog.findChild<QPushButton*>(QStringLiteral("testPtt"))->click();
  // There is nothing to key, so this answer is ready as soon as the click returns and needs no
  // wait.
  EXPECT_EQ(result->text(),
            QStringLiteral("No keying (VOX): nothing to key; the radio keys itself on the audio."));
  EXPECT_EQ(rig.way, KeyingWay::kSerial);
}

// Test PTT tries the dialog's choices without keeping them: after Cancel the station keys
// as before and the rig file would be written as it was read; Apply keeps them.
TEST(PttCatDialogTest, TestPttKeepsNothingUntilApply) {
  for (const bool apply : {false, true}) {
    SCOPED_TRACE(apply ? "Apply" : "Cancel");
    StationSettings settings;
    RadioKeying keying;
    RigSettings rig;
    rig.model = 3073;
    rig.port = "/dev/ttyUSB0";
    // Taken before the dialog exists, as the text that Cancel must reproduce exactly.
    const std::string file = FormatRigSettings(rig);
    EventLog log;
    RecordingUi ui(log);
    KeyingSetup logic(settings, keying, rig, ui, {"/dev/ttyUSB0"},
                       [](const ComPortSettings&) { return std::unique_ptr<SerialLine>(); });
    {
      PttCatDialog dialog(logic, nullptr, &keying, &rig);
      dialog.show();
      dialog.HamlibModelList()->setCurrentIndex(dialog.HamlibModelList()->findData(1));
      // The port is emptied as well, so after Cancel both a changed model and a changed port must
      // be back at their old values.
      dialog.findChild<QComboBox*>(QStringLiteral("hamlibPort"))->setCurrentText(QString());
      dialog.findChild<QRadioButton*>(QStringLiteral("radioHamlib"))->click();
      dialog.findChild<QPushButton*>(QStringLiteral("testPtt"))->click();
      auto* result = dialog.findChild<QLabel*>(QStringLiteral("testPttResult"));
      for (int i = 0; i < 400 && !result->text().startsWith(QStringLiteral("Test PTT")); ++i) {
        QTest::qWait(50);
      }
      EXPECT_EQ(result->text(),
                QStringLiteral("Test PTT: the radio keyed and unkeyed through Hamlib."));
      dialog.findChild<QPushButton*>(apply ? QStringLiteral("button1") : QStringLiteral("button342"))
          ->click();
    }
    // Called after the block has destroyed the dialog, in both the Apply and the Cancel pass.
    logic.Closed();
    if (apply) {
      EXPECT_EQ(keying.way, KeyingWay::kHamlib);
      EXPECT_EQ(keying.hamlib.Config().model, 1);
      EXPECT_EQ(FormatRigSettings(rig).find("keying=hamlib\nrig_model=1\n") != std::string::npos,
                true)
          << FormatRigSettings(rig);
    } else {
      EXPECT_EQ(keying.way, KeyingWay::kSerial);
      // The trial had loaded model 1; 0 is the value a fresh RadioKeying starts with, so Cancel
      // has to undo more than the choice of keying way.
      EXPECT_EQ(keying.hamlib.Config().model, 0);
      EXPECT_EQ(FormatRigSettings(rig), file);
    }
    // front() is evaluated only when the check fails, so it is not called on an empty list.
    EXPECT_TRUE(log.Events().empty()) << log.Events().front();
  }
}

}  // namespace
}  // namespace dalmire
