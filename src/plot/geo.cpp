/*
 * Converts between locators and coordinates and places points on a plane around a centre. Both
 * locator functions walk the same ladder of steps, from 20 by 10 degrees downwards, dividing by 10
 * or 24 for each further pair. ProjectAzimuthal joins DistanceKm and BearingDeg as polar
 * coordinates. Angles go in and out in degrees and are turned into radians only inside the
 * formulas.
 */
#include "plot/geo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dalmire::plot {
namespace {

constexpr double kRad = std::numbers::pi / 180.0;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Index of a letter in a..(a+count-1), either case, or -1.
int LetterIndex(char c, int count) {
  const int i = Lower(c) - 'a';
  return (i >= 0 && i < count) ? i : -1;
}

int DigitIndex(char c) { return (c >= '0' && c <= '9') ? c - '0' : -1; }

}  // namespace

// "JO62qm" goes to 0 E 50 N after the first pair, 12 E 52 N after the second and 13.333 E 52.5 N
// after the third; half a step more gives the centre, 13.375 E 52.521 N.
std::optional<LatLon> LocatorToLatLon(std::string_view locator) {
  const std::size_t n = locator.size();
  if (n != 2 && n != 4 && n != 6 && n != 8) return std::nullopt;
  // Field 20x10 degrees, square 2x1, subsquare 5x2.5 minutes, extended square 30x15 seconds.
  double lon = -180.0;
  double lat = -90.0;
  double lonStep = 20.0;
  double latStep = 10.0;
  for (std::size_t pair = 0; pair < n / 2; ++pair) {
    const char a = locator[2 * pair];
    const char b = locator[2 * pair + 1];
    int x = -1;
    int y = -1;
    if (pair == 0) {
      x = LetterIndex(a, 18);
      y = LetterIndex(b, 18);
    } else if (pair == 2) {
      x = LetterIndex(a, 24);
      y = LetterIndex(b, 24);
    } else {
      x = DigitIndex(a);
      y = DigitIndex(b);
    }
    // One bad character voids the whole locator; the pairs before it are not used.
    if (x < 0 || y < 0) return std::nullopt;
    if (pair > 0) {
      const double divisor = (pair == 2) ? 24.0 : 10.0;
      lonStep /= divisor;
      latStep /= divisor;
    }
    lon += x * lonStep;
    lat += y * latStep;
  }
  return LatLon{lat + latStep / 2.0, lon + lonStep / 2.0};
}

std::string LatLonToLocator(LatLon point, int pairs) {
  pairs = std::clamp(pairs, 1, 4);
  // The upper limits stay just below 360 and 180, so the north pole or longitude 180 gives the
  // last letter, R, and not the S after it.
  double lon = std::clamp(point.lon + 180.0, 0.0, 359.999999999);
  double lat = std::clamp(point.lat + 90.0, 0.0, 179.999999999);
  double lonStep = 20.0;
  double latStep = 10.0;
  std::string out;
  for (int pair = 0; pair < pairs; ++pair) {
    if (pair > 0) {
      const double divisor = (pair == 2) ? 24.0 : 10.0;
      lonStep /= divisor;
      latStep /= divisor;
    }
    const int x = static_cast<int>(std::floor(lon / lonStep));
    const int y = static_cast<int>(std::floor(lat / latStep));
    // Only the remainder inside the current cell goes on to the next, finer pair.
    lon -= x * lonStep;
    lat -= y * latStep;
    if (pair == 0) {
      out += static_cast<char>('A' + x);
      out += static_cast<char>('A' + y);
    } else if (pair == 2) {
      out += static_cast<char>('a' + x);
      out += static_cast<char>('a' + y);
    } else {
      out += static_cast<char>('0' + x);
      out += static_cast<char>('0' + y);
    }
  }
  return out;
}

double DistanceKm(LatLon from, LatLon to) {
  const double p1 = from.lat * kRad;
  const double p2 = to.lat * kRad;
  const double dp = p2 - p1;
  const double dl = (to.lon - from.lon) * kRad;
  // Haversine: well conditioned for short distances.
  const double h = std::sin(dp / 2) * std::sin(dp / 2) +
                   std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  // Rounding can push h slightly above 1 for opposite points, and asin would then return NaN.
  return 2.0 * kEarthRadiusKm * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}

double BearingDeg(LatLon from, LatLon to) {
  const double p1 = from.lat * kRad;
  const double p2 = to.lat * kRad;
  const double dl = (to.lon - from.lon) * kRad;
  const double y = std::sin(dl) * std::cos(p2);
  const double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
  double deg = std::atan2(y, x) / kRad;
  // atan2 gives -180 to 180. A tiny negative angle plus 360 can round to exactly 360, which the
  // next line brings back to 0.
  if (deg < 0) deg += 360.0;
  if (deg >= 360.0) deg -= 360.0;
  return deg;
}

PlaneKm ProjectAzimuthal(LatLon centre, LatLon point) {
  const double rho = DistanceKm(centre, point);
  const double theta = BearingDeg(centre, point) * kRad;
  // Bearings run clockwise from north, so sine gives east and cosine north: 100 km at 90 degrees
  // is x = 100, y = 0. For the centre itself the distance is 0 and the bearing has no effect.
  return {rho * std::sin(theta), rho * std::cos(theta)};
}

}  // namespace dalmire::plot
