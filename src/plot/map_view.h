// The map of the plot window: the background drawn once per size and radius, the stations
// over it; hovering a dot shows the station, clicking it picks it.
#pragma once

#include <QImage>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "plot/render.h"

namespace dalmire::plot {

class MapView final : public QWidget {
  Q_OBJECT

 public:
  explicit MapView(QWidget* parent = nullptr);

  void SetHome(std::optional<LatLon> home, const QString& locator);
  void SetCoastlines(std::vector<Polyline> coast);
  void SetStations(std::vector<MapStation> stations);
  void Mark(const std::string& call);

  // The station whose dot is under `pos` (widget pixels), if any.
  const MapStation* StationAt(QPointF pos) const;
  // Where a station's dot is drawn, in widget pixels.
  QPointF DotOf(const MapStation& station) const;

  QSize sizeHint() const override { return {640, 640}; }

 signals:
  void stationClicked(const QString& call);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  MapFrame Frame() const;
  QPointF Origin() const;

  std::optional<LatLon> home_;
  QString locator_;
  std::vector<Polyline> coast_;
  std::vector<MapStation> stations_;
  std::string marked_;
  double radiusKm_ = 1000.0;
  QImage base_;  // of base_'s frame, drawn again when the size or the radius changes
  double baseRadiusKm_ = 0.0;
};

// The hover text of a station: call, locator, distance, bearing and S/N.
QString StationText(const MapStation& station);

}  // namespace dalmire::plot
