/*
 * Shows live camera frames in a picture area and hands the operator's choices to PictureWindows,
 * which in turn drives the window through StartPreview, Freeze, SetAllowSend and Destroy. Frames
 * travel from the camera through the capture session to the video sink, whose signal puts each
 * valid one on screen until Freeze. The session and sink are kept when cameras change; the camera
 * is replaced. The flag detached_ separates a close by the operator, which is reported to the
 * logic, from one the logic ordered.
 */
#include "app/webcam_window.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QMediaDevices>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoFrame>

#include "app/picture_files.h"
#include "plot/screen_fit.h"
#include "station/control_ids.h"

namespace dalmire {

WebcamWindow::WebcamWindow(QWidget* owner, PictureWindows& logic)
    : SendWindowBase(owner, Qt::Window | Qt::WindowStaysOnTopHint), logic_(logic) {
  setObjectName(QStringLiteral("webcamSend"));
  setWindowTitle(QStringLiteral("Webcam Send (Directshow)"));
  setFont(PictureWindowFont());
  // Closing also deletes the window, so nothing may use it once a close has been accepted and
  // control is back in the event loop.
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(DialogUnits({0, 0, 538, 298}).size());
  area_ = new PictureArea(this);
  area_->setObjectName(QStringLiteral("control%1").arg(kIdSendPictureArea));
  area_->move(0, 0);
  for (const ModeButton& b : kWebcamModeButtons) AddModeButton(b, logic_);
  allow_ = new QCheckBox(QStringLiteral("Allow SEND"), this);
  allow_->setObjectName(QStringLiteral("control%1").arg(kIdAllowSend));
  allow_->setGeometry(DialogUnits({452, 116, 52, 10}));
  connect(allow_, &QCheckBox::toggled, this, [this](bool on) { logic_.SetAllowSend(on); });
  auto* send = new QPushButton(QStringLiteral("SEND PIC"), this);
  send->setObjectName(QStringLiteral("control%1").arg(kCmdSendFilePic));
  send->setGeometry(DialogUnits({452, 136, 56, 14}));
  connect(send, &QPushButton::clicked, this, [this] { logic_.SendPic(); });

  auto* group = new QGroupBox(QStringLiteral("Webcam properties"), this);
  group->setObjectName(QStringLiteral("control4001"));
  group->setGeometry(DialogUnits({436, 168, 96, 108}));
  // The layout below is given in window coordinates, but children are placed relative to the
  // group. Subtracting its corner puts "Webcam controls" 4 units right (440 - 436) and 16 down
  // (184 - 168).
  const QPoint inGroup = -group->pos();
  auto* controls = new QPushButton(QStringLiteral("Webcam controls"), group);
  controls->setObjectName(QStringLiteral("control%1").arg(kIdWebcamControls));
  controls->setGeometry(DialogUnits({440, 184, 88, 12}).translated(inGroup));
  connect(controls, &QPushButton::clicked, this, [this] { CameraControls(); });
  cameraList_ = new QComboBox(group);
  cameraList_->setObjectName(QStringLiteral("control%1").arg(kIdCameraList));
  cameraList_->setGeometry(DialogUnits({440, 212, 88, 12}).translated(inGroup));
  auto* confirm = new QPushButton(QStringLiteral("Confirm camera selection"), group);
  confirm->setObjectName(QStringLiteral("control%1").arg(kIdConfirmCamera));
  confirm->setGeometry(DialogUnits({440, 244, 88, 12}).translated(inGroup));
  confirm->setDefault(true);
  connect(confirm, &QPushButton::clicked, this,
          [this] { logic_.ConfirmCamera(cameraList_->currentIndex()); });

  move(10, 10);
  FitOnScreen(*this);
}

WebcamWindow::~WebcamWindow() { StopCamera(); }

// May be called repeatedly; without a camera it does nothing. The session doesn't own the camera,
// so it is detached before the object is destroyed. A camera implies a session, since StartPreview
// makes the session first.
void WebcamWindow::StopCamera() {
  if (!camera_) return;
  camera_->stop();
  session_->setCamera(nullptr);
  camera_.reset();
}

bool WebcamWindow::StartPreview(int position) {
  devices_ = QMediaDevices::videoInputs();
  cameraList_->clear();
  for (const QCameraDevice& d : devices_) cameraList_->addItem(d.description());
  // The list is refilled even when the position is refused, for instance -1 from an empty list. A
  // preview already running then carries on, since StopCamera comes later.
  if (position < 0 || position >= devices_.size()) return false;
  cameraList_->setCurrentIndex(position);
  StopCamera();
  frozen_ = false;
  // Made once and reused, so the frame handler is connected a single time however often the camera
  // changes.
  if (!session_) {
    session_ = std::make_unique<QMediaCaptureSession>();
    sink_ = std::make_unique<QVideoSink>();
    session_->setVideoSink(sink_.get());
    connect(sink_.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
      // A frame can still be delivered after Freeze; dropping it keeps the frozen picture on
      // screen.
      if (frozen_ || !frame.isValid()) return;
      const QImage image = frame.toImage();
      if (!image.isNull()) area_->SetImage(image);
    });
  }
  camera_ = std::make_unique<QCamera>(devices_[position]);
  session_->setCamera(camera_.get());
  // A camera that will not start leaves the window without a preview.
  camera_->start();
  show();
  return true;
}

LoadedPicture WebcamWindow::Freeze() {
  // Set before the camera stops, so a late frame can't replace the picture being returned. The
  // window stays frozen until StartPreview next accepts a position.
  frozen_ = true;
  if (camera_) camera_->stop();
  return PictureOf(area_->Shown());
}

void WebcamWindow::CameraControls() {
  if (!camera_) return;
  const QList<QCameraFormat> formats = camera_->cameraDevice().videoFormats();
  if (formats.isEmpty()) return;
  QDialog dialog(this);
  dialog.setWindowTitle(cameraList_->currentText());
  dialog.move(mapToGlobal(QPoint(45, 49)));
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QComboBox(&dialog);
  for (const QCameraFormat& f : formats) {
    list->addItem(QStringLiteral("%1 x %2, %3 frames/s")
                      .arg(f.resolution().width())
                      .arg(f.resolution().height())
                      .arg(f.maxFrameRate()));
    // Preselects the format in use; if none matches, the combo box stays on its first entry.
    if (f == camera_->cameraFormat()) list->setCurrentIndex(list->count() - 1);
  }
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  FitOnScreen(dialog);
  // The dialog runs its own event loop, during which the camera may be stopped and released, so
  // camera_ is tested again. The index still fits because `formats` is a local copy.
  if (dialog.exec() == QDialog::Accepted && camera_) {
    camera_->setCameraFormat(formats[list->currentIndex()]);
  }
}

void WebcamWindow::Destroy() {
  // Set before close(), so closeEvent doesn't report back to the logic that asked for this.
  detached_ = true;
  StopCamera();
  close();
}

void WebcamWindow::SetAllowSend(bool on) {
  // Without the blocker, setChecked would raise toggled and send the logic's own change back to
  // it.
  const QSignalBlocker quiet(allow_);
  allow_->setChecked(on);
}

void WebcamWindow::closeEvent(QCloseEvent* event) {
  if (!detached_) {
    // Set before CloseSend, so a call back into Destroy from there can't lead to a second report.
    detached_ = true;
    StopCamera();
    logic_.CloseSend();
  }
  event->accept();
}

}  // namespace dalmire
