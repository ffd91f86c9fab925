// The plots on a large station log: 100 000 spot records and 100 000 heard records of 40
// stations over a week, written to files once. Reading them as the plot window does (the
// followers' first poll and the plot data), drawing the PNG images, and the plot window
// opened on them until both tabs are drawn.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTabWidget>
#include <filesystem>
#include <fstream>
#include <random>

#include "messaging/receive_logs.h"
#include "plot/plot_window.h"
#include "plot/render.h"

namespace {

using namespace dalmire::plot;

constexpr int kRecords = 100000;

struct Logs {
  std::filesystem::path folder;
  std::filesystem::path spots;
  std::filesystem::path heard;
};

// The static local runs the lambda on the first call only; later calls get the same paths back.
// Both streams close when the lambda returns, so the files are complete before a benchmark opens
// them. The benchmarks call this ahead of their loops, which keeps the writing out of the timings.
const Logs& BigLogs() {
  static const Logs logs = [] {
    Logs l;
    l.folder = std::filesystem::temp_directory_path() / "dalmire-plot-bench";
    std::filesystem::create_directories(l.folder);
    l.spots = l.folder / "Spotlog.txt";
    l.heard = l.folder / "Heardlog.txt";
    // Truncating replaces files left by an earlier run, which would otherwise add to the record
    // count that BM_ReadLogs checks.
    std::ofstream spots(l.spots, std::ios::binary | std::ios::trunc);
    std::ofstream heard(l.heard, std::ios::binary | std::ios::trunc);
    // The fixed seed gives the same stations and levels in each run, so figures can be compared.
    std::mt19937 random(7);
    const char* locators[] = {"JO89xi", "IO91wm", "KP20le", "FN31pr", "PM95vq",
                              "QF56od", "GG66rb", "EM12kw", "JN58td", "IN53ui"};
    // 100 000 steps of 6 s are 600 000 s, or 6 days 22 h 40 min. The last record falls on 7 March
    // at 22:40:00, so the carries below need not go past the day.
    dalmire::LocalTime t{2021, 3, 1, 0, 0, 0};
    for (int i = 0; i < kRecords; ++i) {
      // A record every six seconds.
      t.second += 6;
      if (t.second >= 60) t.second -= 60, ++t.minute;
      if (t.minute >= 60) t.minute -= 60, ++t.hour;
      if (t.hour >= 24) t.hour -= 24, ++t.day;
      const int station = static_cast<int>(random() % 40);
      const std::string call = "K" + std::to_string(station) + "AB";
      // Gives levels from -15 to +25 dB.
      const int snr = static_cast<int>(random() % 41) - 15;
      const std::string record = dalmire::FormatHeardRecord(call, t, snr);
      heard << record;
      // Ten locators serve 40 stations: 0, 10, 20 and 30 share JO89xi30. The locator goes right
      // behind the text that the heard log gets unchanged.
      spots << record << ", " << locators[station % 10] << "30";
    }
    return l;
  }();
  return logs;
}

// Lies in the square JO62qm (52.5 to 52.54 N, 13.33 to 13.42 E), the locator given to the map and
// the window below; change them together.
const LatLon kHome{52.5, 13.4};

void BM_ReadLogs(benchmark::State& state) {
  const Logs& logs = BigLogs();
  for (auto _ : state) {
    // Followers are made anew in each iteration, since a follower that has already read its log
    // would have only new records to fetch.
    std::vector<LogFollower> followers;
    followers.emplace_back(logs.spots, LogKind::kSpot);
    followers.emplace_back(logs.heard, LogKind::kHeard);
    std::optional<PlotData> data = PollLogs(followers, kHome, true);
    // Both logs together must give 200 000 records. A short read is reported as an error instead
    // of passing for a fast one.
    if (!data || data->records != 2 * kRecords) state.SkipWithError("records lost");
    benchmark::DoNotOptimize(data);
  }
}
BENCHMARK(BM_ReadLogs)->Unit(benchmark::kMillisecond);

void BM_SnrChartImage(benchmark::State& state) {
  const Logs& logs = BigLogs();
  std::vector<LogFollower> followers;
  followers.emplace_back(logs.heard, LogKind::kHeard);
  // Read before the loop, so the figure covers the drawing alone.
  const PlotData data = *PollLogs(followers, kHome, true);
  for (auto _ : state) {
    QImage image = RenderSnrChart(data.series, {}, kAllTime, QSize(1000, 500));
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_SnrChartImage)->Unit(benchmark::kMillisecond);

void BM_MapImage(benchmark::State& state) {
  const Logs& logs = BigLogs();
  std::vector<LogFollower> followers;
  followers.emplace_back(logs.spots, LogKind::kSpot);
  followers.emplace_back(logs.heard, LogKind::kHeard);
  const PlotData data = *PollLogs(followers, kHome, true);
  std::vector<Polyline> coast;
  LoadCoastlines(DefaultCoastlineFile(), coast);
  for (auto _ : state) {
    // RadiusFor is called inside the loop, so finding the radius from the stations counts towards
    // the figure.
    const MapFrame frame{kHome, 800, RadiusFor(data.stations)};
    QImage image = RenderMap(frame, data.stations, coast, {"JO62qm", 0, !coast.empty()});
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_MapImage)->Unit(benchmark::kMillisecond);

// From opening the window to both tabs drawn with every record (offscreen).
void BM_OpenWindow(benchmark::State& state) {
  const Logs& logs = BigLogs();
  for (auto _ : state) {
    PlotWindowOptions options;
    options.logs = {logs.spots, logs.heard};
    options.locator = "JO62qm";
    PlotWindow window(options);
    // Connected before show, so that a refresh set off by showing the window is recorded.
    QSignalSpy refreshed(&window, &PlotWindow::refreshed);
    window.show();
    // wait runs the event loop, which the window needs to get on with its work, and gives up after
    // 30 s.
    if (!refreshed.wait(30000)) state.SkipWithError("no data");
    // grab paints the window at once into a pixmap. A tab page that is not current is hidden and
    // not painted, hence the switch and the second grab.
    QPixmap map = window.grab();
    window.findChild<QTabWidget*>()->setCurrentIndex(1);
    QPixmap snr = window.grab();
    benchmark::DoNotOptimize(map.cacheKey() + snr.cacheKey());
  }
}
// Wall-clock time, because the thread's CPU time would leave out any time spent idle in wait.
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication is constructed, which is when Qt picks its platform plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code overload does not throw, so a folder that cannot be removed leaves the exit
  // code at 0.
  std::filesystem::remove_all(BigLogs().folder, ec);
  return 0;
}
