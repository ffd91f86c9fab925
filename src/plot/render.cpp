/*
 * Projects positions around a home station onto a round map and scales S/N histories onto a time
 * chart, painting both into in-memory images. RenderMap has DrawMapBase paint the background,
 * DrawStations the dots over it, and then fills the strip on the right with a table; both helpers
 * restore the painter's settings. RenderSnrChart picks its lines with LinesSince and derives one
 * ChartScale from them, which the grid and the lines share so that they agree on where a value
 * lies. Lines with more points than the plot has pixel columns are filled, the others stroked.
 */
#include "plot/render.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <span>

namespace dalmire::plot {
namespace {

const QColor kOcean(225, 236, 247);
const QColor kCoast(110, 130, 110);
const QColor kGrid(170, 180, 200);

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Formats in UTC, so the labels do not depend on the time zone of the machine that draws them.
QString TimeText(LogTime t, const char* format) {
  return QDateTime::fromSecsSinceEpoch(t, QTimeZone::utc()).toString(QString::fromLatin1(format));
}

// Draws a polyline on the map, broken where it leaves the disc or jumps (near the antipode).
void DrawProjected(QPainter& p, const MapFrame& frame, const std::vector<LatLon>& points) {
  const double limit = frame.radiusKm;
  // A quarter of the map's side, 200 px on an 800 px map: neighbouring points farther apart than
  // this have been thrown to opposite sides, and joining them would draw a line across the disc.
  const double jump = frame.size * 0.25;
  QPainterPath path;
  bool open = false;
  QPointF last;
  for (const LatLon& pt : points) {
    const double km = DistanceKm(frame.home, pt);
    if (km > limit) {
      // The next point inside the disc starts a new piece, so a line ends at its last point inside
      // and is not extended to the rim.
      open = false;
      continue;
    }
    const QPointF px = frame.Pixel(pt);
    if (open && std::hypot(px.x() - last.x(), px.y() - last.y()) < jump) {
      path.lineTo(px);
    } else {
      path.moveTo(px);
    }
    open = true;
    last = px;
  }
  p.drawPath(path);
}

}  // namespace

// Scales linearly from the centre, leaving 20 px around the disc, and flips y because pixels count
// downwards. With size 800 and radiusKm 10000 the scale is 380 / 10000 = 0.038 px per km, so a
// projected (0, 5000) lands on pixel (400, 210). The rings and the rim use the same 20 px and must
// change with it.
QPointF MapFrame::Pixel(LatLon point) const {
  const PlaneKm km = ProjectAzimuthal(home, point);
  const double half = size / 2.0;
  const double scale = (half - 20.0) / radiusKm;
  return {half + km.x * scale, half - km.y * scale};
}

// Adds a quarter to the farthest distance: 4000 km gives 5000. No stations, or only near ones,
// give 1000; 17000 km would give 21250 and is held to 20015, the default radius of MapFrame.
double RadiusFor(const std::vector<MapStation>& stations) {
  double far = 0.0;
  for (const MapStation& s : stations) far = std::max(far, s.km);
  return std::clamp(far * 1.25, 1000.0, 20015.0);
}

// Maps -10..20 dB to 0..1 and that to a hue from red to green: 5 dB gives t = 0.5 and hue 0.165, a
// yellow. The clamp keeps figures outside the scale from running on into other hues.
QColor SnrColour(int snr) {
  const double t = std::clamp((snr + 10) / 30.0, 0.0, 1.0);
  return QColor::fromHsvF(static_cast<float>(t * 0.33), 0.9f, 0.85f);
}

namespace {

// Maidenhead fields: 20 degrees of longitude by 10 of latitude.
void DrawFieldGrid(QPainter& p, const MapFrame& frame) {
  p.setPen(QPen(kGrid, 0.8, Qt::DashLine));
  // Stops short of 180, which is the same meridian as -180. The parallels below do run on to 180,
  // since their last point has to close the circle, and leave out the poles, where a parallel
  // shrinks to a point.
  for (int lon = -180; lon < 180; lon += 20) {
    std::vector<LatLon> meridian;
    for (int lat = -90; lat <= 90; ++lat) meridian.push_back({double(lat), double(lon)});
    DrawProjected(p, frame, meridian);
  }
  for (int lat = -80; lat <= 80; lat += 10) {
    std::vector<LatLon> parallel;
    for (int lon = -180; lon <= 180; ++lon) parallel.push_back({double(lat), double(lon)});
    DrawProjected(p, frame, parallel);
  }
}

struct Ring {
  double radiusPx;
  QPointF labelAt;  // the baseline's start
};

// Distance rings every 1000 km or 5000 km, each labelled above its top; their labels go
// into `labels` in the same order.
std::vector<Ring> PlaceRings(const MapFrame& frame, const QFontMetricsF& metrics,
                             std::vector<MapLabel>& labels) {
  const double half = frame.size / 2.0;
  const double radiusPx = half - 20.0;
  const double ringStep = frame.radiusKm > 6000 ? 5000.0 : 1000.0;
  std::vector<Ring> rings;
  // A ring that would coincide with the rim is left out: a radius of 5000 km gets rings at 1000 to
  // 4000, while 20015 km gets 5000, 10000, 15000 and 20000.
  for (double r = ringStep; r < frame.radiusKm; r += ringStep) {
    const double rp = r * radiusPx / frame.radiusKm;
    const QPointF at(half + 3, half - rp - 2);
    const QString text = QString::number(r, 'f', 0) + QStringLiteral(" km");
    rings.push_back({rp, at});
    // Text is drawn from its baseline, so the box starts one ascent above it. DrawFieldNames tests
    // its names against these boxes.
    labels.push_back({text, QRectF(at.x(), at.y() - metrics.ascent(),
                                   metrics.horizontalAdvance(text), metrics.height())});
  }
  return rings;
}

// The fields' names, nearest first. The squares converge at the poles and, on a map of the
// whole earth, towards the rim: a name is left out where it would cover one drawn.
void DrawFieldNames(QPainter& p, const MapFrame& frame, const QFontMetricsF& metrics,
                    std::vector<MapLabel>& labels) {
  struct Field {
    double km;
    LatLon centre;
  };
  std::vector<Field> fields;
  for (int lon = -170; lon < 180; lon += 20) {
    for (int lat = -85; lat < 90; lat += 10) {
      const LatLon centre{double(lat), double(lon)};
      const double km = DistanceKm(frame.home, centre);
      // Centres in the outermost 3 % of the radius are dropped, as a name there would run over the
      // rim.
      if (km <= frame.radiusKm * 0.97) fields.push_back({km, centre});
    }
  }
  // Nearest first decides who wins a contested place. The stable sort keeps fields at equal
  // distances in loop order, so the same map gets the same names each time.
  std::stable_sort(fields.begin(), fields.end(),
                   [](const Field& a, const Field& b) { return a.km < b.km; });
  p.setPen(kGrid.darker(130));
  for (const Field& field : fields) {
    const QPointF px = frame.Pixel(field.centre);
    const QRectF cell(px.x() - 12, px.y() - 6, 24, 12);
    const QString text = Q(LatLonToLocator(field.centre, 1));
    const QRectF box = metrics.boundingRect(cell, Qt::AlignCenter, text);
    // `labels` already holds the ring labels and grows with each name drawn, so one test covers
    // both. A name that is skipped is not added and blocks no later one.
    if (std::any_of(labels.begin(), labels.end(),
                    [&](const MapLabel& placed) { return placed.box.intersects(box); }))
      continue;
    p.drawText(cell, Qt::AlignCenter, text);
    labels.push_back({text, box});
  }
}

}  // namespace

std::vector<MapLabel> DrawMapBase(QPainter& p, const MapFrame& frame,
                                  const std::vector<Polyline>& coast) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double half = frame.size / 2.0;
  const double radiusPx = half - 20.0;
  p.setPen(Qt::NoPen);
  p.setBrush(kOcean);
  p.drawEllipse(QPointF(half, half), radiusPx, radiusPx);
  // Without a brush the coastline paths and the circles below stay outlines; with it they would be
  // filled over what is already drawn.
  p.setBrush(Qt::NoBrush);

  p.setPen(QPen(kCoast, 1.0));
  for (const Polyline& line : coast) DrawProjected(p, frame, line);
  DrawFieldGrid(p, frame);

  QFont small = p.font();
  small.setPixelSize(10);
  p.setFont(small);
  // Measured for the painter's own device, so that the boxes match the text as it is drawn there.
  const QFontMetricsF metrics(small, p.device());
  std::vector<MapLabel> labels;
  // The rings are placed before the field names, so that names give way to ring labels, but drawn
  // after them. `labels` must be empty here: the loop below takes labels[i] as the text of
  // rings[i].
  const std::vector<Ring> rings = PlaceRings(frame, metrics, labels);
  DrawFieldNames(p, frame, metrics, labels);

  p.setPen(QPen(QColor(150, 150, 150), 0.6, Qt::DotLine));
  for (std::size_t i = 0; i < rings.size(); ++i) {
    p.drawEllipse(QPointF(half, half), rings[i].radiusPx, rings[i].radiusPx);
    p.drawText(rings[i].labelAt, labels[i].text);
  }
  p.setPen(QPen(Qt::black, 1.0));
  p.drawEllipse(QPointF(half, half), radiusPx, radiusPx);

  // The own station.
  p.setPen(QPen(Qt::black, 2.0));
  p.drawLine(QPointF(half - 6, half), QPointF(half + 6, half));
  p.drawLine(QPointF(half, half - 6), QPointF(half, half + 6));
  p.restore();
  return labels;
}

void DrawStations(QPainter& p, const MapFrame& frame, const std::vector<MapStation>& stations,
                  const std::string& marked) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QFont label = p.font();
  label.setPixelSize(12);
  p.setFont(label);
  for (const MapStation& s : stations) {
    // Uses the distance stored with the station and does not measure it again, so `km` has to
    // belong to the same home as the frame.
    if (s.km > frame.radiusKm) continue;
    const QPointF px = frame.Pixel(s.position);
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(SnrColour(s.snr));
    p.drawEllipse(px, 5.0, 5.0);
    // The brush goes off again, or the ring around the marked station would be filled and hide its
    // dot.
    p.setBrush(Qt::NoBrush);
    p.drawText(px + QPointF(7, -5), Q(s.call));
    if (s.call == marked) {
      p.setPen(QPen(Qt::black, 2.0));
      p.drawEllipse(px, 10.0, 10.0);
    }
  }
  p.restore();
}

QString Counted(std::size_t count, const char* one, const char* many) {
  return QString::number(count) + u' ' + QString::fromLatin1(count == 1 ? one : many);
}

// Steps round the colour circle by 137 degrees, so that neighbouring lines differ clearly: 0, 137,
// 274, then 411 - 360 = 51. As 137 and 360 share no factor, a hue comes back only after 360 lines.
// A negative index would give a negative hue.
QColor SeriesColour(int index) { return QColor::fromHsv((index * 137) % 360, 220, 190); }

QImage RenderMap(const MapFrame& frame, const std::vector<MapStation>& stations,
                 const std::vector<Polyline>& coast, const MapInfo& info) {
  const int tableWidth = 330;
  QImage image(frame.size + tableWidth, frame.size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  DrawMapBase(p, frame, coast);
  DrawStations(p, frame, stations);
  QFont label = p.font();
  label.setPixelSize(12);

  // Title, the S/N scale and the table.
  p.setPen(Qt::black);
  QFont bold = label;
  bold.setBold(true);
  p.setFont(bold);
  const int x0 = frame.size + 10;
  p.drawText(QPointF(x0, 20), QStringLiteral("Stations heard from ") + Q(info.homeLocator));
  p.setFont(label);
  if (!info.coastlines) p.drawText(QPointF(x0, 36), QStringLiteral("(no coastline file)"));
  // One swatch per dB from -10 to +20, coloured by the function that colours the dots, so scale
  // and map cannot disagree.
  for (int i = 0; i <= 30; ++i) {
    p.fillRect(QRectF(x0 + i * 6, 44, 6, 10), SnrColour(i - 10));
  }
  p.drawText(QPointF(x0, 68), QStringLiteral("-10 dB"));
  p.drawText(QPointF(x0 + 150, 68), QStringLiteral("+20"));
  p.setFont(bold);
  int y = 92;
  p.drawText(QPointF(x0, y), QStringLiteral("call"));
  p.drawText(QPointF(x0 + 90, y), QStringLiteral("locator"));
  p.drawText(QPointF(x0 + 155, y), QStringLiteral("km"));
  p.drawText(QPointF(x0 + 205, y), QStringLiteral("deg"));
  p.drawText(QPointF(x0 + 250, y), QStringLiteral("S/N"));
  p.setFont(label);
  // Sorts a copy, nearest first, so that the farthest stations are the ones lost when the table
  // runs out of room.
  std::vector<MapStation> sorted = stations;
  std::sort(sorted.begin(), sorted.end(),
            [](const MapStation& a, const MapStation& b) { return a.km < b.km; });
  for (const MapStation& s : sorted) {
    y += 16;
    // Keeps the rows clear of the totals line at the bottom. On an 800 px map the rows run from y
    // = 108 to 764, which makes 42; the total below still counts every station.
    if (y > frame.size - 30) break;
    p.drawText(QPointF(x0, y), Q(s.call));
    p.drawText(QPointF(x0 + 90, y), Q(s.locator));
    p.drawText(QPointF(x0 + 155, y), QString::number(s.km, 'f', 0));
    p.drawText(QPointF(x0 + 205, y), QString::number(s.bearing, 'f', 0));
    p.drawText(QPointF(x0 + 250, y), QString::number(s.snr));
  }
  p.drawText(QPointF(x0, frame.size - 10),
             Counted(stations.size(), "station", "stations") + QStringLiteral(", ") +
                 Counted(info.skipped, "bad record", "bad records") + QStringLiteral(" skipped"));
  return image;
}

QImage RenderSnrChart(const std::vector<HeardEntry>& heard, const std::vector<std::string>& calls,
                      LogTime since, QSize size) {
  return RenderSnrChart(CollectSeries(heard), calls, since, size);
}

namespace {

// Borrows the call and the points from the series, which must outlive the lines and stay unchanged
// while they are in use.
struct ChartLine {
  const std::string* call;
  std::span<const SnrPoint> points;  // those in the range
};

// The plot's rectangle and the times and S/N values its edges stand for.
struct ChartScale {
  QRectF plot;
  LogTime t0 = 0, t1 = 0;
  int lo = 0, hi = 0;

  double X(LogTime t) const {
    return plot.left() + plot.width() * static_cast<double>(t - t0) / static_cast<double>(t1 - t0);
  }
  double Y(int snr) const { return plot.bottom() - plot.height() * (snr - lo) / double(hi - lo); }
};

// The wanted calls' points from `since` on (every call's when none is named).
std::vector<ChartLine> LinesSince(const SnrSeries& series, const std::vector<std::string>& calls,
                                  LogTime since) {
  const std::set<std::string> wanted(calls.begin(), calls.end());
  std::vector<ChartLine> lines;
  for (const auto& [call, points] : series) {
    if (!wanted.empty() && !wanted.count(call)) continue;
    const auto first = std::lower_bound(points.begin(), points.end(), since,
                                        [](const SnrPoint& pt, LogTime t) { return pt.time < t; });
    // A call with nothing in the range gets no line, so every line has at least one point;
    // ScaleFor relies on this when it calls front() and back().
    if (first == points.end()) continue;
    const std::span<const SnrPoint> inRange(&*first,
                                            static_cast<std::size_t>(points.end() - first));
    lines.push_back({&call, inRange});
  }
  return lines;
}

// Spans the lines' times, and their S/N out to whole 5 dB with a margin; `lines` has one.
ChartScale ScaleFor(const std::vector<ChartLine>& lines, const QRectF& plot) {
  ChartScale scale{plot};
  const SnrPoint& front = lines.front().points.front();
  scale.t0 = scale.t1 = front.time;
  scale.lo = scale.hi = front.snr;
  for (const ChartLine& line : lines) {
    scale.t0 = std::min(scale.t0, line.points.front().time);
    scale.t1 = std::max(scale.t1, line.points.back().time);
    for (const SnrPoint& pt : line.points) {
      scale.lo = std::min(scale.lo, pt.snr);
      scale.hi = std::max(scale.hi, pt.snr);
    }
  }
  // Moves out by 1 dB before rounding, so no point lies on the top or bottom edge: -12 gives
  // floor(-13 / 5) * 5 = -15, and 10 gives ceil(11 / 5) * 5 = 15. It also keeps lo below hi when
  // all the points are equal.
  scale.lo = static_cast<int>(std::floor((scale.lo - 1) / 5.0)) * 5;
  scale.hi = static_cast<int>(std::ceil((scale.hi + 1) / 5.0)) * 5;
  // Points at a single moment would leave a span of zero for X to divide by; a minute is used
  // instead.
  if (scale.t1 == scale.t0) scale.t1 = scale.t0 + 60;
  return scale;
}

void DrawChartGrid(QPainter& p, const ChartScale& s) {
  const QRectF& plot = s.plot;
  p.setPen(QPen(QColor(220, 220, 220), 0.8));
  for (int v = s.lo; v <= s.hi; v += 5) {
    p.drawLine(QPointF(plot.left(), s.Y(v)), QPointF(plot.right(), s.Y(v)));
    p.setPen(Qt::black);
    p.drawText(QRectF(5, s.Y(v) - 8, 50, 16), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(v));
    p.setPen(QPen(QColor(220, 220, 220), 0.8));
  }
  const bool days = s.t1 - s.t0 > 2 * 86400;
  for (int i = 0; i <= 4; ++i) {
    // Multiplies before dividing, so that the fifth line falls exactly on t1.
    const LogTime t = s.t0 + (s.t1 - s.t0) * i / 4;
    p.setPen(QPen(QColor(220, 220, 220), 0.8));
    p.drawLine(QPointF(s.X(t), plot.top()), QPointF(s.X(t), plot.bottom()));
    p.setPen(Qt::black);
    p.drawText(QRectF(s.X(t) - 60, plot.bottom() + 4, 120, 32), Qt::AlignHCenter | Qt::AlignTop,
               TimeText(t, days ? "dd/MM/yyyy\nhh:mm" : "hh:mm:ss\ndd/MM/yyyy"));
  }
}

// More points than pixel columns: the line through them covers, in each column, the span
// from its lowest to its highest point and up or down to the column before. Those spans are
// filled directly; stroking thousands of crossing segments with a wide pen takes seconds for
// the same pixels.
void FillDenseLine(QPainter& p, const ChartScale& s, std::span<const SnrPoint> points,
                   const QColor& colour) {
  const int columns = static_cast<int>(s.plot.width());
  const double step = s.plot.width() / columns;
  int column = -1;
  int low = 0, high = 0, last = 0;
  // Paints the span gathered for the current column; -1 means none has begun. The extra 0.3 px at
  // each side closes the seams between columns, and 0.8 px above and below gives a flat stretch
  // the 1.6 px of StrokeLine's pen.
  auto flush = [&] {
    if (column < 0) return;
    const double x = s.plot.left() + column * step;
    p.fillRect(QRectF(x - 0.3, s.Y(high) - 0.8, step + 0.6, s.Y(low) - s.Y(high) + 1.6), colour);
  };
  for (const SnrPoint& pt : points) {
    // The point at t1 lies on the right edge and would fall one column past the end: with 600
    // columns it gets 600 and is put into 599.
    const int c = std::min(columns - 1, static_cast<int>((s.X(pt.time) - s.plot.left()) / step));
    if (c != column) {
      flush();
      const bool first = column < 0;
      column = c;
      // Starts from the previous column's last value to join the two: after a last value of 3,
      // points at 7 and 9 fill 3 to 9.
      low = high = first ? pt.snr : last;
    }
    low = std::min(low, pt.snr);
    high = std::max(high, pt.snr);
    last = pt.snr;
  }
  // The loop paints a column only when the next one begins, so the last is still waiting.
  flush();
}

void StrokeLine(QPainter& p, const ChartScale& s, std::span<const SnrPoint> points,
                const QColor& colour) {
  const int columns = static_cast<int>(s.plot.width());
  QPolygonF polyline;
  polyline.reserve(static_cast<qsizetype>(points.size()));
  for (const SnrPoint& pt : points) polyline << QPointF(s.X(pt.time), s.Y(pt.snr));
  p.setPen(QPen(colour, 1.6));
  // Stroked in short pieces: a wide pen's outline of a long zigzag is filled as one
  // self-crossing shape, which costs far more than the pieces.
  constexpr qsizetype kPiece = 32;
  // Each piece takes 33 points but moves on by 32, so neighbours share a point and leave no gap:
  // 70 points give pieces from 0 to 32, 32 to 64 and 64 to 69. A single point gives no piece and
  // shows only as a dot.
  for (qsizetype i = 0; i + 1 < polyline.size(); i += kPiece)
    p.drawPolyline(polyline.constData() + i,
                   static_cast<int>(std::min(kPiece + 1, polyline.size() - i)));
  // Dots while they stay apart.
  if (points.size() * 6 <= static_cast<std::size_t>(columns)) {
    p.setBrush(colour);
    for (const QPointF& px : polyline) p.drawEllipse(px, 2.0, 2.0);
    p.setBrush(Qt::NoBrush);
  }
}

// The legend holds as many calls as fit, then says how many more there are.
void DrawLegendEntry(QPainter& p, const QRectF& plot, const std::vector<ChartLine>& lines,
                     int index, const QColor& colour) {
  const double ly = plot.top() + 8 + index * 18;
  const auto fit = static_cast<std::size_t>(std::max(1.0, (plot.height() - 8) / 18));
  const auto at = static_cast<std::size_t>(index);
  // The last row that fits is given up for the remainder. A plot 420 px high has 22 rows: 22 lines
  // are all named, while of 30 the first 21 are named and the last row says "and 9 more".
  if (lines.size() > fit && at + 1 >= fit) {
    if (at + 1 == fit) {
      p.setPen(Qt::black);
      p.drawText(QPointF(plot.right() + 12, ly + 5),
                 QStringLiteral("and %1 more").arg(lines.size() - at));
    }
    return;
  }
  const ChartLine& line = lines[at];
  p.fillRect(QRectF(plot.right() + 12, ly - 5, 14, 10), colour);
  p.setPen(Qt::black);
  p.drawText(QPointF(plot.right() + 32, ly + 5),
             Q(*line.call) + QStringLiteral(" (%1)").arg(line.points.size()));
}

}  // namespace

QImage RenderSnrChart(const SnrSeries& series, const std::vector<std::string>& calls, LogTime since,
                      QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const std::vector<ChartLine> lines = LinesSince(series, calls, since);
  // Leaves 60 px on the left for the S/N figures, 140 on the right for the legend, 30 above for
  // the title and 50 below for the times.
  const QRectF plot(60, 30, size.width() - 200, size.height() - 80);
  p.setPen(Qt::black);
  QFont font = p.font();
  font.setPixelSize(12);
  p.setFont(font);
  p.drawText(QPointF(60, 18), QStringLiteral("S/N of stations heard (dB)"));
  p.drawRect(plot);
  // Has to leave before ScaleFor, which reads the first line without checking for one.
  if (lines.empty()) {
    p.drawText(plot, Qt::AlignCenter, QStringLiteral("no records in the time range"));
    return image;
  }
  const ChartScale scale = ScaleFor(lines, plot);
  DrawChartGrid(p, scale);
  const auto columns = static_cast<std::size_t>(static_cast<int>(plot.width()));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int index = static_cast<int>(i);
    const QColor colour = SeriesColour(index);
    if (lines[i].points.size() > columns) {
      FillDenseLine(p, scale, lines[i].points, colour);
    } else {
      StrokeLine(p, scale, lines[i].points, colour);
    }
    DrawLegendEntry(p, plot, lines, index, colour);
  }
  return image;
}

}  // namespace dalmire::plot
