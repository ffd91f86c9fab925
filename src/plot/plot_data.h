// What the plots show, gathered from the logs: the stations of the map and the S/N series of
// the chart. Standard library only, so the window can build it off its GUI thread.
#pragma once

#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "plot/logs.h"

namespace dalmire::plot {

// A station as the map shows it: its last spot, its S/N from the latest record of either log.
struct MapStation {
  std::string call;
  std::string locator;
  LatLon position;
  int snr = 0;
  LogTime time = 0;      // the latest record of either log
  LogTime spotTime = 0;  // its last spot
  double km = 0.0;
  double bearing = 0.0;
};

// Stations of the spot log, updated by heard records of the same call that are newer.
std::vector<MapStation> CollectStations(const std::vector<SpotEntry>& spots,
                                        const std::vector<HeardEntry>& heard, LatLon home);

struct SnrPoint {
  LogTime time = 0;
  int snr = 0;
};

// Each call's heard records in time order.
using SnrSeries = std::map<std::string, std::vector<SnrPoint>>;
SnrSeries CollectSeries(const std::vector<HeardEntry>& heard);

// The points of `series` (in time order) from `from` to `to`, cut down for a chart `columns`
// pixels wide: of each column's points the first, the lowest, the highest and the last, in
// their order. A line through them covers the same pixels as one through every point.
std::vector<SnrPoint> Decimate(std::span<const SnrPoint> series, LogTime from, LogTime to,
                               int columns);

inline constexpr LogTime kAllTime = std::numeric_limits<LogTime>::min();

struct PlotData {
  std::vector<MapStation> stations;  // by call
  SnrSeries series;
  LogTime newest = kAllTime;  // the newest record of any log, kAllTime when there is none
  std::size_t records = 0;
  SkipCounts skipped;  // over all logs
};

// Everything the plots need from the records of the logs, seen from `home` (skipped counts
// are the caller's to add).
PlotData BuildPlotData(std::span<const std::vector<SpotEntry>* const> spotLogs,
                       std::span<const std::vector<HeardEntry>* const> heardLogs, LatLon home);
PlotData BuildPlotData(const std::vector<SpotEntry>& spots, const std::vector<HeardEntry>& heard,
                       LatLon home);

// Polls every follower (each reads only what was appended); the plot data of all their
// records, with their skipped counts, when any changed or `always`; nothing otherwise.
std::optional<PlotData> PollLogs(std::vector<LogFollower>& logs, LatLon home, bool always);

// The start of a range `seconds` long that ends at the newest record; every record when
// `seconds` is negative.
LogTime RangeStart(const PlotData& data, LogTime seconds);

}  // namespace dalmire::plot
