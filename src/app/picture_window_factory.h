// The picture windows of the station window: PictureWindows' logic with Qt windows owned
// by the main window, and pictures decoded by Qt's image readers.
#pragma once

#include <QPointer>
#include <QWidget>

#include "station/environment.h"
#include "station/picture_windows.h"

namespace dalmire {

class QtPictureWindows final : public PictureWindowFactory {
 public:
  QtPictureWindows(Station& station, QWidget* owner, OperatorUi& ui);

  void Open(int command) { logic_.Open(command); }
  PictureWindows& Logic() { return logic_; }

  SendWindowView* CreateSendWindow(SendWindowKind kind) override;
  WebcamView* CreateWebcamWindow() override;
  ReceiveWindowView* CreateReceiveWindow() override;
  std::optional<LoadedPicture> LoadPicture(const std::filesystem::path& file,
                                           std::string& error) override;

  // The windows now open, for tests.
  QWidget* SendWindow() const { return send_; }
  QWidget* ReceiveWindow() const { return receive_; }

 private:
  QWidget* owner_;
  OperatorUi& ui_;
  QPointer<QWidget> send_;
  QPointer<QWidget> receive_;
  PictureWindows logic_;  // last: its destructor closes the windows above
};

}  // namespace dalmire
