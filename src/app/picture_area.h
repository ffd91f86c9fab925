// The 640 by 480 picture area of the picture windows: a picture, optionally the progress
// strip over its rightmost ten columns, and a hint while it is empty.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include "app/picture_buttons.h"

namespace dalmire {

inline constexpr int kPictureAreaWidth = 640;
inline constexpr int kPictureAreaHeight = 480;

// Dialog units of an 8-point Tahoma dialog, in pixels.
QRect DialogUnits(const DialogBox& box);
QFont PictureWindowFont();

class PictureArea : public QWidget {
 public:
  explicit PictureArea(QWidget* parent);

  // Shown stretched onto the whole area, each pixel the average of what it covers.
  void SetImage(const QImage& image);
  // Only the first `columns` columns change; the rest keep what they showed.
  void SetLeftColumns(const QImage& image, int columns);
  // A send window's canvas, whole or only its first `columns` columns.
  void ShowCanvas(const SendCanvas& canvas, int columns);
  void SetStrip(const ProgressStrip& strip);
  void SetHint(const QString& hint) {
    hint_ = hint;
    update();
  }
  // What the area shows, 640 by 480.
  QImage Shown() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
  QImage strip_;
  bool stripShown_ = false;
  QString hint_;
};

}  // namespace dalmire
