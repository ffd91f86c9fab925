#include "plot/plot_feed.h"

#include <QtConcurrent/QtConcurrentRun>

namespace dalmire::plot {

PlotFeed::PlotFeed(const std::vector<std::filesystem::path>& logs, LatLon home, int periodMs,
                   QObject* parent)
    : QObject(parent), logs_(std::make_shared<Logs>()) {
  for (const auto& path : logs) logs_->followers.emplace_back(path, KindOfLogFile(path));
  logs_->home = home;
  timer_.setInterval(periodMs);
  connect(&timer_, &QTimer::timeout, this, &PlotFeed::Read);
  // The watcher lives on this thread: its finished signal arrives queued from the pool.
  connect(&watcher_, &QFutureWatcherBase::finished, this, &PlotFeed::ReadDone);
}

PlotFeed::~PlotFeed() {
  timer_.stop();
  watcher_.waitForFinished();
}

void PlotFeed::Start() {
  Read();
  timer_.start();
}

void PlotFeed::Read() {
  // One read at a time: a slow disk skips ticks rather than piling reads up. Not until its
  // result is taken, either: a new future set on the watcher would drop the old one's
  // finished signal still queued, and with it the records that read consumed.
  if (reading_) return;
  reading_ = true;
  std::shared_ptr<Logs> logs = logs_;
  watcher_.setFuture(QtConcurrent::run([logs]() -> std::shared_ptr<const PlotData> {
    std::optional<PlotData> data = PollLogs(logs->followers, logs->home, logs->first);
    logs->first = false;
    if (!data) return nullptr;
    return std::make_shared<const PlotData>(std::move(*data));
  }));
}

void PlotFeed::ReadDone() {
  reading_ = false;
  std::shared_ptr<const PlotData> data = watcher_.result();
  if (!data) return;
  data_ = std::move(data);
  emit updated();
}

}  // namespace dalmire::plot
