// The two plots drawn with QPainter into a QImage: a map of the stations heard, centred on
// the own station, and the S/N history of chosen stations. No window or display needed.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <string>
#include <vector>

#include "plot/coastlines.h"
#include "plot/logs.h"
#include "plot/plot_data.h"

namespace dalmire::plot {

// Where points fall on a map of `size` pixels square showing `radiusKm` around `home`.
struct MapFrame {
  LatLon home;
  int size = 800;
  double radiusKm = 20015.0;
  QPointF Pixel(LatLon point) const;
};

// The radius that holds every station with some room, at least 1000 km.
double RadiusFor(const std::vector<MapStation>& stations);

// The dot colour of an S/N figure: red at -10 dB and below, green at +20 dB and above.
QColor SnrColour(int snr);

struct MapInfo {
  std::string homeLocator;
  std::size_t skipped = 0;
  bool coastlines = true;
};

// A text drawn on the map and the box it covers.
struct MapLabel {
  QString text;
  QRectF box;
};

// The map's background in frame.size square: the sea, coastlines, the Maidenhead fields,
// distance rings and the own station at the centre. Returns the labels drawn: every
// distance ring's, then the fields' whose boxes found room, the nearest fields first.
std::vector<MapLabel> DrawMapBase(QPainter& p, const MapFrame& frame,
                                  const std::vector<Polyline>& coast);

// The stations' dots, coloured by S/N, with their calls; `marked` (a call) ringed.
void DrawStations(QPainter& p, const MapFrame& frame, const std::vector<MapStation>& stations,
                  const std::string& marked = {});

// A count with its noun, in the singular for one only: "1 station", "0 stations".
QString Counted(std::size_t count, const char* one, const char* many);

// The colour of the n-th line of the S/N chart.
QColor SeriesColour(int index);

// The map (frame.size square) with a table of the stations beside it.
QImage RenderMap(const MapFrame& frame, const std::vector<MapStation>& stations,
                 const std::vector<Polyline>& coast, const MapInfo& info);

// S/N lines, one per call in `calls` (every call when empty), records from `since` on.
QImage RenderSnrChart(const std::vector<HeardEntry>& heard, const std::vector<std::string>& calls,
                      LogTime since, QSize size);
QImage RenderSnrChart(const SnrSeries& series, const std::vector<std::string>& calls, LogTime since,
                      QSize size);

}  // namespace dalmire::plot
