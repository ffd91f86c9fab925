/*
 * Paints a fixed-size picture from up to three layers: the picture itself, a strip at the right
 * edge and a centred hint. The setters store their layer and ask for a repaint; paintEvent then
 * puts the layers together. The picture is kept at the area's size in image_, and partial updates
 * draw over what it held before. Strip and hint are stored apart from it, so neither becomes part
 * of the picture that Shown() returns.
 */
#include "app/picture_area.h"

#include <QPainter>

#include "app/picture_files.h"

namespace dalmire {

// Integer division rounds down: the box {452, 16, 80, 10} becomes x 678, y 26, width 120 and
// height 16 (130 / 8).
QRect DialogUnits(const DialogBox& box) {
  return QRect(box.x * 3 / 2, box.y * 13 / 8, box.width * 3 / 2, box.height * 13 / 8);
}

QFont PictureWindowFont() {
  QFont font(QStringList{"Tahoma", "DejaVu Sans", "Liberation Sans"});
  font.setPointSize(8);
  return font;
}

PictureArea::PictureArea(QWidget* parent) : QWidget(parent) {
  setFixedSize(kPictureAreaWidth, kPictureAreaHeight);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureArea::SetImage(const QImage& image) {
  image_ = image.size() == size()
               ? image.convertToFormat(QImage::Format_RGB32)
               : image.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGB32);
  hint_.clear();
  stripShown_ = false;  // it comes back at the next line sent
  update();
}

// Builds on Shown(), so a first partial update with no picture yet lands on black. The source is
// not scaled here, so it must already match the area's height. Hint and strip stay as they are.
void PictureArea::SetLeftColumns(const QImage& image, int columns) {
  QImage next = Shown();
  QPainter painter(&next);
  painter.drawImage(QPoint(0, 0), image, QRect(0, 0, columns, kPictureAreaHeight));
  painter.end();
  image_ = next;
  update();
}

void PictureArea::ShowCanvas(const SendCanvas& canvas, int columns) {
  if (columns >= kCanvasWidth) {
    SetImage(CanvasImage(canvas));
  } else {
    SetLeftColumns(CanvasImage(canvas), columns);
  }
}

void PictureArea::SetStrip(const ProgressStrip& strip) {
  strip_ = QImage(ProgressStrip::kWidth, ProgressStrip::kHeight, QImage::Format_RGB32);
  strip_.fill(Qt::black);
  QPainter painter(&strip_);
  painter.setPen(QPen(QColor(0, 255, 0), 1, Qt::DashLine));
  for (int row = 0; row < ProgressStrip::kHeight; ++row) {
    if (strip.Marked(row)) painter.drawLine(0, row, ProgressStrip::kWidth, row);
  }
  painter.end();
  stripShown_ = true;
  update();
}

QImage PictureArea::Shown() const {
  QImage shown(kPictureAreaWidth, kPictureAreaHeight, QImage::Format_RGB32);
  shown.fill(Qt::black);
  if (!image_.isNull()) {
    QPainter painter(&shown);
    painter.drawImage(QPoint(0, 0), image_);
  }
  return shown;
}

void PictureArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // WA_OpaquePaintEvent tells Qt not to clear the background, so this method has to cover every
  // pixel itself, starting with black.
  painter.fillRect(rect(), Qt::black);
  if (!image_.isNull()) painter.drawImage(QPoint(0, 0), image_);
  if (stripShown_) painter.drawImage(QPoint(kPictureAreaWidth - ProgressStrip::kWidth, 0), strip_);
  if (!hint_.isEmpty()) {
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(28);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter, hint_);
  }
}

}  // namespace dalmire
