// The station window: a view of the station's panes and controls and a source of its
// commands. Every behaviour lives in the Station; this turns clicks, keys and menu choices
// into its commands and shows what it reports.
#pragma once

#include <QMainWindow>
#include <QMenu>
#include <QTimer>
#include <functional>
#include <map>
#include <string>

#include "app/client_area.h"
#include "station/environment.h"
#include "station/pane_view.h"

namespace dalmire {

class Station;

// A control's tooltip as shown: as it is when it fits 220 pixels, else wrapped to that
// width with its line breaks and leading blanks kept.
QString ShownToolTip(const QString& text, const QFont& font);

class MainWindow : public QMainWindow, public PaneView {
  Q_OBJECT

 public:
  explicit MainWindow(Station& station);
  ~MainWindow() override;

  ClientArea* Client() const { return client_; }
  QAction* Action(int id) const;
  QMenu* RxMenu() const { return rxMenu_; }
  QMenu* MonitorMenu() const { return monitorMenu_; }
  QMenu* CommandsMenu() const { return commandsMenu_; }

  // Attaches the menu bar and shows the settings the station has read from its setup
  // file; start-up does it once the station is up.
  void AttachMenuBar();
  // After the scheduler has handed a tick to its timer's owner: the waterfall's share of a
  // display tick.
  void TimerTicked(TimerId id);
  // Menu marks as the station's options have them now.
  void RefreshMarks();
  void UpdateTitle();
  // Runs a command of a menu or pop-up the way the window does.
  void RunCommand(int id);

  // Set by the program: what closing the window does (shutdown); the window closes when
  // it returns true.
  std::function<bool()> onClose;
  // Set by the program: File > "Record receive audio" switched on or off; returns whether
  // the recording now runs.
  std::function<bool(bool on)> onRecordReceive;
  // Set by the program: File > "Export heard log as ADIF…", Options > "Transmit limit…" and
  // Options > "Network interface…".
  std::function<void()> onExportAdif;
  std::function<void()> onTxLimit;
  std::function<void()> onNetworkInterface;
  // The radio's dial as read through Hamlib, shown after the title; empty for none.
  void SetDial(const std::string& dial);

  // PaneView.
  void OnTextReplaced(PaneId pane, std::size_t position, std::size_t removed, std::string_view text,
                      Colour colour) override;
  void OnColoursChanged(PaneId pane, std::size_t from, std::size_t to, Colour colour) override;
  void OnSelectionChanged(PaneId pane, Selection selection) override;
  void OnTxBoxChanged(std::uint64_t version) override;
  void OnHeardListChanged() override;
  void OnPicture(int control, PictureState state) override;
  void OnScrollCaretIntoView(PaneId pane) override;
  void OnFocusTxBox() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string dial_;
  void BuildMenuBar();
  void BuildPopups();
  void ConnectControls();
  QMenu* AddMenu(QMenu* parent, const QString& title);
  QAction* AddItem(QMenu* menu, int id, const QString& text, bool checkable = false);
  void AddRadioGroup(QMenu* menu, const QString& title,
                     std::initializer_list<std::pair<int, const char*>> items);
  QTextEdit* Pane(PaneId pane) const;
  void InsertHeard(int row);
  void ShowBrightness();
  void PasteInto(PaneId pane);

  Station& station_;
  ClientArea* client_;
  QMenuBar* menuBar_ = nullptr;
  QMenu* rxMenu_ = nullptr;
  QMenu* monitorMenu_ = nullptr;
  QMenu* commandsMenu_ = nullptr;
  std::map<int, QAction*> actions_;
  QTimer drain_;
  bool syncingList_ = false;
};

// The exact tooltip of a control, by identifier (350 is the heard list).
QString ToolTipText(int control);

}  // namespace dalmire
