#include "plot/screen_fit.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace dalmire {
namespace {

// Before the window manager has framed any window of the program: a title bar and thin
// borders, as desktops draw them, rather than a title bar pushed off the screen.
constexpr QMargins kUsualFrame(8, 30, 8, 8);

QMargins FrameMargins(QWidget& window) {
  // The platform window, made now rather than by show(): a platform that frames its windows
  // itself knows the frame from then on.
  static_cast<void>(window.winId());
  if (const QWindow* own = window.windowHandle(); own != nullptr && !own->frameMargins().isNull())
    return own->frameMargins();
  // A desktop's window manager frames a window only once it is on the screen: a window it
  // has framed shows what the frame adds (nothing, where there is no window manager).
  for (const QWidget* other : QApplication::topLevelWidgets()) {
    if (other == &window || !other->isVisible()) continue;
    const Qt::WindowType type = other->windowType();
    if (type != Qt::Window && type != Qt::Dialog) continue;
    if (const QWindow* handle = other->windowHandle(); handle != nullptr && handle->isExposed())
      return handle->frameMargins();
  }
  return kUsualFrame;
}

}  // namespace

QRect FitInside(const QRect& available, const QRect& wanted, QSize minimum) {
  const int width = std::max(std::min(wanted.width(), available.width()), minimum.width());
  const int height = std::max(std::min(wanted.height(), available.height()), minimum.height());
  // The right and bottom edges first, so that the left and top ones win where both cannot.
  int x = std::min(wanted.x(), available.x() + available.width() - width);
  int y = std::min(wanted.y(), available.y() + available.height() - height);
  x = std::max(x, available.x());
  y = std::max(y, available.y());
  return {x, y, width, height};
}

QRect AvailableAround(const QRect& frame) {
  QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : frame;
}

void FitOnScreen(QWidget& window) {
  if (!window.isWindow()) return;
  window.ensurePolished();
  // As show() would: a window never given a size takes the one its contents ask for.
  if (!window.testAttribute(Qt::WA_Resized)) window.adjustSize();
  const QMargins frame = FrameMargins(window);
  // pos() of a window is where its frame starts; size() is what lies inside the frame.
  QRect outer(window.pos(), window.size().grownBy(frame));
  QRect available;
  if (window.testAttribute(Qt::WA_Moved)) {
    available = AvailableAround(outer);
  } else {
    const QScreen* screen = window.screen();
    available = screen != nullptr ? screen->availableGeometry() : AvailableAround(outer);
    outer.moveCenter(available.center());
  }
  // A layout's smallest size is kept to when the window is shown, whatever is asked here.
  const QSize minimum = window.minimumSize().expandedTo(window.minimumSizeHint());
  const QRect fit = FitInside(available, outer, minimum.grownBy(frame));
  // The area inside the frame: where move() puts the frame or the area inside it depends on
  // whether the platform has framed the window yet.
  window.setGeometry(fit.marginsRemoved(frame));
}

}  // namespace dalmire
