/*
 * Checks the two steps that prepare logs for drawing: thinning an SNR series to a number of
 * columns, and joining spot and heard logs into stations and series. Points builds short series
 * one second apart, and Pairs turns results into time and SNR pairs that EXPECT_EQ can compare and
 * print.
 */
#include "plot/plot_data.h"

#include <gtest/gtest.h>

namespace dalmire::plot {
namespace {

std::vector<SnrPoint> Points(std::initializer_list<int> snrs, LogTime start = 0) {
  std::vector<SnrPoint> out;
  // The size is read before the push, so the first point falls exactly on start.
  for (int snr : snrs) out.push_back({start + static_cast<LogTime>(out.size()), snr});
  return out;
}

std::vector<std::pair<LogTime, int>> Pairs(const std::vector<SnrPoint>& points) {
  std::vector<std::pair<LogTime, int>> out;
  for (const SnrPoint& p : points) out.emplace_back(p.time, p.snr);
  return out;
}

// Both ends of the range are inclusive, and a point filling two roles appears once. In the second
// of the two columns, the 0 at time 5 is both first and lowest, and the equal values at 6 and 8
// are left out, so three points remain: 5, 7 and 10.
TEST(Decimate, KeepsEachColumnsFirstLowestHighestAndLastInTheirOrder) {
  const struct {
    const char* what;
    std::vector<SnrPoint> series;
    LogTime from, to;
    int columns;
    std::vector<std::pair<LogTime, int>> expected;
  } cases[] = {
      {"few points: all of those in the range",
       Points({1, 2, 3, 4, 5, 6}),
       1,
       4,
       1,
       {{1, 2}, {2, 3}, {3, 4}, {4, 5}}},
      {"one column of five", Points({3, -5, 9, 1, 2}), 0, 4, 1, {{0, 3}, {1, -5}, {2, 9}, {4, 2}}},
      {"the lowest is the first, the highest the last",
       Points({-9, 0, 1, 0, 7}),
       0,
       4,
       1,
       {{0, -9}, {4, 7}}},
      // Of 0..10 in two columns, times 0..4 fall in the first, 5..10 in the second.
      {"two columns",
       Points({5, 4, 6, 5, 5, 0, 0, 8, 0, 1, 2}),
       0,
       10,
       2,
       {{0, 5}, {1, 4}, {2, 6}, {4, 5}, {5, 0}, {7, 8}, {10, 2}}},
      {"nothing in the range", Points({1, 2, 3}), 5, 9, 10, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Pairs(Decimate(c.series, c.from, c.to, c.columns)), c.expected) << c.what;
  }
}

TEST(PlotData, JoinsLogsInTimeOrderAndTakesTheNewestSnr) {
  const LogTime t = CivilSeconds(2021, 3, 7, 9, 0, 0);
  const std::vector<SpotEntry> spots = {
      {"G4BBB", t, -3, "IO91wm", 27, *LocatorToLatLon("IO91wm")},
      {"G4BBB", t + 600, 4, "IO91wn", 27, *LocatorToLatLon("IO91wn")},
  };
  // Two heard logs (the moved one and the new one), not in time order between them.
  const std::vector<HeardEntry> newer = {{"G4BBB", t + 900, 8}, {"W1AW", t + 950, -1}};
  // Despite the name, this log holds the latest record of all, at t + 1200, so taking the logs in
  // the order passed would give the wrong SNR.
  const std::vector<HeardEntry> older = {{"G4BBB", t + 300, 1}, {"G4BBB", t + 1200, 2}};
  const std::vector<SpotEntry>* s[] = {&spots};
  const std::vector<HeardEntry>* h[] = {&newer, &older};
  const PlotData data = BuildPlotData(s, h, *LocatorToLatLon("JO62qm"));
  ASSERT_EQ(data.stations.size(), 1u);  // W1AW has no spot, so no place on the map
  EXPECT_EQ(data.stations[0].locator, "IO91wn");
  EXPECT_EQ(data.stations[0].snr, 2);
  EXPECT_EQ(data.stations[0].time, t + 1200);
  EXPECT_EQ(data.stations[0].spotTime, t + 600);
  // The series holds heard records only: the spots' -3 and 4 do not appear in it.
  EXPECT_EQ(Pairs(data.series.at("G4BBB")),
            (std::vector<std::pair<LogTime, int>>{{t + 300, 1}, {t + 900, 8}, {t + 1200, 2}}));
  EXPECT_EQ(data.series.at("W1AW").size(), 1u);
  EXPECT_EQ(data.newest, t + 1200);
  // Two spots and four heard records, W1AW's included.
  EXPECT_EQ(data.records, 6u);
  EXPECT_EQ(RangeStart(data, 3600), t + 1200 - 3600);
  // A negative span means no lower limit, and so does data without records.
  EXPECT_EQ(RangeStart(data, -1), kAllTime);
  EXPECT_EQ(RangeStart(PlotData{}, 3600), kAllTime);
}

}  // namespace
}  // namespace dalmire::plot
