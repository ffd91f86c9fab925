// "Image Send" and "Remote Image Send": a picture from a file, the clipboard or the shared
// images folder, sent in the chosen mode. The behaviour is PictureWindows'; this is the
// window.
#pragma once

#include <QRadioButton>
#include <QWidget>
#include <map>

#include "app/picture_area.h"
#include "app/send_window_base.h"
#include "station/environment.h"
#include "station/picture_windows.h"

namespace dalmire {

class PictureSendWindow final : public SendWindowBase<SendWindowView> {
 public:
  PictureSendWindow(QWidget* owner, PictureWindows& logic, OperatorUi& ui, SendWindowKind kind);

  void Destroy() override;

  // The operator's actions, also for tests.
  void LoadFile(const QString& file);
  void PasteFromClipboard();
  void ChooseFile();
  PictureArea& Area() { return *area_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QWidget* owner_;
  PictureWindows& logic_;
  OperatorUi& ui_;
  bool detached_ = false;
};

}  // namespace dalmire
