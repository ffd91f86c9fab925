// The main window's client area: the panes, the list, the button row and the track bar at
// the positions of the layout table, and the display drawn on the dark grey ground.
#pragma once

#include <QImage>
#include <QListWidget>
#include <QSlider>
#include <QTextEdit>
#include <QWidget>
#include <map>

#include "app/display_painter.h"
#include "app/layout.h"
#include "app/picture_control.h"
#include "app/tx_box_widget.h"
#include "app/waterfall.h"

namespace dalmire {

class Station;

class ClientArea : public QWidget {
  Q_OBJECT

 public:
  ClientArea(Station& station, QWidget* parent);

  QTextEdit* RxScreen() const { return rx_; }
  QTextEdit* MonitorScreen() const { return monitor_; }
  TxBoxWidget* TxBox() const { return tx_; }
  QListWidget* HeardList() const { return heard_; }
  QWidget* WhiteStrip() const { return strip_; }
  QSlider* TrackBar() const { return track_; }
  PictureControl* Control(int id) const;
  const std::map<int, PictureControl*>& Controls() const { return controls_; }

  // A tick of the display timer: one line now, and the waterfall and speed bar repainted
  // (which draws again).
  void DisplayTick();
  // Calls of DrawDisplay so far.
  std::uint64_t Draws() const { return draws_; }
  const QImage& BackBuffer() const { return backBuffer_; }

 signals:
  void squelchClicked(int level);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void LayOut();
  void RenderDisplay();
  DisplayInputs Inputs() const;

  Station& station_;
  QTextEdit* rx_;
  QTextEdit* monitor_;
  TxBoxWidget* tx_;
  QListWidget* heard_;
  QWidget* strip_;
  QSlider* track_;
  std::map<int, PictureControl*> controls_;

  Waterfall waterfall_;
  DisplayFonts fonts_;
  QImage backBuffer_;
  std::uint64_t draws_ = 0;
};

// The fonts of the panes, with the metric-compatible faces Linux offers where the named
// ones are missing.
QFont ReceiveFont();
QFont MonitorFont();
QFont ListFont();

}  // namespace dalmire
