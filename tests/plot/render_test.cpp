#include "plot/render.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <sstream>

namespace dalmire::plot {
namespace {

constexpr double kQuarterKm = 10007.543398;

// On an 800-pixel map of a quarter circumference around (0, 0), the disc's radius is 380
// pixels, so a station a quarter of that away lands 95 pixels from the centre (400, 400).
TEST(MapImage, DotsSitWhereTheProjectionPutsThem) {
  const LatLon home{0.0, 0.0};
  SpotLog log = ParseSpotLog(
      "\nEAST, 07/03/2021, 09:00:00, snr=,20,dB, JJ00aa30"
      "\nBAD1, 07/03/2021, 09:00:00, snr=,20,dB, AA99zz30");
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.skipped.badLocator, 1u);
  // Exact positions a quarter of the disc east, north-west and south of home.
  std::vector<SpotEntry> spots(3, log.entries[0]);
  spots[0].call = "EAST";
  spots[0].position = {0.0, 22.5};
  spots[0].snr = 20;
  spots[1].call = "NORTH";
  spots[1].position = {22.5, 0.0};
  spots[1].snr = -10;
  spots[2].call = "SOUTH";
  spots[2].position = {-45.0, 0.0};
  spots[2].snr = 5;
  // A newer heard record changes NORTH's colour.
  const std::vector<HeardEntry> heard = {{"NORTH", spots[1].time + 60, 5}};
  const std::vector<MapStation> stations = CollectStations(spots, heard, home);
  ASSERT_EQ(stations.size(), 3u);

  const MapFrame frame{home, 800, kQuarterKm};
  const QImage image = RenderMap(frame, stations, {}, {"JJ00", 0, false});
  ASSERT_EQ(image.height(), 800);
  struct Expected {
    int x, y, snr;
  };
  for (const Expected& e : {Expected{495, 400, 20}, Expected{400, 305, 5}, Expected{400, 590, 5}}) {
    EXPECT_EQ(image.pixel(e.x, e.y), SnrColour(e.snr).rgb()) << e.x << "," << e.y;
    // Just outside the dot is the sea or grid, not the dot.
    EXPECT_NE(image.pixel(e.x + 8, e.y + 8), SnrColour(e.snr).rgb()) << e.x << "," << e.y;
  }
  EXPECT_NE(SnrColour(20), SnrColour(5));
  EXPECT_NE(SnrColour(-10), SnrColour(5));
}

TEST(MapImage, RadiusHoldsTheFarthestStation) {
  std::vector<MapStation> stations(2);
  stations[0].km = 300.0;
  EXPECT_EQ(RadiusFor(stations), 1000.0);
  stations[1].km = 8000.0;
  EXPECT_EQ(RadiusFor(stations), 10000.0);
  stations[1].km = 19000.0;
  EXPECT_EQ(RadiusFor(stations), 20015.0);
}

// The fields' names converge at the poles and at the antipode; drawn, they must neither
// cover each other nor the distance rings' labels.
TEST(MapImage, LabelsNeverCoverEachOther) {
  const struct {
    const char* home;
    double radiusKm;
    std::vector<QString> rings;
    QString homeField;
  } cases[] = {
      {"JO62qm", 20015.0, {"5000 km", "10000 km", "15000 km", "20000 km"}, "JO"},
      {"QF56od", 20015.0, {"5000 km", "10000 km", "15000 km", "20000 km"}, "QF"},
      {"JQ78tf", 3000.0, {"1000 km", "2000 km"}, "JQ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.home);
    const MapFrame frame{*LocatorToLatLon(c.home), 800, c.radiusKm};
    QImage image(800, 800, QImage::Format_RGB32);
    QPainter p(&image);
    const std::vector<MapLabel> labels = DrawMapBase(p, frame, {});

    std::ostringstream overlaps;
    int count = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      for (std::size_t j = i + 1; j < labels.size(); ++j) {
        if (!labels[i].box.intersects(labels[j].box)) continue;
        if (++count <= 8)
          overlaps << " " << labels[i].text.toStdString() << "/" << labels[j].text.toStdString();
      }
    }
    EXPECT_EQ(count, 0) << "of " << labels.size() << " labels:" << overlaps.str();

    // Every ring keeps its label, just above the ring's top, right of the centre line.
    ASSERT_GE(labels.size(), c.rings.size());
    for (std::size_t i = 0; i < c.rings.size(); ++i) {
      EXPECT_EQ(labels[i].text, c.rings[i]);
      const double ringTop =
          400.0 - (5000.0 * (c.radiusKm > 6000 ? 1 : 0.2)) * (i + 1) * 380.0 / c.radiusKm;
      EXPECT_EQ(labels[i].box.left(), 403.0) << c.rings[i].toStdString();
      EXPECT_NEAR(labels[i].box.bottom(), ringTop, 3.0) << c.rings[i].toStdString();
    }
    // The home's own field is named, and many others with it.
    const auto named = [&](const QString& field) {
      return std::any_of(labels.begin(), labels.end(),
                         [&](const MapLabel& l) { return l.text == field; });
    };
    EXPECT_TRUE(named(c.homeField));
    EXPECT_GE(labels.size() - c.rings.size(), 40u);
  }
}

TEST(SnrChart, DrawsOnlyTheChosenStationsInTheRange) {
  const HeardLog log = ParseHeardLog(
      "\nA1AA, 07/03/2021, 09:00:00, snr=,0,dB\nA1AA, 07/03/2021, 10:00:00, snr=,10,dB"
      "\nB2BB, 07/03/2021, 09:30:00, snr=,12,dB\nA1AA, 06/03/2021, 09:00:00, snr=,30,dB");
  ASSERT_EQ(log.entries.size(), 4u);
  const QImage all =
      RenderSnrChart(log.entries, {}, CivilSeconds(2021, 3, 7, 0, 0, 0), QSize(1000, 500));
  const QImage one =
      RenderSnrChart(log.entries, {"A1AA"}, CivilSeconds(2021, 3, 7, 0, 0, 0), QSize(1000, 500));
  // Plot area 60..860 by 30..450, S/N axis -5..15 dB: A1AA's line crosses (260, 292.5),
  // B2BB's point sits at (460, 93) and the day before is left out.
  const QRgb white = QColor(Qt::white).rgb();
  EXPECT_NE(one.pixel(260, 292), white);
  EXPECT_EQ(one.pixel(260, 292), all.pixel(260, 292));
  EXPECT_NE(all.pixel(460, 93), white);
  EXPECT_NE(one.pixel(460, 93), all.pixel(460, 93));
}

}  // namespace
}  // namespace dalmire::plot

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
