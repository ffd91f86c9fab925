// A picture that acts as a button or a lamp: it shows one image per state and reports left
// and right clicks.
#pragma once

#include <QWidget>
#include <array>

#include "station/pane_types.h"

namespace dalmire {

class PictureControl : public QWidget {
  Q_OBJECT

 public:
  PictureControl(int id, const QString& windowText, QWidget* parent);

  int Id() const { return id_; }
  PictureState State() const { return state_; }
  void SetState(PictureState state);

 signals:
  void clicked(int id);
  void rightClicked(int id, QPoint globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int id_;
  PictureState state_;
  std::array<QPixmap, 3> pictures_;
  bool pressed_ = false;
};

}  // namespace dalmire
