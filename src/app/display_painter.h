// The lower left of the main window: waterfall, frequency scale, signal-to-noise meter with
// the squelch line, and the speed bar. Everything is drawn into an off-screen image of the
// client area's size that the window then copies in one step.
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>

#include "app/waterfall.h"

namespace dalmire {

inline constexpr QRgb kDarkGrey = 0xFF404040;  // red, green and blue 64

struct DisplayFonts {
  QFont labels;  // frequency and speed labels: the window's default font
  QFont meter;   // the meter's labels: Courier New, 13 pixels
};
DisplayFonts DefaultDisplayFonts();

// Advances the waterfall by one line and draws the whole display into `target` (which has
// the client area's size), on a dark grey ground. `origin` is client height - 518.
void DrawDisplay(QImage& target, Waterfall& waterfall, const DisplayInputs& in,
                 const DisplayFonts& fonts);

// The parts the display timer invalidates after drawing, for a given origin.
QRect WaterfallArea(int origin);
QRect SpeedBarArea(int origin);

// Whether a left click at (x, y) lies on the squelch meter; the new level is then y - origin.
bool OnSquelchMeter(int x, int y, int origin);

}  // namespace dalmire
