// "Webcam Send (Directshow)": a live camera preview through Qt Multimedia, the camera's
// choice and formats, "Allow SEND", and a frozen frame sent as a picture. The behaviour is
// PictureWindows'; this is the window.
#pragma once

#include <QCamera>
#include <QCameraDevice>
#include <QCheckBox>
#include <QComboBox>
#include <QList>
#include <QMediaCaptureSession>
#include <QRadioButton>
#include <QVideoSink>
#include <QWidget>
#include <map>
#include <memory>

#include "app/picture_area.h"
#include "app/send_window_base.h"
#include "station/picture_windows.h"

namespace dalmire {

class WebcamWindow final : public SendWindowBase<WebcamView> {
 public:
  WebcamWindow(QWidget* owner, PictureWindows& logic);
  ~WebcamWindow() override;

  void Destroy() override;
  void SetAllowSend(bool on) override;
  bool StartPreview(int position) override;
  LoadedPicture Freeze() override;

  // "Webcam controls": the camera's formats, where the camera offers a choice.
  void CameraControls();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void StopCamera();

  PictureWindows& logic_;
  QCheckBox* allow_;
  QComboBox* cameraList_;
  QList<QCameraDevice> devices_;
  // Made with the first camera: without one the media framework is never started.
  std::unique_ptr<QMediaCaptureSession> session_;
  std::unique_ptr<QVideoSink> sink_;
  std::unique_ptr<QCamera> camera_;
  bool frozen_ = false;
  bool detached_ = false;
};

}  // namespace dalmire
