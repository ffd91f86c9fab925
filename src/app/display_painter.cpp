/*
 * Draws one complete frame of the display into an image: waterfall, frequency scale, signal meter
 * and speed bar. DrawDisplay runs the steps in order, mixing QPainter calls with direct pixel
 * writes, and each helper takes e, the row at which the 518-row design begins in a taller image.
 * The area and hit-test functions at the end use the same coordinates, so moving a drawn part
 * means changing them too.
 */
#include "app/display_painter.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace dalmire {

namespace {

constexpr QRgb kScaleGrey = 0xFF808080;
constexpr QRgb kBarGrey = 0xFF888888;
constexpr QRgb kYellow = 0xFFFFFF00;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kOrange = 0xFFFF8800;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kMeterGround = 0xFF505050;  // 80, 80, 80
constexpr QRgb kMeterBar = 0xFF00B000;     // green 176

// A line from (x1, y1) up to, not including, (x2, y2): the end point of a drawn line is
// not part of it.
void Line(QPainter& p, int x1, int y1, int x2, int y2) {
  // drawLine paints its end point too, so the end is pulled back one pixel: from row 459 to 465 it
  // paints 459 to 464. Meant for horizontal and vertical lines, as only one coordinate is
  // adjusted.
  if (x1 == x2) {
    if (y1 == y2) return;
    p.drawLine(x1, y1, x2, y2 > y1 ? y2 - 1 : y2 + 1);
  } else {
    p.drawLine(x1, y1, x2 > x1 ? x2 - 1 : x2 + 1, y2);
  }
}

// The outline of the rectangle from (x1, y1) to (x2, y2), right and bottom edge excluded.
void Frame(QPainter& p, int x1, int y1, int x2, int y2) {
  // A one-pixel pen makes drawRect cover one pixel more than its width and height. From 54 to 365
  // the width passed is 310, and columns 54 to 364 are painted.
  p.drawRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}

void TextRightAligned(QPainter& p, int right, int top, const char* text) {
  p.drawText(QRect(right - 200, top, 200, 40), Qt::AlignRight | Qt::AlignTop,
             QString::fromLatin1(text));
}

void TextAt(QPainter& p, int left, int top, const char* text) {
  p.drawText(QRect(left, top, 200, 40), Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(text));
}

// One dotted one-pixel line of the speed bar, x from `from` up to `to` (exclusive).
void DottedRow(QImage& image, int y, int from, int to, QRgb colour) {
  // The rows are written through a raw pointer, so both coordinates are kept inside the image
  // here.
  if (y < 0 || y >= image.height()) return;
  auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
  from = std::max(from, 0);
  to = std::min(to, image.width());
  for (int x = from; x < to; ++x) {
    // Painting where x + y is even shifts the dots by one on each row, which makes a checkerboard
    // over neighbouring rows.
    if (((x + y) & 1) == 0) row[x] = colour;
  }
}

void DrawWaterfall(QPainter& p, const Waterfall& waterfall, int e) {
  // Wraps the waterfall's own memory without copying, so it is valid only while that memory is.
  // Just the first kWaterfallShown columns are drawn.
  const QImage lines(reinterpret_cast<const uchar*>(waterfall.Data()), kWaterfallColumns,
                     kWaterfallRows, Waterfall::StrideBytes(), QImage::Format_RGB32);
  p.drawImage(QPoint(60, e + 370), lines, QRect(0, 0, kWaterfallShown, kWaterfallRows));
}

void DrawScale(QPainter& p, const DisplayInputs& in, int e, int clientWidth) {
  p.setPen(QPen(QColor::fromRgb(kScaleGrey), 1));
  p.setBrush(Qt::NoBrush);
  Frame(p, 54, e + 366, 365, e + 459);
  if (in.centreOffset != 0.0f) {
    const float c = CentreBins(in.centreOffset);
    // Marks and labels shift left by the offset in bins, fractions cut off: with c at 10.5 the
    // mark at 211 goes to 200. The fixed positions below serve an offset of exactly zero.
    auto at = [c](float x) { return static_cast<int>(x - c); };
    for (const float x : {211.0f, 283.0f, 350.0f, 423.0f}) Line(p, at(x), e + 459, at(x), e + 465);
    TextRightAligned(p, at(230.0f), e + 465, "1200");
    TextRightAligned(p, at(300.0f), e + 465, "1400");
    TextRightAligned(p, at(370.0f), e + 465, "1600");
    TextRightAligned(p, at(440.0f), e + 465, "1800");
  } else {
    for (const int x : {76, 145, 211, 283, 350}) Line(p, x, e + 459, x, e + 465);
    TextRightAligned(p, 90, e + 465, " 800");
    TextRightAligned(p, 160, e + 465, "1000");
    TextRightAligned(p, 230, e + 465, "1200");
    TextRightAligned(p, 300, e + 465, "1400");
    TextRightAligned(p, 363, e + 465, "1600");
  }
  // These two lines stay where they are whatever the offset.
  p.setPen(QPen(QColor::fromRgb(kYellow), 1));
  Line(p, 115, e + 370, 115, e + 460);
  Line(p, 270, e + 370, 270, e + 460);

  p.setPen(QPen(QColor::fromRgb(kScaleGrey), 1));
  Frame(p, 5, e + 488, clientWidth - 5, e + 514);
  Line(p, 135, e + 488, 135, e + 514);
  Line(p, 370, e + 488, 370, e + 514);
  TextAt(p, 90, e + 495, "Bright");
}

void DrawMeter(QPainter& p, const DisplayInputs& in, int e, const QFont& font) {
  p.fillRect(QRect(5, e + 366, 25, 94), QColor::fromRgb(kMeterGround));
  // The level is a row, not a strength: 366 fills the meter, 460 leaves it empty and 413 gives a
  // bar 47 rows high. Values outside are clamped to the meter.
  const int level = std::clamp(in.signalLevel, 366, 460);
  p.fillRect(QRect(5, e + level, 25, 460 - level), QColor::fromRgb(kMeterBar));
  p.setPen(QPen(QColor::fromRgb(kScaleGrey), 1));
  for (const int y : {453, 427, 403, 379}) Line(p, 5, e + y, 30, e + y);
  QPen squelch(QColor::fromRgb(kYellow), 5);
  squelch.setCapStyle(Qt::FlatCap);
  p.setPen(squelch);
  // The half pixel centres the 5-pixel pen on the squelch row, covering two rows on each side, and
  // the flat cap keeps the ends at 7 and 27.
  p.drawLine(QPointF(7, e + in.squelchLevel + 0.5), QPointF(27, e + in.squelchLevel + 0.5));

  p.setFont(font);
  p.setPen(Qt::white);
  TextAt(p, 32, e + 448, "-20");
  TextAt(p, 32, e + 422, "-10");
  TextAt(p, 32, e + 398, "  0");
  TextAt(p, 32, e + 374, " 10");
  TextAt(p, 32, e + 363, " dB");
  TextAt(p, 5, e + 462, " Signal");
  TextAt(p, 5, e + 474, "to Noise");
}

void DrawSpeedBar(QImage& image, const DisplayInputs& in, int e) {
  const float s = std::min(in.symbolRunAverage * 9.5f, 221.0f);
  // Zero, negative and NaN averages all give an empty bar.
  const int run = s > 0.0f ? static_cast<int>(s) : 0;
  for (int y = e + 495; y <= e + 497; ++y) {
    DottedRow(image, y, 145, 358, kBarGrey);
    // Later colours overpaint the dots of earlier ones, so the order matters. An average of 10
    // gives s = 95: green runs from 145 to 239, then yellow covers 223 to 243, and orange and red
    // stay off.
    DottedRow(image, y, 145, 145 + run, kGreen);
    if (s > 74.0f) DottedRow(image, y, 223, 149 + run, kYellow);
    if (s > 114.0f) DottedRow(image, y, 265, 151 + run, kOrange);
    if (s > 156.0f) DottedRow(image, y, 307, 151 + run, kRed);
  }
}

void DrawSpeedLabels(QPainter& p, int e, const QFont& font) {
  p.setFont(font);
  p.setPen(QColor::fromRgb(kScaleGrey));
  TextAt(p, 144, e + 500, "Speed");
  TextAt(p, 197, e + 500, "6");
  TextAt(p, 229, e + 500, "4.5");
  TextAt(p, 284, e + 500, "3");
  TextAt(p, 340, e + 500, "2");
}

}  // namespace

// Needs the application object to exist, as it asks for its font and measures text.
DisplayFonts DefaultDisplayFonts() {
  DisplayFonts fonts;
  fonts.labels = QGuiApplication::font();
  fonts.meter = QFont(QStringList{"Courier New", "Liberation Mono"});
  fonts.meter.setStyleHint(QFont::Monospace);
  // The labels stand 11 to 26 pixels apart for a character cell 13 pixels high; a font of
  // 13 pixels to the em has a taller cell, and "dB" would run into " 10".
  for (int size = 13; size > 8; --size) {
    fonts.meter.setPixelSize(size);
    // Stops at the first size whose line height fits in 13 pixels; if none does, 9 remains.
    if (QFontMetrics(fonts.meter).height() <= 13) break;
  }
  return fonts;
}

// The target must have 32-bit pixels, because the speed bar writes its rows as QRgb. Each call
// adds a line to the waterfall, so drawing twice with the same inputs advances it twice.
void DrawDisplay(QImage& target, Waterfall& waterfall, const DisplayInputs& in,
                 const DisplayFonts& fonts) {
  const int e = target.height() - 518;
  target.fill(kDarkGrey);
  waterfall.AddLine(in);
  {
    QPainter p(&target);
    DrawWaterfall(p, waterfall, e);
    p.setFont(fonts.labels);
    DrawScale(p, in, e, target.width());
    DrawMeter(p, in, e, fonts.meter);
  }
  // The painter above ends with its block, before this takes raw rows of the same image. The
  // labels then need a new painter.
  DrawSpeedBar(target, in, e);
  QPainter p(&target);
  DrawSpeedLabels(p, e, fonts.labels);
}

QRect WaterfallArea(int origin) {
  // Built from two corner points, both included: 362 pixels wide and 118 high.
  return QRect(QPoint(0, origin + 362), QPoint(361, origin + 479));
}

QRect SpeedBarArea(int origin) {
  return QRect(QPoint(135, origin + 489), QPoint(359, origin + 512));
}

bool OnSquelchMeter(int x, int y, int origin) {
  // The edges are excluded: columns 6 to 29 and rows 367 to 459 count, measured from the origin.
  return x > 5 && x < 30 && y > origin + 366 && y < origin + 460;
}

}  // namespace dalmire
