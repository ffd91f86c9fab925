/*
 * Builds a window of two tabs, a map with its station table and an S/N chart with its list of
 * calls, and keeps them in step with the logs. The feed's updated signal runs Apply, which takes
 * the newest data and redraws call list, map and chart. The controls lead to ShowMap and ShowSnr,
 * which rebuild their view from data_ and the chosen range. Selecting in the table marks the map,
 * and a click on the map selects in the table.
 */
#include "plot/plot_window.h"

#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeZone>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

#include "plot/map_view.h"
#include "plot/screen_fit.h"

namespace dalmire::plot {
namespace {

struct Range {
  const char* label;
  LogTime seconds;
};
// A negative length stands for every record. MakeRangeBar falls back on the last entry, so All has
// to stay there.
constexpr Range kRanges[] = {
    {"Last hour", 3600}, {"Last day", 86400}, {"Last week", 7 * 86400}, {"All", -1}};

enum Column { kCall, kLocator, kKm, kBearing, kSnr, kLastHeard, kColumns };

// Log times are already local civil seconds, so reading them as UTC shows their digits unshifted
// by the desktop's zone.
QString CivilText(LogTime t) {
  return QDateTime::fromSecsSinceEpoch(t, QTimeZone::utc())
      .toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

QTableWidgetItem* NumberItem(double value, int decimals) {
  auto* item = new QTableWidgetItem;
  // Numbers sort as numbers.
  item->setData(Qt::DisplayRole, decimals == 0 ? QVariant(qRound(value)) : QVariant(value));
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

}  // namespace

// home_ is declared ahead of feed_ and so is ready when the feed takes it.
PlotWindow::PlotWindow(const PlotWindowOptions& options, QWidget* parent)
    : QWidget(parent),
      home_(LocatorToLatLon(options.locator)),
      feed_(options.logs, home_.value_or(LatLon{}), options.pollMs) {
  setWindowTitle(QStringLiteral("DALMIRE plots"));
  auto* top = new QVBoxLayout(this);
  top->addLayout(MakeRangeBar(options.rangeSeconds));

  tabs_ = new QTabWidget;
  top->addWidget(tabs_, 1);
  tabs_->addTab(MakeMapTab(options.locator), QStringLiteral("Map"));
  tabs_->addTab(MakeSnrTab(), QStringLiteral("S/N history"));
  if (options.snrFirst) tabs_->setCurrentIndex(1);
  only_.insert(options.calls.begin(), options.calls.end());

  // The widgets must exist by now, and the range set in MakeRangeBar redraws nothing because no
  // signal is connected yet.
  ConnectControls();
  LoadCoastlinesAside();
  resize(1100, 700);
  FitOnScreen(*this);
  feed_.Start();
}

QHBoxLayout* PlotWindow::MakeRangeBar(LogTime rangeSeconds) {
  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(QStringLiteral("Time range:")));
  range_ = new QComboBox;
  for (const Range& r : kRanges) range_->addItem(QString::fromLatin1(r.label));
  range_->setCurrentIndex(static_cast<int>(std::size(kRanges)) - 1);
  // An unlisted length, such as 7200, leaves All chosen.
  for (std::size_t i = 0; i < std::size(kRanges); ++i)
    if (kRanges[i].seconds == rangeSeconds) range_->setCurrentIndex(static_cast<int>(i));
  bar->addWidget(range_);
  status_ = new QLabel;
  bar->addWidget(status_, 1);
  return bar;
}

// The map and the table of its stations.
QWidget* PlotWindow::MakeMapTab(const std::string& locator) {
  auto* mapSplit = new QSplitter;
  map_ = new MapView;
  map_->SetHome(home_, QString::fromStdString(locator));
  mapSplit->addWidget(map_);
  table_ = new QTableWidget(0, kColumns);
  table_->setHorizontalHeaderLabels({QStringLiteral("Call"), QStringLiteral("Locator"),
                                     QStringLiteral("km"), QStringLiteral("Bearing"),
                                     QStringLiteral("S/N"), QStringLiteral("Last heard")});
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  table_->setSortingEnabled(true);
  // Nearest first; the header keeps the chosen column, and ShowMap sorts by it after each refill.
  table_->sortByColumn(kKm, Qt::AscendingOrder);
  mapSplit->addWidget(table_);
  mapSplit->setStretchFactor(0, 1);
  mapSplit->setSizes({640, 440});
  return mapSplit;
}

// The S/N history: the calls to draw and the chart.
QWidget* PlotWindow::MakeSnrTab() {
  auto* snrSplit = new QSplitter;
  calls_ = new QListWidget;
  calls_->setMaximumWidth(200);
  snrSplit->addWidget(calls_);
  chart_ = new QChart;
  chart_->setTitle(QStringLiteral("S/N of stations heard (dB)"));
  chartView_ = new QChartView(chart_);
  chartView_->setRenderHint(QPainter::Antialiasing);
  snrSplit->addWidget(chartView_);
  snrSplit->setStretchFactor(1, 1);
  snrSplit->setSizes({160, 920});
  return snrSplit;
}

void PlotWindow::ConnectControls() {
  connect(range_, &QComboBox::currentIndexChanged, this, [this] {
    ShowMap();
    ShowSnr();
  });
  connect(table_, &QTableWidget::itemSelectionChanged, this, &PlotWindow::TableSelected);
  connect(map_, &MapView::stationClicked, this, &PlotWindow::MapClicked);
  connect(calls_, &QListWidget::itemChanged, this, &PlotWindow::CallTicked);
  connect(&feed_, &PlotFeed::updated, this, &PlotWindow::Apply);
  // Each resize event starts the 200 ms over, so a steady drag ends in one redraw.
  resizeTimer_.setSingleShot(true);
  resizeTimer_.setInterval(200);
  connect(&resizeTimer_, &QTimer::timeout, this, &PlotWindow::ShowSnr);
  chartView_->installEventFilter(this);
}

// The operator's ticks outlive the list items, which FillCallList recreates with new data. A call
// is kept in one set at most, so the latest tick counts.
void PlotWindow::CallTicked(QListWidgetItem* item) {
  const std::string call = item->text().toStdString();
  if (item->checkState() == Qt::Checked) {
    unchecked_.erase(call);
    checked_.insert(call);
  } else {
    checked_.erase(call);
    unchecked_.insert(call);
  }
  ShowSnr();
}

// The coastlines take a moment to read: off the GUI thread as well.
void PlotWindow::LoadCoastlinesAside() {
  // Connected before the future is set, so that a quick load can't finish unnoticed. The task
  // captures nothing and works on its own vector.
  connect(&coastWatcher_, &QFutureWatcherBase::finished, this,
          [this] { map_->SetCoastlines(coastWatcher_.result()); });
  coastWatcher_.setFuture(QtConcurrent::run([] {
    std::vector<Polyline> coast;
    LoadCoastlines(DefaultCoastlineFile(), coast);
    return coast;
  }));
}

PlotWindow::~PlotWindow() { coastWatcher_.waitForFinished(); }

bool PlotWindow::eventFilter(QObject* watched, QEvent* event) {
  // Once the operator stops dragging the window's edge.
  if (watched == chartView_ && event->type() == QEvent::Resize) resizeTimer_.start();
  return QWidget::eventFilter(watched, event);
}

// A call taken off stays off even when it was chosen at the start. With only_ holding A, B is
// drawn once ticked; with only_ empty, every call is drawn unless taken off.
bool PlotWindow::Drawn(const std::string& call) const {
  if (unchecked_.count(call)) return false;
  return only_.empty() || only_.count(call) || checked_.count(call);
}

LogTime PlotWindow::RangeSeconds() const {
  const int i = range_->currentIndex();
  return i >= 0 && i < static_cast<int>(std::size(kRanges)) ? kRanges[i].seconds : -1;
}

void PlotWindow::Apply() {
  data_ = feed_.Data();
  if (!data_) return;
  status_->setText(QStringLiteral("%1 on the map, %2, %3 skipped")
                       .arg(Counted(data_->stations.size(), "station", "stations"),
                            Counted(data_->records, "record", "records"),
                            Counted(data_->skipped.Total(), "bad record", "bad records")));
  FillCallList();
  ShowMap();
  ShowSnr();
  emit refreshed();
}

void PlotWindow::ShowMap() {
  if (!data_) return;
  const LogTime from = RangeStart(*data_, RangeSeconds());
  std::vector<MapStation> shown;
  // Judged by the last spot, not the last record: a station heard within the range but spotted
  // before it is left out.
  for (const MapStation& s : data_->stations)
    if (s.spotTime >= from) shown.push_back(s);

  QString selected;
  // The selection is remembered by call, as row numbers change with refilling and sorting.
  if (const auto rows = table_->selectionModel()->selectedRows(); !rows.isEmpty())
    selected = table_->item(rows.front().row(), kCall)->text();
  // Keeps TableSelected from running while rows are replaced, so the map's mark stays as it is.
  const QSignalBlocker block(table_);
  // With sorting on, filling the sorted column could move the row, and its remaining cells would
  // land in another.
  table_->setSortingEnabled(false);
  table_->setRowCount(static_cast<int>(shown.size()));
  for (int row = 0; row < static_cast<int>(shown.size()); ++row) {
    const MapStation& s = shown[static_cast<std::size_t>(row)];
    auto* call = new QTableWidgetItem(QString::fromStdString(s.call));
    call->setToolTip(StationText(s));
    table_->setItem(row, kCall, call);
    table_->setItem(row, kLocator, new QTableWidgetItem(QString::fromStdString(s.locator)));
    table_->setItem(row, kKm, NumberItem(s.km, 0));
    table_->setItem(row, kBearing, NumberItem(s.bearing, 0));
    auto* snr = NumberItem(s.snr, 0);
    snr->setBackground(SnrColour(s.snr).lighter(150));
    table_->setItem(row, kSnr, snr);
    table_->setItem(row, kLastHeard, new QTableWidgetItem(CivilText(s.time)));
  }
  table_->setSortingEnabled(true);
  table_->resizeColumnsToContents();
  table_->clearSelection();
  for (int row = 0; row < table_->rowCount(); ++row)
    if (table_->item(row, kCall)->text() == selected) table_->selectRow(row);
  map_->SetStations(std::move(shown));
}

void PlotWindow::FillCallList() {
  // Otherwise the items' changes would reach CallTicked, which would record them as the operator's
  // choices and redraw the chart.
  const QSignalBlocker block(calls_);
  calls_->clear();
  for (const auto& [call, points] : data_->series) {
    auto* item = new QListWidgetItem(QString::fromStdString(call), calls_);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(Drawn(call) ? Qt::Checked : Qt::Unchecked);
  }
}

void PlotWindow::ShowSnr() {
  chart_->removeAllSeries();
  for (QAbstractAxis* axis : chart_->axes()) {
    chart_->removeAxis(axis);
    // removeAxis hands the axis back to the caller, so it is deleted here; the series were deleted
    // by removeAllSeries.
    delete axis;
  }
  if (!data_) return;
  const LogTime from = RangeStart(*data_, RangeSeconds());
  const LogTime to = data_->newest;
  // The axis shows local time of the desktop's zone; the log's times are local already, so
  // they are shifted by the zone's offset at the newest record.
  const QDateTime newest = QDateTime::fromSecsSinceEpoch(to, QTimeZone::utc());
  // With a desktop at UTC+2 and a newest record of 12:00, local 12:00 is 10:00 UTC and the offset
  // -7200, which the axis turns back into 12:00.
  const qint64 offset =
      QDateTime(newest.date(), newest.time()).toSecsSinceEpoch() - newest.toSecsSinceEpoch();
  auto* x = new QDateTimeAxis;
  auto* y = new QValueAxis;
  y->setTitleText(QStringLiteral("S/N (dB)"));
  chart_->addAxis(x, Qt::AlignBottom);
  chart_->addAxis(y, Qt::AlignLeft);
  // Thinned to the view's pixel columns; thinned again after the view is resized.
  const int columns = std::max(200, chartView_->width());
  // t1 stays at the newest record of any log, so the axis ends there even if the drawn calls went
  // quiet earlier.
  LogTime t0 = to, t1 = to;
  int lo = 0, hi = 0;
  bool any = false;
  int index = 0;
  for (const auto& [call, points] : data_->series) {
    // Counted for skipped calls too, so a line keeps its colour when others are ticked on or off.
    const QColor colour = SeriesColour(index++);
    if (!Drawn(call)) continue;
    const std::vector<SnrPoint> shown = Decimate(points, from, to, columns);
    if (shown.empty()) continue;
    QList<QPointF> line;
    line.reserve(static_cast<qsizetype>(shown.size()));
    for (const SnrPoint& pt : shown) {
      line.append(QPointF(static_cast<double>((pt.time + offset) * 1000), pt.snr));
      // The first point sets the bounds: starting from 0, a chart of -20 to -5 dB would reach up
      // to 0.
      if (!any) t0 = pt.time, lo = hi = pt.snr;
      any = true;
      t0 = std::min(t0, pt.time);
      lo = std::min(lo, pt.snr);
      hi = std::max(hi, pt.snr);
    }
    auto* series = new QLineSeries;
    series->setName(QString::fromStdString(call));
    // At 1200 columns a line of up to 200 points gets visible points and the wide pen.
    const bool sparse = shown.size() * 6 <= static_cast<std::size_t>(columns);
    // A thin pen where the line is dense: a wide one is stroked as an outline, far slower.
    series->setPen(QPen(colour, sparse ? 2.0 : 1.0));
    series->setPointsVisible(sparse);
    series->replace(line);
    chart_->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
  }
  if (!any) {
    chart_->setTitle(QStringLiteral("S/N of stations heard (dB): no records in the time range"));
    return;
  }
  chart_->setTitle(QStringLiteral("S/N of stations heard (dB)"));
  if (t1 <= t0) t0 = t1 - 60;
  x->setRange(QDateTime::fromSecsSinceEpoch(t0 + offset),
              QDateTime::fromSecsSinceEpoch(t1 + offset));
  x->setFormat(t1 - t0 > 2 * 86400 ? QStringLiteral("dd/MM hh:mm") : QStringLiteral("hh:mm:ss"));
  x->setTickCount(6);
  // Rounds outward to steps of 5 with 1 dB to spare: lo -13 gives -15, hi 2 gives 5, and the axis
  // has 5 ticks. A lo of -15 gives -20, so no line runs along the edge.
  const int bottom = static_cast<int>(std::floor((lo - 1) / 5.0)) * 5;
  const int topValue = static_cast<int>(std::ceil((hi + 1) / 5.0)) * 5;
  y->setRange(bottom, topValue);
  y->setTickCount((topValue - bottom) / 5 + 1);
  y->setLabelFormat(QStringLiteral("%d"));
}

void PlotWindow::TableSelected() {
  const auto rows = table_->selectionModel()->selectedRows();
  map_->Mark(rows.isEmpty() ? std::string{}
                            : table_->item(rows.front().row(), kCall)->text().toStdString());
}

// Selecting the row sets off TableSelected, which marks the station on the map, so table and map
// agree from either side.
void PlotWindow::MapClicked(const QString& call) {
  for (int row = 0; row < table_->rowCount(); ++row) {
    if (table_->item(row, kCall)->text() == call) {
      table_->selectRow(row);
      table_->scrollToItem(table_->item(row, kCall));
    }
  }
}

}  // namespace dalmire::plot
