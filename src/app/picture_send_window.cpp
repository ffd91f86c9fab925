/*
 * Builds the send window in two forms and hands the operator's pictures and commands to
 * PictureWindows. The ordinary form has mode buttons, sending, pasting and a file box on right
 * click; the remote form has the picture area alone. Files and clipboard images go to the logic
 * and are not drawn by the methods here. As the window deletes itself on closing, detached_
 * records whether the logic still has to be told.
 */
#include "app/picture_send_window.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>

#include "app/picture_files.h"
#include "plot/screen_fit.h"
#include "station/control_ids.h"

namespace dalmire {

namespace {
constexpr int kMargin = 6;  // pixels between the widest control and the window's edge
}  // namespace

PictureSendWindow::PictureSendWindow(QWidget* owner, PictureWindows& logic, OperatorUi& ui,
                                     SendWindowKind kind)
    : SendWindowBase(owner, Qt::Window), owner_(owner), logic_(logic), ui_(ui) {
  const bool remote = kind == SendWindowKind::kRemote;
  setObjectName(remote ? QStringLiteral("remoteImageSend") : QStringLiteral("imageSend"));
  setWindowTitle(remote ? QStringLiteral("Remote Image Send") : QStringLiteral("Image Send"));
  setFont(PictureWindowFont());
  setAttribute(Qt::WA_DeleteOnClose);
  // The remote form is 645 pixels wide (430 * 3 / 2), just enough for the 640-pixel area; the
  // ordinary one starts at 807. Both are 484 high.
  setFixedSize(DialogUnits({0, 0, remote ? 430 : 538, 298}).size());
  area_ = new PictureArea(this);
  area_->setObjectName(QStringLiteral("control%1").arg(kIdSendPictureArea));
  area_->move(0, 0);
  // Right clicks anywhere in the window, the picture area included, open the file box.
  area_->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (!remote) {
    area_->SetHint(QStringLiteral("RIGHT CLICK TO LOAD PICTURE"));
    for (const ModeButton& b : kSendModeButtons) {
      QRadioButton* radio = AddModeButton(b, logic_);
      // The stand-ins for Tahoma run wider: no label may be cut, so the window grows.
      radio->resize(std::max(radio->width(), radio->sizeHint().width()), radio->height());
      if (radio->geometry().right() + kMargin >= width()) {
        // right() is the last pixel inside the button, hence the extra 1. A button at x 678 that
        // needs 140 pixels ends at 817, and 817 + 6 reaches 807, so the window grows to 824 and
        // six pixels stay free. Later buttons are compared with the new width, so the widest one
        // decides.
        setFixedWidth(radio->geometry().right() + kMargin + 1);
      }
    }
    auto* send = new QPushButton(QStringLiteral("SEND PIC"), this);
    send->setObjectName(QStringLiteral("control%1").arg(kCmdSendFilePic));
    send->setGeometry(DialogUnits({452, 128, 50, 14}));
    connect(send, &QPushButton::clicked, this, [this] { logic_.SendPic(); });
    auto* paste = new QPushButton(QStringLiteral("Paste from Clipboard"), this);
    paste->setObjectName(QStringLiteral("control%1").arg(kIdPasteClipboard));
    paste->setGeometry(DialogUnits({448, 276, 76, 14}));
    connect(paste, &QPushButton::clicked, this, [this] { PasteFromClipboard(); });
  }
  move(10, 10);
  FitOnScreen(*this);
}

// For closing from the logic's side: with the flag already set, closeEvent does not call
// CloseSend.
void PictureSendWindow::Destroy() {
  detached_ = true;
  close();
}

void PictureSendWindow::LoadFile(const QString& file) {
  std::string error;
  // The logic does the loading; on failure it leaves a sentence in `error`, which is shown to the
  // operator as a warning.
  if (!logic_.LoadFile(std::filesystem::path(file.toStdString()), error)) {
    ui_.ShowMessage(error, "Image Send", MessageKind::kWarning);
  }
}

void PictureSendWindow::PasteFromClipboard() {
  // A clipboard without an image, holding text for example, yields a null QImage.
  const QImage image = QGuiApplication::clipboard()->image();
  if (image.isNull()) {
    ui_.ShowMessage("The clipboard holds no picture.", "Image Send", MessageKind::kInformation);
    return;
  }
  logic_.PutPicture(PictureOf(image));
}

void PictureSendWindow::ChooseFile() {
  const QString file = QFileDialog::getOpenFileName(owner_, QStringLiteral("Open"), QString(),
                                                    QString::fromLatin1(kPictureFilter));
  // An empty name means the operator cancelled, and the current picture stays.
  if (!file.isEmpty()) LoadFile(file);
}

void PictureSendWindow::mousePressEvent(QMouseEvent* event) {
  // The constructor adds mode buttons only to the ordinary form, so testing modes_ keeps the file
  // box out of the remote one. Other presses get Qt's normal handling.
  if (event->button() == Qt::RightButton && !modes_.empty()) {
    ChooseFile();
    return;
  }
  QWidget::mousePressEvent(event);
}

void PictureSendWindow::closeEvent(QCloseEvent* event) {
  if (!detached_) {
    // Set first, so that a Destroy() made during CloseSend cannot cause a second call.
    detached_ = true;
    logic_.CloseSend();
  }
  event->accept();
}

}  // namespace dalmire
