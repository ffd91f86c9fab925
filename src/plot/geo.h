// Maidenhead locators, great-circle distance and bearing, and the azimuthal equidistant
// projection centred on the own station.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dalmire::plot {

inline constexpr double kEarthRadiusKm = 6371.0;

struct LatLon {
  double lat = 0.0;  // degrees, north positive
  double lon = 0.0;  // degrees, east positive
};

// Centre of the square named by a locator of 2, 4, 6 or 8 characters (letters in either
// case); nothing for anything else.
std::optional<LatLon> LocatorToLatLon(std::string_view locator);

// The locator of `pairs` pairs (1 to 4) holding the point: "JO62qm" style.
std::string LatLonToLocator(LatLon point, int pairs = 3);

double DistanceKm(LatLon from, LatLon to);

// Initial great-circle bearing from `from` to `to`, degrees clockwise from north, [0, 360).
double BearingDeg(LatLon from, LatLon to);

// Kilometres east (x) and north (y) of the centre on the azimuthal equidistant plane:
// the distance from the centre is the great-circle distance, the direction the bearing.
struct PlaneKm {
  double x = 0.0;
  double y = 0.0;
};
PlaneKm ProjectAzimuthal(LatLon centre, LatLon point);

}  // namespace dalmire::plot
