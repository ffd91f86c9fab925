/*
 * Draws one of three pixmaps prepared in the constructor and turns mouse events into signals that
 * carry the control's id. A state change merely selects another pixmap and asks for a repaint.
 * Right clicks are reported on the press, left clicks on the release.
 */
#include "app/picture_control.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/picture_images.h"

namespace dalmire {

PictureControl::PictureControl(int id, const QString& windowText, QWidget* parent)
    : QWidget(parent), id_(id), state_(InitialPicture(id)) {
  setObjectName(QStringLiteral("control%1").arg(id));
  setAccessibleName(windowText);
  setAttribute(Qt::WA_OpaquePaintEvent);
  for (std::size_t i = 0; i < pictures_.size(); ++i) {
    // The state's numeric value is the index, here and in paintEvent, so the values used must stay
    // within 0 to 2.
    pictures_[i] = ControlPicture(id, static_cast<PictureState>(i));
  }
}

void PictureControl::SetState(PictureState state) {
  if (state == state_) return;
  state_ = state;
  update();
}

void PictureControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawPixmap(rect(), pictures_[static_cast<std::size_t>(state_)]);
}

void PictureControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
  } else if (event->button() == Qt::RightButton) {
    emit rightClicked(id_, event->globalPosition().toPoint());
  }
}

void PictureControl::mouseReleaseEvent(QMouseEvent* event) {
  // A click counts where it ends on the control, as with any button.
  if (event->button() == Qt::LeftButton && pressed_) {
    // Cleared even when the release falls outside the control, so that an abandoned press cannot
    // turn a later release into a click.
    pressed_ = false;
    if (rect().contains(event->position().toPoint())) emit clicked(id_);
  }
}

}  // namespace dalmire
