/*
 * Lays out the receive window and passes its button clicks to PictureWindows by control id, while
 * pictures come back through ShowPicture. Saving asks the logic for the pixels instead of taking
 * them from the screen, because the area shows a stretched copy. The window can be closed from
 * either side: by the operator, in which case the logic is told, or by the logic through Destroy,
 * in which case it is not. The flag detached_ keeps the two apart.
 */
#include "app/picture_receive_window.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>

#include "app/picture_files.h"
#include "plot/screen_fit.h"

namespace dalmire {

PictureReceiveWindow::PictureReceiveWindow(QWidget* owner, PictureWindows& logic)
    : QWidget(owner, Qt::Window), owner_(owner), logic_(logic) {
  setObjectName(QStringLiteral("imageReceive"));
  setWindowTitle(QStringLiteral("Image Receive"));
  setFont(PictureWindowFont());
  // Closing deletes the object, so pointers to this window must not be used after it has closed.
  setAttribute(Qt::WA_DeleteOnClose);
  // 570 by 300 dialog units give 855 by 487 pixels, which leaves room for the controls to the
  // right of the 640-pixel area.
  setFixedSize(DialogUnits({0, 0, 570, 300}).size());
  area_ = new PictureArea(this);
  area_->setObjectName(QStringLiteral("control%1").arg(kIdReceivePictureArea));
  // Lets clicks on the picture through to the window, whose mousePressEvent opens the save box on
  // a right click.
  area_->setAttribute(Qt::WA_TransparentForMouseEvents);
  area_->move(0, 0);

  auto button = [this](int id, const char* text, const DialogBox& box) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(QStringLiteral("control%1").arg(id));
    b->setGeometry(DialogUnits(box));
    return b;
  };
  for (const ButtonPlace& c : kCorrectionButtonPlaces) {
    const int id = c.id;
    connect(button(c.id, c.text, c.box), &QPushButton::clicked, this,
            [this, id] { logic_.CorrectionButton(id); });
  }
  for (const ButtonPlace& m : kReceiveModeButtonPlaces) {
    const int id = m.id;
    connect(button(m.id, m.text, m.box), &QPushButton::clicked, this,
            [this, id] { logic_.ReceiveButton(id); });
  }
  connect(button(kIdSavePic, "Save Pic", {508, 280, 48, 12}), &QPushButton::clicked, this,
          [this] { ChooseAndSave(); });
  auto label = [this](int id, const char* text, const DialogBox& box) {
    auto* l = new QLabel(QString::fromLatin1(text), this);
    l->setObjectName(QStringLiteral("control%1").arg(id));
    l->setGeometry(DialogUnits(box));
    // Tahoma's stand-ins run wider: the word must not be cut.
    l->resize(std::max(l->width(), l->sizeHint().width()), l->height());
  };
  label(4013, "Phase", {544, 24, 20, 8});
  label(4014, "Slant", {544, 60, 20, 8});
  move(10, 300);
  FitOnScreen(*this);
}

// The array must hold width * height values. An empty size is ignored and the previous picture
// stays.
void PictureReceiveWindow::ShowPicture(const std::vector<std::uint32_t>& pixels, int width,
                                       int height) {
  if (width <= 0 || height <= 0) return;
  area_->SetImage(ImageOf(pixels.data(), width, height));
}

// Called from the logic's side: setting the flag first makes closeEvent skip CloseReceive.
void PictureReceiveWindow::Destroy() {
  detached_ = true;
  close();
}

bool PictureReceiveWindow::SaveTo(const QString& chosen) {
  std::vector<std::uint32_t> pixels;
  // Fills the array and returns the size that belongs to it; both must come from the same call, as
  // ImageOf relies on them matching.
  const PictureSize size = logic_.PictureToSave(pixels);
  const auto path = PictureWindows::SavePath(std::filesystem::path(chosen.toStdString()));
  return SaveJpeg(ImageOf(pixels.data(), size.width, size.height),
                  QString::fromStdString(path.string()));
}

void PictureReceiveWindow::ChooseAndSave() {
  const QString chosen = QFileDialog::getSaveFileName(owner_, QStringLiteral("Save Pic"), QString(),
                                                      QString::fromLatin1(kJpegFilter));
  // A failed save shows nothing: the file is simply not there.
  if (!chosen.isEmpty()) SaveTo(chosen);
}

void PictureReceiveWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    ChooseAndSave();
    return;
  }
  QWidget::mousePressEvent(event);
}

void PictureReceiveWindow::closeEvent(QCloseEvent* event) {
  if (!detached_) {
    // Set before the call, so that a Destroy() arriving while CloseReceive runs does not lead to a
    // second notice.
    detached_ = true;
    logic_.CloseReceive();
  }
  event->accept();
}

}  // namespace dalmire
