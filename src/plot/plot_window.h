// The plot window: a map of the stations in the spot log seen from the own station, with a
// table of them beside it, and the S/N history of chosen stations from the heard log. Both
// follow the logs while the window is open.
#pragma once

#include <QFutureWatcher>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "plot/coastlines.h"
#include "plot/plot_feed.h"

class QChart;
class QChartView;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QTableWidget;
class QTabWidget;

namespace dalmire::plot {

class MapView;

struct PlotWindowOptions {
  std::vector<std::filesystem::path> logs;
  std::string locator;  // the own station's; the map stays empty without a valid one
  int pollMs = 1000;
  bool snrFirst = false;           // open on the S/N tab
  std::vector<std::string> calls;  // the S/N lines drawn at the start; every call when empty
  LogTime rangeSeconds = -1;       // the time range chosen at the start (-1: all)
};

class PlotWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit PlotWindow(const PlotWindowOptions& options, QWidget* parent = nullptr);
  ~PlotWindow() override;

  // Seen by the tests.
  QTableWidget* StationTable() const { return table_; }
  QLabel* Status() const { return status_; }
  QListWidget* CallList() const { return calls_; }
  QComboBox* RangeChoice() const { return range_; }
  QChart* Chart() const { return chart_; }
  MapView* Map() const { return map_; }
  std::shared_ptr<const PlotData> Data() const { return data_; }

 signals:
  // The newest data from the logs is on screen.
  void refreshed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QHBoxLayout* MakeRangeBar(LogTime rangeSeconds);
  QWidget* MakeMapTab(const std::string& locator);
  QWidget* MakeSnrTab();
  void ConnectControls();
  void CallTicked(QListWidgetItem* item);
  void LoadCoastlinesAside();
  void Apply();
  void ShowMap();
  void ShowSnr();
  void FillCallList();
  void TableSelected();
  void MapClicked(const QString& call);
  LogTime RangeSeconds() const;
  bool Drawn(const std::string& call) const;

  std::optional<LatLon> home_;
  PlotFeed feed_;
  std::shared_ptr<const PlotData> data_;
  QFutureWatcher<std::vector<Polyline>> coastWatcher_;

  QTabWidget* tabs_ = nullptr;
  QComboBox* range_ = nullptr;
  QLabel* status_ = nullptr;
  MapView* map_ = nullptr;
  QTableWidget* table_ = nullptr;
  QListWidget* calls_ = nullptr;
  QChart* chart_ = nullptr;
  QChartView* chartView_ = nullptr;
  QTimer resizeTimer_;
  std::set<std::string> only_;       // the calls chosen at the start, if any
  std::set<std::string> checked_;    // calls the operator put on the chart
  std::set<std::string> unchecked_;  // calls the operator took off the chart
};

}  // namespace dalmire::plot
