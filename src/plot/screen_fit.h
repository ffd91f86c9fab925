// Windows open inside the screen: no larger than its available area (the desktop's panels
// left out) and moved in where they would reach past an edge. Shared by every window of
// the programs; it lives here because the plot window is the lowest layer with widgets,
// and the station window links it too.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace dalmire {

// The outer frame a window opens with when it asks for `wanted`: shrunk to `available` (but
// never below `minimum`) and moved by as little as it takes to lie inside it. A frame that
// still does not fit keeps its top left corner, and so its title bar, on the screen.
QRect FitInside(const QRect& available, const QRect& wanted, QSize minimum = {});

// The available area of the screen under the middle of `frame`; the primary screen's where
// no screen is there (a position saved on a screen that is gone).
QRect AvailableAround(const QRect& frame);

// Sizes and moves a top-level window that is about to be shown so that its outer frame
// lies inside the available area of its screen. A window the program has not moved opens
// in the middle of it. The frame is the desktop's where known: the window's own, else that
// of a window already on the screen, else a usual title bar and borders.
void FitOnScreen(QWidget& window);

}  // namespace dalmire
