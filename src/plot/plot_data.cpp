/*
 * Turns the parsed records of the spot and heard logs into what the map and the chart show.
 * PollLogs polls the followers and, if there is something new, has BuildPlotData work through all
 * their records again, so results are built afresh rather than patched. Collect makes the stations
 * and CollectSeries the points per call; Decimate and RangeStart cut them down to the time range
 * when they are shown.
 */
#include "plot/plot_data.h"

#include <algorithm>
#include <unordered_map>

namespace dalmire::plot {
namespace {

using SpotLogs = std::span<const std::vector<SpotEntry>* const>;
using HeardLogs = std::span<const std::vector<HeardEntry>* const>;

// Spots decide which stations exist; heard records only refresh the S/N and time of those, so a
// call that was heard but never spotted is left out. The spots of all logs must come first, since
// an accepted spot overwrites both.
std::vector<MapStation> Collect(SpotLogs spotLogs, HeardLogs heardLogs, LatLon home) {
  std::map<std::string, MapStation> byCall;
  for (const std::vector<SpotEntry>* log : spotLogs) {
    for (const SpotEntry& s : *log) {
      MapStation& m = byCall[s.call];
      // A fresh map entry has an empty call and takes the first spot whatever its time. At equal
      // times the later record replaces the earlier.
      if (!m.call.empty() && m.spotTime > s.time) continue;
      m.call = s.call;
      m.locator = s.locator;
      m.position = s.position;
      m.snr = s.snr;
      m.time = s.time;
      m.spotTime = s.time;
    }
  }
  if (!byCall.empty()) {
    // Heard logs run to many records of few calls: look each call up once per run of it.
    for (const std::vector<HeardEntry>* log : heardLogs) {
      const std::string* lastCall = nullptr;
      MapStation* station = nullptr;
      for (const HeardEntry& h : *log) {
        // lastCall points into the log, which stays unchanged here. For the calls A, A, B, A the
        // map is searched three times; a call without a station is remembered as null.
        if (!lastCall || *lastCall != h.call) {
          const auto it = byCall.find(h.call);
          station = it == byCall.end() ? nullptr : &it->second;
          lastCall = &h.call;
        }
        if (!station || h.time < station->time) continue;
        station->snr = h.snr;
        station->time = h.time;
      }
    }
  }
  std::vector<MapStation> out;
  out.reserve(byCall.size());
  for (auto& [call, m] : byCall) {
    m.km = DistanceKm(home, m.position);
    m.bearing = BearingDeg(home, m.position);
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace

std::vector<MapStation> CollectStations(const std::vector<SpotEntry>& spots,
                                        const std::vector<HeardEntry>& heard, LatLon home) {
  const std::vector<SpotEntry>* s[] = {&spots};
  const std::vector<HeardEntry>* h[] = {&heard};
  return Collect(s, h, home);
}

SnrSeries CollectSeries(const std::vector<HeardEntry>& heard) {
  SnrSeries out;
  // The views borrow the text in heard, and the pointers stay good because a std::map doesn't move
  // its values when it grows.
  std::unordered_map<std::string_view, std::vector<SnrPoint>*> byCall;
  for (const HeardEntry& h : heard) {
    auto it = byCall.find(h.call);
    if (it == byCall.end()) it = byCall.emplace(h.call, &out[h.call]).first;
    it->second->push_back({h.time, h.snr});
  }
  // The station appends in time order; a log joined from several files or a clock set back
  // may not be.
  for (auto& [call, points] : out) {
    const auto earlier = [](const SnrPoint& a, const SnrPoint& b) { return a.time < b.time; };
    if (!std::is_sorted(points.begin(), points.end(), earlier))
      std::stable_sort(points.begin(), points.end(), earlier);
  }
  return out;
}

std::vector<SnrPoint> Decimate(std::span<const SnrPoint> series, LogTime from, LogTime to,
                               int columns) {
  const auto earlier = [](const SnrPoint& p, LogTime t) { return p.time < t; };
  const auto first = std::lower_bound(series.begin(), series.end(), from, earlier);
  const auto last = std::upper_bound(series.begin(), series.end(), to,
                                     [](LogTime t, const SnrPoint& p) { return t < p.time; });
  std::vector<SnrPoint> out;
  if (first >= last) return out;
  columns = std::max(columns, 1);
  // A column yields at most four points, so up to 4 * columns of them pass uncut: 800 for 200
  // columns.
  if (last - first <= 4 * columns || to <= from) {
    out.assign(first, last);
    return out;
  }
  const double span = static_cast<double>(to - from);
  auto column = [&](LogTime t) {
    return std::min(columns - 1, static_cast<int>(static_cast<double>(t - from) / span * columns));
  };
  auto it = first;
  while (it != last) {
    const int c = column(it->time);
    auto end = it;
    auto lo = it, hi = it;
    // The first point is in column c itself, so the run is never empty and end - 1 exists.
    while (end != last && column(end->time) == c) {
      if (end->snr < lo->snr) lo = end;
      if (end->snr > hi->snr) hi = end;
      ++end;
    }
    const auto back = end - 1;
    // In their order, without repeats.
    decltype(it) picks[] = {it, lo, hi, back};
    // A rising run of -5, 0 and 4 dB has its lowest first and its highest last, so two of the four
    // picks are repeats and two points remain.
    std::sort(std::begin(picks), std::end(picks));
    for (std::size_t k = 0; k < 4; ++k)
      if (k == 0 || picks[k] != picks[k - 1]) out.push_back(*picks[k]);
    it = end;
  }
  return out;
}

PlotData BuildPlotData(SpotLogs spotLogs, HeardLogs heardLogs, LatLon home) {
  PlotData data;
  data.stations = Collect(spotLogs, heardLogs, home);
  for (const std::vector<SpotEntry>* log : spotLogs) {
    data.records += log->size();
    for (const SpotEntry& s : *log) data.newest = std::max(data.newest, s.time);
  }
  for (const std::vector<HeardEntry>* log : heardLogs) {
    data.records += log->size();
    for (const HeardEntry& h : *log) data.newest = std::max(data.newest, h.time);
    if (heardLogs.size() == 1) {
      data.series = CollectSeries(*log);
    } else {
      SnrSeries more = CollectSeries(*log);
      for (auto& [call, points] : more) {
        auto& into = data.series[call];
        into.insert(into.end(), points.begin(), points.end());
        // Stable, so at equal times the points of the earlier log stay ahead.
        std::stable_sort(into.begin(), into.end(),
                         [](const SnrPoint& a, const SnrPoint& b) { return a.time < b.time; });
      }
    }
  }
  return data;
}

PlotData BuildPlotData(const std::vector<SpotEntry>& spots, const std::vector<HeardEntry>& heard,
                       LatLon home) {
  const std::vector<SpotEntry>* s[] = {&spots};
  const std::vector<HeardEntry>* h[] = {&heard};
  return BuildPlotData(s, h, home);
}

std::optional<PlotData> PollLogs(std::vector<LogFollower>& logs, LatLon home, bool always) {
  bool changed = always;
  // Poll stands on the left so that it runs for every follower; the other way round, the first
  // change would skip the rest.
  for (LogFollower& log : logs) changed = log.Poll() || changed;
  if (!changed) return std::nullopt;
  std::vector<const std::vector<SpotEntry>*> spots;
  std::vector<const std::vector<HeardEntry>*> heard;
  SkipCounts skipped;
  for (const LogFollower& log : logs) {
    if (log.Kind() == LogKind::kSpot) {
      spots.push_back(&log.Spots());
    } else {
      heard.push_back(&log.Heard());
    }
    const SkipCounts& s = log.Skipped();
    skipped.malformed += s.malformed;
    skipped.notUtf8 += s.notUtf8;
    skipped.badLocator += s.badLocator;
    skipped.badChecksum += s.badChecksum;
    skipped.noCall += s.noCall;
  }
  PlotData data = BuildPlotData(spots, heard, home);
  data.skipped = skipped;
  return data;
}

LogTime RangeStart(const PlotData& data, LogTime seconds) {
  // Without records newest is the smallest LogTime and subtracting would overflow. Otherwise
  // newest 100000 and 3600 seconds give 96400.
  if (seconds < 0 || data.newest == kAllTime) return kAllTime;
  return data.newest - seconds;
}

}  // namespace dalmire::plot
