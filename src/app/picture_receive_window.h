// "Image Receive": the picture being received, Start/Stop per mode, phase and slant
// corrections, and saving as JPEG. The behaviour is PictureWindows'; this is the window.
#pragma once

#include <QWidget>

#include "app/picture_area.h"
#include "station/picture_windows.h"

namespace dalmire {

class PictureReceiveWindow final : public QWidget, public ReceiveWindowView {
 public:
  PictureReceiveWindow(QWidget* owner, PictureWindows& logic);

  void ShowPicture(const std::vector<std::uint32_t>& pixels, int width, int height) override;
  void Destroy() override;

  // "Save Pic" with the name the operator chose; false when nothing was written.
  bool SaveTo(const QString& chosen);
  void ChooseAndSave();
  PictureArea& Area() { return *area_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QWidget* owner_;
  PictureWindows& logic_;
  PictureArea* area_;
  bool detached_ = false;
};

}  // namespace dalmire
