/*
 * Connects the station to the Qt widgets of its main window. Clicks, keys and menu choices go to
 * the station as commands or posted clicks, while the station's panes report changes through the
 * On... methods, which bring the widgets into line. The pane text and the heard list thus have
 * their master copy in the panes, and menu marks are read back from the station. A short timer
 * drains the station's requests on the window's thread. The menu bar is added by a separate call,
 * once the settings have been read.
 */
#include "app/main_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QMenuBar>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QToolTip>

#include "app/cp1252_text.h"
#include "app/picture_images.h"
#include "station/control_ids.h"
#include "station/station.h"

namespace dalmire {

namespace {

constexpr int kDrainPeriodMs = 10;
// Key of the heard list in kToolTips. The list gets its tooltip and event filter apart from the
// loop over the picture controls.
constexpr int kHeardListId = 350;
constexpr int kToolTipWidth = 220;

struct ToolTip {
  int control;
  const char* text;
};
constexpr ToolTip kToolTips[] = {
    {kHeardListId, "Left click select callsign\n\nRight click to select command"},
    {kIdRx, "Starts receiver (stops transmitter)"},
    {kIdTx, "Starts transmitter"},
    {kIdPause, "Stops receiver or transmitter"},
    {kIdMsgRx,
     "Message available when red\n - Click to read message (when red)\n - Click to see working "
     "folder (when dark)"},
    {kIdSound, "Click to start periodic Sounding"},
    {kIdSave,
     "EMERGENCY SAVE for encoded files only\n\nSave raw samples to 'emergency.enc.RS' file  if "
     "SELCAL button does not turn green or if part of the header is corrupted."},
    {kIdActive,
     "Click to enable/disable Active mode\n  - Light blue when Active\n  - Green when incoming "
     "traffic"},
    {kIdQth, "Left click to send location message\n - Right click to edit message"},
    {kIdQtc, "Left click to send pre-defined message\n - Right click to edit message"},
};

QColor ToQColor(Colour c) { return QColor(c.r, c.g, c.b); }

}  // namespace

// A control without an entry gets an empty string, which eventFilter treats as having no tooltip
// to show.
QString ToolTipText(int control) {
  for (const auto& t : kToolTips) {
    if (t.control == control) return QString::fromLatin1(t.text);
  }
  return {};
}

// Measures each line by itself in the given font, so a long text of short lines stays plain. One
// line over the limit turns the whole text into a table of fixed width, in which Qt wraps it.
QString ShownToolTip(const QString& text, const QFont& font) {
  const QFontMetrics metrics(font);
  int widest = 0;
  for (const QString& line : text.split(u'\n')) {
    widest = std::max(widest, metrics.horizontalAdvance(line));
  }
  if (widest <= kToolTipWidth) return text;
  // Wrapped as rich text, which would drop the blanks that start a line and fold double
  // blanks: pre-wrap keeps them, and the line breaks.
  return QStringLiteral(
             "<table width=\"%1\"><tr><td><p style=\"white-space:pre-wrap\">%2</p></td></tr>"
             "</table>")
      .arg(kToolTipWidth)
      .arg(text.toHtmlEscaped());
}

MainWindow::MainWindow(Station& station) : station_(station) {
  setObjectName(QStringLiteral("VORQ"));
  setWindowTitle(QString::fromLatin1(kTitleBase));
  // Tooltips show also while another window is active.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  client_ = new ClientArea(station, this);
  setCentralWidget(client_);

  for (const auto& [id, control] : client_->Controls()) {
    control->setToolTip(ToolTipText(id));
    control->installEventFilter(this);
  }
  client_->HeardList()->setToolTip(ToolTipText(kHeardListId));
  client_->HeardList()->installEventFilter(this);

  BuildPopups();
  ConnectControls();
  // Called by hand because the panes have no view yet, so entries already in the heard list would
  // not be reported.
  OnHeardListChanged();

  ShowBrightness();
  QSlider* track = client_->TrackBar();
  // Connected after the first ShowBrightness, so setting the slider's starting value does not run
  // this handler. A later change stores the value and hands the focus back to the TX box.
  connect(track, &QSlider::valueChanged, this, [this](int value) {
    station_.Settings().waterfallBrightness = value;
    OnFocusTxBox();
  });

  // From here on the panes can call the On... methods, which reach the widgets through client_, so
  // the widgets have to exist by now.
  station_.Panes().SetView(this);
  connect(&drain_, &QTimer::timeout, this, [this] { station_.DrainRequests(); });
  drain_.start(kDrainPeriodMs);
  client_->TxBox()->setFocus();
}

// Runs before Qt deletes the child widgets, so the panes hold no pointer to a window that is going
// away. The station is held by reference and must outlive the window.
MainWindow::~MainWindow() { station_.Panes().SetView(nullptr); }

// Menu bar items are found only after AttachMenuBar has run; the popup items are there from
// construction. Callers must be ready for null.
QAction* MainWindow::Action(int id) const {
  const auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

void MainWindow::ConnectControls() {
  for (const auto& [id, control] : client_->Controls()) {
    connect(control, &PictureControl::clicked, this, [this](int c) { station_.Command(c); });
    // A right click has a meaning on two controls, where it opens the editing command; on the
    // others it is ignored.
    connect(control, &PictureControl::rightClicked, this, [this](int c, QPoint) {
      if (c == kIdQtc) station_.Command(kCmdEditQtcMessage);
      if (c == kIdQth) station_.Command(kCmdQth);
    });
  }
  TxBoxWidget* tx = client_->TxBox();
  // Enter and Escape count as clicks on the TX and RX controls, but they are posted to the panes'
  // request queue, whereas a mouse click calls Command directly.
  connect(tx, &TxBoxWidget::enterPressed, this, [this] {
    station_.Panes().Requests().PostClick(kIdTx);
    OnFocusTxBox();
  });
  connect(tx, &TxBoxWidget::escapePressed, this, [this] {
    station_.Panes().Requests().PostClick(kIdRx);
    OnFocusTxBox();
  });
  connect(client_, &ClientArea::squelchClicked, this,
          [this](int level) { station_.Rx().Decoder().SetSquelchLevel(level); });

  QListWidget* list = client_->HeardList();
  // Qt also sends this signal when the program changes the row. Without the syncingList_ test,
  // refreshing the list would type a callsign into the TX box.
  connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!syncingList_) InsertHeard(row);
  });
  // For a scrolling widget the point is given in viewport coordinates, so the viewport has to map
  // it to the screen.
  connect(client_->RxScreen(), &QWidget::customContextMenuRequested, this,
          [this](QPoint at) { rxMenu_->popup(client_->RxScreen()->viewport()->mapToGlobal(at)); });
  connect(client_->MonitorScreen(), &QWidget::customContextMenuRequested, this, [this](QPoint at) {
    monitorMenu_->popup(client_->MonitorScreen()->viewport()->mapToGlobal(at));
  });
  connect(list, &QWidget::customContextMenuRequested, this,
          [this, list](QPoint at) { commandsMenu_->popup(list->viewport()->mapToGlobal(at)); });

  // F1 reaches the window from whichever control has the focus.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  help->setContext(Qt::WindowShortcut);
  connect(help, &QShortcut::activated, this, [this] {
    // F1 inserts the row that is already current, for which currentRowChanged sends no signal. It
    // needs Active mode and no image on the air; with no current row, InsertHeard gets -1 and
    // returns.
    if (station_.Flags().imageOnAir.load() || !station_.ActiveMode()) return;
    InsertHeard(client_->HeardList()->currentRow());
  });
}

// Makes the row the selected one in the panes, then puts its entry into the TX box. A row of -1,
// which Qt reports when nothing is current, is ignored.
void MainWindow::InsertHeard(int row) {
  if (row < 0) return;
  StationPanes& panes = station_.Panes();
  // The panes are told only when their selection differs, which it need not when F1 repeats the
  // current row. The flag keeps a resulting list update from calling back into this method.
  if (static_cast<std::size_t>(row) != panes.Heard().Selected()) {
    syncingList_ = true;
    panes.SelectHeard(static_cast<std::size_t>(row));
    syncingList_ = false;
  }
  // Tested after the selection, so during an image the operator can still pick a station, but no
  // text is inserted.
  if (station_.Flags().imageOnAir.load(std::memory_order_relaxed)) return;
  const std::string entry(panes.Heard().Entry(static_cast<std::size_t>(row)));
  if (entry.empty()) return;
  // The entry goes in at the caret, which may be in the middle of the text; afterwards the caret
  // is sent to the end of the whole box, ready for typing.
  panes.InsertAtCaret(PaneId::kTxBox, entry);
  panes.FocusTxBox();
  panes.CaretToEnd(PaneId::kTxBox);
  panes.ScrollCaretIntoView(PaneId::kTxBox);
}

// Without a parent the menu is a popup owned by the window. The marks are refreshed just before it
// opens, because the station's state can change by other ways than the menus.
QMenu* MainWindow::AddMenu(QMenu* parent, const QString& title) {
  QMenu* menu = parent != nullptr ? parent->addMenu(title) : new QMenu(title, this);
  connect(menu, &QMenu::aboutToShow, this, &MainWindow::RefreshMarks);
  return menu;
}

// Ties a menu item to a command number. If a number is used twice, actions_ keeps the later item,
// and Action and RefreshMarks reach that one alone.
QAction* MainWindow::AddItem(QMenu* menu, int id, const QString& text, bool checkable) {
  QAction* action = menu->addAction(text);
  action->setData(id);
  action->setCheckable(checkable);
  actions_[id] = action;
  connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
  return action;
}

// The exclusive group lets Qt clear the old mark as soon as another item is chosen; RefreshMarks
// then sets the marks from the station. The submenu owns the group.
void MainWindow::AddRadioGroup(QMenu* menu, const QString& title,
                               std::initializer_list<std::pair<int, const char*>> items) {
  QMenu* sub = AddMenu(menu, title);
  auto* group = new QActionGroup(sub);
  group->setExclusive(true);
  for (const auto& [id, text] : items)
    group->addAction(AddItem(sub, id, QString::fromLatin1(text), true));
}

// Long but flat: the menus item by item in the order they show, as the operator reads them.
void MainWindow::BuildMenuBar() {
  menuBar_ = new QMenuBar(this);
  auto top = [this](const char* title) {
    QMenu* menu = menuBar_->addMenu(QString::fromLatin1(title));
    connect(menu, &QMenu::aboutToShow, this, &MainWindow::RefreshMarks);
    return menu;
  };
  QMenu* file = top("File");
  AddItem(file, kCmdOpenHeardLog, QStringLiteral("Open Heard station log"));
  AddItem(file, kCmdClearHeardLog, QStringLiteral("Clear Heard station log"));
  file->addSeparator();
  AddItem(file, kCmdFileToSend, QStringLiteral("File to send"));
  file->addSeparator();
  AddItem(file, kCmdLaunchPlotter, QStringLiteral("Launch Zanthor"));
  AddItem(file, kCmdRefreshDirectories, QStringLiteral("Refresh directories"));
  file->addSeparator();
  // Made without AddItem, since it has no command number: RefreshMarks leaves its mark alone, and
  // it is found by object name.
  QAction* record = file->addAction(QStringLiteral("Record receive audio"));
  record->setObjectName(QStringLiteral("recordReceive"));
  record->setCheckable(true);
  connect(record, &QAction::toggled, this, [this, record](bool on) {
    // The handler answers whether recording is now running. If a start fails, on is true and
    // running false, so the mark is taken back. With no handler the answer is false, so the item
    // cannot stay checked.
    const bool running = onRecordReceive ? onRecordReceive(on) : false;
    if (running != on) {
      // Blocked so that putting the mark back does not send toggled and call the handler a second
      // time.
      const QSignalBlocker block(record);
      record->setChecked(running);
    }
  });

  QAction* adif = file->addAction(QStringLiteral("Export heard log as ADIF…"));
  adif->setObjectName(QStringLiteral("exportAdif"));
  // The handler is looked up when the item is chosen, not when the menu is built, so it can be set
  // afterwards; until then the item does nothing.
  connect(adif, &QAction::triggered, this, [this] {
    if (onExportAdif) onExportAdif();
  });

  QMenu* options = top("Options");
  AddItem(options, kCmdCallsign, QStringLiteral("Callsign"));
  AddItem(options, kCmdQth, QStringLiteral("Location (QTH)"));
  AddItem(options, kCmdLocator, QStringLiteral("Locator square and radiated power"));
  AddItem(options, kCmdSoundingMessage, QStringLiteral("Sounding message"));
  AddItem(options, kCmdSoundingMessageOn, QStringLiteral("Sounding message ON"), true);
  AddItem(options, kCmdTimestampTelemetry, QStringLiteral("Timestamp telemetry frames"), true);
  QAction* txLimit = options->addAction(QStringLiteral("Transmit limit…"));
  txLimit->setObjectName(QStringLiteral("txLimit"));
  connect(txLimit, &QAction::triggered, this, [this] {
    if (onTxLimit) onTxLimit();
  });
  QAction* network = options->addAction(QStringLiteral("Network interface…"));
  network->setObjectName(QStringLiteral("networkInterface"));
  connect(network, &QAction::triggered, this, [this] {
    if (onNetworkInterface) onNetworkInterface();
  });
  options->addSeparator();
  AddRadioGroup(options, QStringLiteral("SOUND interval (press SOUND again to restart)"),
                {{kCmdSound1Minute, "1 minute"},
                 {kCmdSound10Minutes, "10 minutes"},
                 {kCmdSound30Minutes, "30 minutes"}});
  AddRadioGroup(options, QStringLiteral("TX reply retries"),
                {{kCmdRetries10, "10 (default)"}, {kCmdRetries20, "20"}, {kCmdRetries100, "100"}});
  AddRadioGroup(options, QStringLiteral("AGC"),
                {{kCmdAgcOff, "Off"}, {kCmdAgcFast, "Fast"}, {kCmdAgcSlow, "Slow"}});
  AddRadioGroup(options, QStringLiteral("Symbol Averaging"),
                {{kCmdAveragingFast, "Fast"}, {kCmdAveragingSlow, "Slow"}});
  AddItem(options, kCmdDeepReceiver, QStringLiteral("Deep receiver"), true);
  AddRadioGroup(options, QStringLiteral("Peaks \"hit parade\" count"),
                {{kCmdHits3, "At least 3"}, {kCmdHits6, "At least 6"}});
  AddRadioGroup(options, QStringLiteral("Centre frequency"),
                {{kCmdCentre1150, "1150Hz"}, {kCmdCentre1500, "1500Hz"}});

  QMenu* display = top("Display");
  AddRadioGroup(display, QStringLiteral("Symbol marker"),
                {{kCmdMarkerOn, "On"}, {kCmdMarkerOff, "Off"}});
  AddRadioGroup(display, QStringLiteral("Waterfall speed"),
                {{kCmdWaterfallFast, "Fast"}, {kCmdWaterfallSlow, "Slow"}});
  AddRadioGroup(display, QStringLiteral("Waterfall colour"),
                {{kCmdWaterfallBlue, "Blue"}, {kCmdWaterfallGreen, "Green"}});
  AddRadioGroup(display, QStringLiteral("Text colour"),
                {{kCmdTextColourOn, "ON"}, {kCmdTextColourOff, "OFF"}});
  AddRadioGroup(display, QStringLiteral("10 minute timestamp"),
                {{kCmdTimestampOn, "ON"}, {kCmdTimestampOff, "OFF"}});

  QMenu* soundcard = top("Soundcard");
  AddItem(soundcard, kCmdAudioDevices, QStringLiteral("Audio devices"));
  AddItem(soundcard, kCmdSelectSoundcard, QStringLiteral("Select soundcard"));

  // Sits on the bar itself and acts at once, with no menu beneath. AddItem needs a menu, so the
  // entry in actions_ and the connection are made here.
  QAction* ptt = menuBar_->addAction(QStringLiteral("PTT/CAT"));
  ptt->setData(kCmdPttCat);
  actions_[kCmdPttCat] = ptt;
  connect(ptt, &QAction::triggered, this, [this] { RunCommand(kCmdPttCat); });

  QMenu* speed = top("Speed");
  // The speeds stand directly in the top menu. AddRadioGroup would put them one level down in a
  // submenu, so the group is made by hand.
  auto* speeds = new QActionGroup(speed);
  for (const auto& [id, text] :
       {std::pair{kCmdSpeed6, "6 baud"}, std::pair{kCmdSpeed45, "4.5 baud"},
        std::pair{kCmdSpeed3, "3 baud"}, std::pair{kCmdSpeed2, "2 baud"}}) {
    speeds->addAction(AddItem(speed, id, QString::fromLatin1(text), true));
  }

  QMenu* picture = top("Picture");
  AddItem(picture, kCmdSendFilePic, QStringLiteral("Send File Pic"));
  AddItem(picture, kCmdSendWebcamPic, QStringLiteral("Send Webcam Pic"));
  AddItem(picture, kCmdReceivePic, QStringLiteral("Receive Pic"));

  QMenu* help = top("Help");
  AddItem(help, kCmdHelpIntro, QStringLiteral("VORQ Introduction"));
  AddItem(help, kCmdHelpTour, QStringLiteral("Guided Tour"));
  AddItem(help, kCmdHelpImages, QStringLiteral("IMAGE Help"));
  AddItem(help, kCmdHelpTelemetry, QStringLiteral("Telemetry"));
  AddItem(help, kCmdHelpSyntax, QStringLiteral("Syntax"));
  AddItem(help, kCmdHelpRules, QStringLiteral("Rules"));
  help->addSeparator();
  AddItem(help, kCmdAbout, QStringLiteral("About..."));
}

void MainWindow::BuildPopups() {
  rxMenu_ = AddMenu(nullptr, QStringLiteral("RX screen edit"));
  rxMenu_->setObjectName(QStringLiteral("POPMENU"));
  AddItem(rxMenu_, kCmdRxCopy, QStringLiteral("Copy"));
  AddItem(rxMenu_, kCmdRxPaste, QStringLiteral("Paste"));
  AddItem(rxMenu_, kCmdRxSelectAll, QStringLiteral("Select All"));

  monitorMenu_ = AddMenu(nullptr, QStringLiteral("Monitor screen edit"));
  monitorMenu_->setObjectName(QStringLiteral("POPMENUMONITOR"));
  AddItem(monitorMenu_, kCmdMonitorCopy, QStringLiteral("Copy"));
  AddItem(monitorMenu_, kCmdMonitorPaste, QStringLiteral("Paste"));
  AddItem(monitorMenu_, kCmdMonitorSelectAll, QStringLiteral("Select All"));

  commandsMenu_ = AddMenu(nullptr, QStringLiteral("Commands"));
  commandsMenu_->setObjectName(QStringLiteral("POPMENUCOMMANDS"));
  for (const auto& item : kCommandItems) {
    // A command number of 0 in the table marks a separator.
    if (item.id == 0) {
      commandsMenu_->addSeparator();
      continue;
    }
    QAction* action = AddItem(commandsMenu_, item.id, QString::fromLatin1(item.text));
    action->setIcon(CommandIcon(item.picture, item.character));
    // Set explicitly because some platforms and application settings leave icons out of menus.
    action->setIconVisibleInMenu(true);
  }
}

void MainWindow::ShowBrightness() {
  // Read back, so that a setting outside the track bar's range is clamped, and saved so.
  QSlider* track = client_->TrackBar();
  track->setValue(station_.Settings().waterfallBrightness);
  station_.Settings().waterfallBrightness = track->value();
}

void MainWindow::AttachMenuBar() {
  // Makes a second call harmless: building again would add a new set of actions and replace those
  // in actions_.
  if (menuBar_ != nullptr) return;
  // The window was made before the station read its setup file.
  ShowBrightness();
  BuildMenuBar();
  setMenuBar(menuBar_);
  RefreshMarks();
}

void MainWindow::RefreshMarks() {
  for (const auto& [id, action] : actions_) {
    // Qt flips a checkable item on the click itself, before the station has decided, so the
    // station's answer overrides it. setChecked does not send triggered, so no command is run from
    // here.
    if (action->isCheckable()) action->setChecked(station_.IsChecked(id));
  }
}

void MainWindow::UpdateTitle() {
  QString title = PaneToQt(station_.WindowTitle());
  // The dial text follows after three blanks; while it is empty, the station's title stands alone.
  if (!dial_.empty()) title += QStringLiteral("   ") + QString::fromStdString(dial_);
  setWindowTitle(title);
}

void MainWindow::SetDial(const std::string& dial) {
  // An unchanged dial leaves the window title untouched, so this can be called repeatedly at
  // little cost.
  if (dial == dial_) return;
  dial_ = dial;
  UpdateTitle();
}

// Copy and paste on the two screens are done here, because the clipboard and the visible selection
// belong to the widgets. Each number then goes on to the station, including these four.
void MainWindow::RunCommand(int id) {
  switch (id) {
    case kCmdRxCopy:
      client_->RxScreen()->copy();
      break;
    case kCmdMonitorCopy:
      client_->MonitorScreen()->copy();
      break;
    case kCmdRxPaste:
      PasteInto(PaneId::kRxScreen);
      break;
    case kCmdMonitorPaste:
      PasteInto(PaneId::kMonitorScreen);
      break;
    default:
      break;
  }
  station_.Command(id);
  // Has to follow Command, since the title is read back from the station after the callsign
  // dialogue.
  if (id == kCmdCallsign) UpdateTitle();
  RefreshMarks();
}

void MainWindow::PasteInto(PaneId pane) {
  const QString text = QApplication::clipboard()->text();
  if (text.isEmpty()) return;
  // At the caret the operator sees.
  const QTextCursor cursor = Pane(pane)->textCursor();
  StationPanes& panes = station_.Panes();
  // Anchor and position both go over, so a marked range is carried with its direction; for a bare
  // caret the two are equal. The text is then inserted in the pane rather than the widget, which
  // keeps the two from drifting apart.
  panes.SetSelection(pane, static_cast<std::size_t>(cursor.anchor()),
                     static_cast<std::size_t>(cursor.position()));
  panes.InsertAtCaret(pane, QtToPane(text));
}

void MainWindow::TimerTicked(TimerId id) {
  if (id == TimerId::kDisplay) client_->DisplayTick();
}

// Any pane other than the monitor gives the RX screen, even the TX box, so callers must deal with
// the TX box first.
QTextEdit* MainWindow::Pane(PaneId pane) const {
  return pane == PaneId::kMonitorScreen ? client_->MonitorScreen() : client_->RxScreen();
}

// Repeats in the widget a replacement made in the pane. Positions are used unconverted, so one
// pane character has to be one character in the document. The TX box is left out because it
// follows its own change report.
void MainWindow::OnTextReplaced(PaneId pane, std::size_t position, std::size_t removed,
                                std::string_view text, Colour colour) {
  if (pane == PaneId::kTxBox) return;
  QTextEdit* edit = Pane(pane);
  QTextCursor cursor(edit->document());
  // Qt counts the closing paragraph mark, so the last valid position is one less: "abc" counts 4
  // and ends at 3. Replacing 5 characters from position 2 there selects 2 to 3, instead of a range
  // Qt would refuse.
  const int end = edit->document()->characterCount() - 1;
  cursor.setPosition(std::min(static_cast<int>(position), end));
  cursor.setPosition(std::min(static_cast<int>(position + removed), end), QTextCursor::KeepAnchor);
  QTextCharFormat format;
  format.setForeground(ToQColor(colour));
  format.setFont(edit->font());
  // Replaces the selected range, or just inserts when nothing was removed. The format names the
  // font too, so the new text does not take one over from its surroundings.
  cursor.insertText(PaneToQt(text), format);
  // Leaves the visible caret behind the new text and drops any selection the operator had made.
  edit->setTextCursor(cursor);
}

void MainWindow::OnColoursChanged(PaneId pane, std::size_t from, std::size_t to, Colour colour) {
  if (pane == PaneId::kTxBox) return;
  QTextEdit* edit = Pane(pane);
  QTextCursor cursor(edit->document());
  const int end = edit->document()->characterCount() - 1;
  cursor.setPosition(std::min(static_cast<int>(from), end));
  cursor.setPosition(std::min(static_cast<int>(to), end), QTextCursor::KeepAnchor);
  QTextCharFormat format;
  format.setForeground(ToQColor(colour));
  // Merging changes the colour and keeps the font. The cursor is a private one and is not given to
  // the widget, so the operator's caret and selection stay put.
  cursor.mergeCharFormat(format);
}

void MainWindow::OnSelectionChanged(PaneId pane, Selection selection) {
  if (pane == PaneId::kTxBox) {
    // The TX box takes its selection from the panes when refreshed, so none is passed to it here.
    client_->TxBox()->Refresh();
    return;
  }
  QTextEdit* edit = Pane(pane);
  QTextCursor cursor(edit->document());
  const int end = edit->document()->characterCount() - 1;
  // The start becomes the anchor and the end the caret; equal values give a plain caret with
  // nothing marked.
  cursor.setPosition(std::min(static_cast<int>(selection.from), end));
  cursor.setPosition(std::min(static_cast<int>(selection.to), end), QTextCursor::KeepAnchor);
  edit->setTextCursor(cursor);
}

void MainWindow::OnTxBoxChanged(std::uint64_t version) { client_->TxBox()->ModelChanged(version); }

void MainWindow::OnHeardListChanged() {
  const HeardList& heard = station_.Panes().Heard();
  QListWidget* list = client_->HeardList();
  // Clearing, filling and selecting below all can send currentRowChanged, which must not count as
  // a click by the operator.
  syncingList_ = true;
  // The list is rebuilt only when the count or an entry differs, so a mere change of selection
  // keeps the items and the scroll position. The comparison stops at the first difference.
  bool same = static_cast<std::size_t>(list->count()) == heard.Count();
  for (std::size_t i = 0; same && i < heard.Count(); ++i) {
    same = QtToPane(list->item(static_cast<int>(i))->text()) == heard.Entry(i);
  }
  if (!same) {
    list->clear();
    for (std::size_t i = 0; i < heard.Count(); ++i) list->addItem(PaneToQt(heard.Entry(i)));
  }
  if (list->currentRow() != static_cast<int>(heard.Selected())) {
    list->setCurrentRow(static_cast<int>(heard.Selected()));
  }
  syncingList_ = false;
}

void MainWindow::OnPicture(int control, PictureState state) {
  // A control number without a widget is ignored.
  if (PictureControl* c = client_->Control(control)) c->SetState(state);
}

void MainWindow::OnScrollCaretIntoView(PaneId pane) {
  if (pane == PaneId::kTxBox) {
    client_->TxBox()->ensureCursorVisible();
  } else {
    Pane(pane)->ensureCursorVisible();
  }
}

void MainWindow::OnFocusTxBox() { client_->TxBox()->setFocus(); }

void MainWindow::closeEvent(QCloseEvent* event) {
  // A handler that returns false keeps the window open. With no handler set, the window closes.
  if (onClose && !onClose()) {
    event->ignore();
    return;
  }
  event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // Tooltips at most 220 pixels wide, their line breaks kept.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && !widget->toolTip().isEmpty()) {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                         ShownToolTip(widget->toolTip(), QToolTip::font()), widget);
      // Stops the widget from showing its own tooltip, which would be the same text without the
      // width limit.
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace dalmire
