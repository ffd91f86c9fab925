#include "plot/geo.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace dalmire::plot {
namespace {

struct LocatorCase {
  const char* locator;
  double lat;
  double lon;
};

// Square centres worked out by hand from the field/square/subsquare sizes; FN31pr and
// JN58td are the published positions of two well-known stations' squares.
constexpr LocatorCase kLocators[] = {
    {"JO", 55.0, 10.0},
    {"JO62", 52.5, 13.0},
    {"FN31pr", 41.7291667, -72.7083333},
    {"JN58td", 48.1458333, 11.625},
    {"jn58TD", 48.1458333, 11.625},
    {"JN58td25", 48.1479167, 11.6041667},
    {"AA00aa", -89.9791667, -179.9583333},
    {"RR99xx", 89.9791667, 179.9583333},
    {"QF56od", -33.8541667, 151.2083333},
};

TEST(Locator, CentresOfKnownSquares) {
  for (const auto& c : kLocators) {
    const std::optional<LatLon> p = LocatorToLatLon(c.locator);
    ASSERT_TRUE(p.has_value()) << c.locator;
    EXPECT_NEAR(p->lat, c.lat, 1e-6) << c.locator;
    EXPECT_NEAR(p->lon, c.lon, 1e-6) << c.locator;
  }
}

TEST(Locator, PointsGiveTheirSquare) {
  EXPECT_EQ(LatLonToLocator({41.714775, -72.727260}), "FN31pr");  // Newington, CT
  EXPECT_EQ(LatLonToLocator({-33.8568, 151.2153}), "QF56od");     // Sydney
  EXPECT_EQ(LatLonToLocator({48.1479167, 11.6041667}, 4), "JN58td25");
  EXPECT_EQ(LatLonToLocator({52.5, 13.0}, 2), "JO62");
  // The edges of the world stay inside the last square.
  EXPECT_EQ(LatLonToLocator({90.0, 180.0}), "RR99xx");
  EXPECT_EQ(LatLonToLocator({-90.0, -180.0}), "AA00aa");
  for (const auto& c : kLocators) {
    const std::string s = c.locator;
    if (s.size() != 6 || s == "jn58TD") continue;
    EXPECT_EQ(LatLonToLocator(*LocatorToLatLon(s)), s);
  }
}

TEST(Locator, RejectsWhatIsNoSquare) {
  for (const char* bad : {"", "J", "JO6", "SA00aa", "AS00aa", "AA99zz", "J062aa", "JOA2aa", "JO62q",
                          "JO62qm1", "JO62qm2a", "JO 2qm", "AA99zz30"}) {
    EXPECT_FALSE(LocatorToLatLon(bad).has_value()) << '"' << bad << '"';
  }
}

struct PathCase {
  LatLon from;
  LatLon to;
  double km;
  double bearing;
};

// Spherical-triangle cases with exact answers on a sphere of 6371 km: quarter and half
// circles, the pole crossed, and a 45-degree heading.
constexpr double kQuarter = 10007.543398;
constexpr PathCase kPaths[] = {
    {{0, 0}, {0, 90}, kQuarter, 90.0},
    {{0, 0}, {0, -90}, kQuarter, 270.0},
    {{0, 0}, {90, 0}, kQuarter, 0.0},
    {{0, 0}, {-10, 0}, 1111.949266, 180.0},
    {{0, 0}, {45, 90}, kQuarter, 45.0},
    {{60, 0}, {60, 180}, 6671.695599, 0.0},
    {{0, 170}, {0, -170}, 2223.898533, 90.0},  // across the date line
    {{48.1458333, 11.625}, {48.1458333, 11.625}, 0.0, 0.0},
};

TEST(Geo, DistanceAndBearingOfKnownPaths) {
  for (const auto& c : kPaths) {
    EXPECT_NEAR(DistanceKm(c.from, c.to), c.km, 1e-3);
    if (c.km > 0) {
      EXPECT_NEAR(BearingDeg(c.from, c.to), c.bearing, 1e-6);
    }
  }
  // Munich to Newington, a transatlantic path: about 6340 km, leaving north of west.
  const LatLon munich = *LocatorToLatLon("JN58td");
  const LatLon newington = *LocatorToLatLon("FN31pr");
  EXPECT_NEAR(DistanceKm(munich, newington), 6336.0, 10.0);
  EXPECT_NEAR(BearingDeg(munich, newington), 297.7, 1.0);
}

TEST(Geo, AzimuthalPlaneKeepsDistanceAndDirection) {
  const PlaneKm east = ProjectAzimuthal({0, 0}, {0, 90});
  EXPECT_NEAR(east.x, kQuarter, 1e-3);
  EXPECT_NEAR(east.y, 0.0, 1e-6);
  const PlaneKm over = ProjectAzimuthal({60, 0}, {60, 180});
  EXPECT_NEAR(over.x, 0.0, 1e-6);
  EXPECT_NEAR(over.y, 6671.695599, 1e-3);
  const PlaneKm south = ProjectAzimuthal({10, 20}, {0, 20});
  EXPECT_NEAR(south.x, 0.0, 1e-6);
  EXPECT_NEAR(south.y, -1111.949266, 1e-3);
  const PlaneKm self = ProjectAzimuthal({10, 20}, {10, 20});
  EXPECT_EQ(self.x, 0.0);
  EXPECT_EQ(self.y, 0.0);
}

}  // namespace
}  // namespace dalmire::plot
