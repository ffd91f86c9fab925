// Follows the station's logs for the plot window: every period a read runs on Qt's thread
// pool (only the bytes appended since the last read are parsed), and the plot data it builds
// comes back to the GUI thread by a queued signal. The GUI thread never parses a log.
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <vector>

#include "plot/plot_data.h"

namespace dalmire::plot {

class PlotFeed final : public QObject {
  Q_OBJECT

 public:
  // Log files whose name holds "Spotlog" are spot logs, the others heard logs.
  PlotFeed(const std::vector<std::filesystem::path>& logs, LatLon home, int periodMs = 1000,
           QObject* parent = nullptr);
  // Waits for a read under way: it works on this feed's followers.
  ~PlotFeed() override;

  // The first read at once, then one every period.
  void Start();

  // The latest data; empty before the first read ends. GUI thread.
  std::shared_ptr<const PlotData> Data() const { return data_; }

 signals:
  // New data is in Data() (the logs grew, or were started again).
  void updated();

 private:
  void Read();
  void ReadDone();

  struct Logs {
    std::vector<LogFollower> followers;
    LatLon home;
    bool first = true;
  };
  std::shared_ptr<Logs> logs_;  // touched only by the one read under way
  QFutureWatcher<std::shared_ptr<const PlotData>> watcher_;
  QTimer timer_;
  bool reading_ = false;  // from the start of a read until its result is taken
  std::shared_ptr<const PlotData> data_;
};

}  // namespace dalmire::plot
