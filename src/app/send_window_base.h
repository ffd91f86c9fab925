// What the two send windows ("Image Send" and the webcam's) show alike: the picture area and
// its progress strip, the mode choice, and coming to the front.
#pragma once

#include <QRadioButton>
#include <QWidget>
#include <map>

#include "app/picture_area.h"
#include "station/picture_windows.h"

namespace dalmire {

template <typename View>
class SendWindowBase : public QWidget, public View {
 public:
  void ShowCanvas(const SendCanvas& canvas, int columns) override {
    area_->ShowCanvas(canvas, columns);
  }
  void ShowStrip(const ProgressStrip& strip) override { area_->SetStrip(strip); }
  void CheckMode(ImageMode mode) override {
    for (auto& [m, radio] : modes_) radio->setChecked(m == mode);
  }
  void Raise() override {
    raise();
    activateWindow();
  }

 protected:
  SendWindowBase(QWidget* owner, Qt::WindowFlags flags) : QWidget(owner, flags) {}

  // One mode choice at its place; a click asks the logic for that mode.
  QRadioButton* AddModeButton(const ModeButton& b, PictureWindows& logic) {
    auto* radio = new QRadioButton(QString::fromLatin1(b.text), this);
    radio->setObjectName(QStringLiteral("control%1").arg(b.id));
    radio->setGeometry(DialogUnits(b.box));
    radio->setAutoExclusive(false);
    const ImageMode mode = b.mode;
    QObject::connect(radio, &QRadioButton::clicked, this,
                     [&logic, mode] { logic.SelectMode(mode); });
    modes_[b.mode] = radio;
    return radio;
  }

  PictureArea* area_ = nullptr;
  std::map<ImageMode, QRadioButton*> modes_;
};

}  // namespace dalmire
