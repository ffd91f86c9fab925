/*
 * Builds the picture windows for logic_, which is given this object as its factory. Each window
 * gets the owner widget and that same logic, and is returned as its view. The send and webcam
 * windows share send_, so it names whichever was made last.
 */
#include "app/picture_window_factory.h"

#include "app/picture_files.h"
#include "app/picture_receive_window.h"
#include "app/picture_send_window.h"
#include "app/webcam_window.h"

namespace dalmire {

QtPictureWindows::QtPictureWindows(Station& station, QWidget* owner, OperatorUi& ui)
    : owner_(owner), ui_(ui), logic_(station, *this) {}

SendWindowView* QtPictureWindows::CreateSendWindow(SendWindowKind kind) {
  auto* window = new PictureSendWindow(owner_, logic_, ui_, kind);
  // The QPointer turns null by itself once the window is destroyed.
  send_ = window;
  window->show();
  return window;
}

WebcamView* QtPictureWindows::CreateWebcamWindow() {
  // Shown once a camera previews: without one it closes unseen.
  auto* window = new WebcamWindow(owner_, logic_);
  send_ = window;
  return window;
}

ReceiveWindowView* QtPictureWindows::CreateReceiveWindow() {
  auto* window = new PictureReceiveWindow(owner_, logic_);
  receive_ = window;
  window->show();
  return window;
}

std::optional<LoadedPicture> QtPictureWindows::LoadPicture(const std::filesystem::path& file,
                                                           std::string& error) {
  return LoadPictureFile(file, error);
}

}  // namespace dalmire
