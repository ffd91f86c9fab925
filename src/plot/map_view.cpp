/*
 * Draws stations as dots around a home position and turns mouse positions back into stations. The
 * setters store their data and ask for a repaint; painting reuses a background image and lays the
 * dots over it. Drawing and hit testing both take their geometry from the same frame, so the two
 * must change together.
 */
#include "plot/map_view.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

namespace dalmire::plot {

QString StationText(const MapStation& s) {
  return QStringLiteral("%1 %2\n%3 km, %4\u00b0, S/N %5 dB")
      .arg(QString::fromStdString(s.call), QString::fromStdString(s.locator))
      .arg(s.km, 0, 'f', 0)
      .arg(s.bearing, 0, 'f', 0)
      .arg(s.snr);
}

MapView::MapView(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setMinimumSize(200, 200);
}

void MapView::SetHome(std::optional<LatLon> home, const QString& locator) {
  home_ = home;
  locator_ = locator;
  // An empty image can't match the frame, which is at least one pixel wide, so the next paint
  // draws the background again.
  base_ = {};
  update();
}

void MapView::SetCoastlines(std::vector<Polyline> coast) {
  coast_ = std::move(coast);
  base_ = {};
  update();
}

void MapView::SetStations(std::vector<MapStation> stations) {
  stations_ = std::move(stations);
  radiusKm_ = RadiusFor(stations_);
  update();
}

void MapView::Mark(const std::string& call) {
  marked_ = call;
  update();
}

MapFrame MapView::Frame() const {
  return {home_.value_or(LatLon{}), std::max(1, std::min(width(), height())), radiusKm_};
}

QPointF MapView::Origin() const {
  const int size = Frame().size;
  // Centres the square frame: in a 640 by 400 widget the size is 400 and the origin (120, 0).
  return {(width() - size) / 2.0, (height() - size) / 2.0};
}

QPointF MapView::DotOf(const MapStation& station) const {
  return Origin() + Frame().Pixel(station.position);
}

// The pointer refers into stations_, so it holds only until the next SetStations.
const MapStation* MapView::StationAt(QPointF pos) const {
  if (!home_) return nullptr;
  const MapFrame frame = Frame();
  const MapStation* best = nullptr;
  // A dot is hit up to 8 pixels from its centre; of several the nearest wins, and at equal
  // distance the later one.
  double bestDistance = 8.0;
  for (const MapStation& s : stations_) {
    if (s.km > frame.radiusKm) continue;
    const QPointF d = DotOf(s) - pos;
    const double distance = std::hypot(d.x(), d.y());
    if (distance <= bestDistance) {
      bestDistance = distance;
      best = &s;
    }
  }
  return best;
}

void MapView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  if (!home_) {
    p.drawText(rect(), Qt::AlignCenter,
               QStringLiteral("No own locator: set it in Options, \"Locator square and radiated "
                              "power\"."));
    return;
  }
  const MapFrame frame = Frame();
  if (base_.size() != QSize(frame.size, frame.size) || baseRadiusKm_ != frame.radiusKm) {
    base_ = QImage(frame.size, frame.size, QImage::Format_RGB32);
    base_.fill(Qt::white);
    QPainter bp(&base_);
    DrawMapBase(bp, frame, coast_);
    baseRadiusKm_ = frame.radiusKm;
  }
  // Stations are painted in the frame's pixels, so the painter is shifted to its corner and set
  // back for the caption.
  p.translate(Origin());
  p.drawImage(0, 0, base_);
  DrawStations(p, frame, stations_, marked_);
  p.resetTransform();
  p.drawText(QPointF(8, 16), QStringLiteral("Seen from ") + locator_);
}

bool MapView::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    if (const MapStation* s = StationAt(help->pos())) {
      QToolTip::showText(help->globalPos(), StationText(*s), this);
    } else {
      QToolTip::hideText();
      e->ignore();
    }
    return true;
  }
  return QWidget::event(e);
}

void MapView::mousePressEvent(QMouseEvent* e) {
  if (const MapStation* s = StationAt(e->position()))
    emit stationClicked(QString::fromStdString(s->call));
}

}  // namespace dalmire::plot
