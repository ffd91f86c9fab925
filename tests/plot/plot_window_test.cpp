// The plot window on Qt's offscreen platform, reading real log files as the station appends
// to them.
#include "plot/plot_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <filesystem>
#include <fstream>
#include <random>

#include "common/test_files.h"
#include "common/test_run.h"
#include "messaging/crc8.h"
#include "messaging/receive_logs.h"
#include "plot/map_view.h"

// Rectangles in failure messages as x,y widthxheight.
static void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace dalmire::plot {
namespace {

std::string Heard(const char* call, int hour, int minute, int snr) {
  return FormatHeardRecord(call, LocalTime{2021, 3, 7, hour, minute, 0}, snr);
}

std::string Spot(const char* call, int hour, int minute, int snr, const char* body) {
  return Heard(call, hour, minute, snr) + ", " + body;
}

class PlotWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {}
  void TearDown() override {}
  void Append(const char* name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::app | std::ios::binary) << text;
  }
  std::vector<std::string> TableCalls(const QTableWidget& table) {
    std::vector<std::string> calls;
    for (int row = 0; row < table.rowCount(); ++row)
      calls.push_back(table.item(row, 0)->text().toStdString());
    return calls;
  }

  const test_files::TempFolder temp_{test_files::TestFolderPrefix()};
  const std::filesystem::path folder_ = temp_.path();
};

TEST_F(PlotWindowTest, FollowsTheGrowingSpotLog) {
  Append("Spotlog.txt", Spot("SM5AAA", 9, 0, 4, "JO89xi30"));
  PlotWindowOptions options;
  options.logs = {folder_ / "Spotlog.txt", folder_ / "Heardlog.txt"};
  options.locator = "JO62qm";
  options.pollMs = 50;
  PlotWindow window(options);
  QSignalSpy refreshed(&window, &PlotWindow::refreshed);
  window.show();
  ASSERT_TRUE(refreshed.wait(10000));
  QTableWidget& table = *window.StationTable();
  EXPECT_EQ(TableCalls(table), std::vector<std::string>{"SM5AAA"});

  // Two new stations, one more spot of the first, and a record whose checksum is wrong.
  const std::string good = "IO91wm27";
  ASSERT_NE(Crc8Hex("JO31nf30"), "00");
  Append("Spotlog.txt", Spot("G4BBB", 10, 0, -7, (good + Crc8Hex(good)).c_str()) +
                            Spot("OH1CCC", 10, 5, 12, "KP20le33") +
                            Spot("DL9BAD", 10, 7, 1, "JO31nf3000") +
                            Spot("SM5AAA", 10, 6, 9, "JO89xi30"));
  Append("Heardlog.txt", Heard("G4BBB", 10, 8, -2));
  while (table.rowCount() < 3 || window.Data()->series.empty())
    ASSERT_TRUE(refreshed.wait(10000)) << table.rowCount();

  // Sorted by distance from JO62qm; S/N from the latest record of either log. Distances and
  // bearings by the spherical law of cosines on the squares' centres.
  const struct {
    const char* call;
    const char* locator;
    int km, bearing, snr;
  } expected[] = {{"SM5AAA", "JO89xi", 811, 19, 9},
                  {"G4BBB", "IO91wm", 929, 268, -2},
                  {"OH1CCC", "KP20le", 1109, 35, 12}};
  ASSERT_EQ(table.rowCount(), 3);
  for (int row = 0; row < 3; ++row) {
    const auto& e = expected[row];
    EXPECT_EQ(table.item(row, 0)->text().toStdString(), e.call);
    EXPECT_EQ(table.item(row, 1)->text().toStdString(), e.locator);
    EXPECT_EQ(table.item(row, 2)->data(Qt::DisplayRole).toInt(), e.km) << e.call;
    EXPECT_EQ(table.item(row, 3)->data(Qt::DisplayRole).toInt(), e.bearing) << e.call;
    EXPECT_EQ(table.item(row, 4)->data(Qt::DisplayRole).toInt(), e.snr) << e.call;
  }
  EXPECT_EQ(window.Data()->skipped.badChecksum, 1u);
  EXPECT_EQ(window.Data()->stations.size(), 3u);
  for (const MapStation& s : window.Data()->stations) {
    // Hovering a station's dot finds that station.
    const MapStation* hovered = window.Map()->StationAt(window.Map()->DotOf(s));
    ASSERT_NE(hovered, nullptr) << s.call;
    EXPECT_EQ(hovered->call, s.call);
  }
  // The heard log's station is on the chart.
  ASSERT_EQ(window.CallList()->count(), 1);
  EXPECT_EQ(window.CallList()->item(0)->text(), QStringLiteral("G4BBB"));
  ASSERT_EQ(window.Chart()->series().size(), 1);
  EXPECT_EQ(static_cast<QLineSeries*>(window.Chart()->series()[0])->count(), 1);

  // The last hour before the newest record (10:08) leaves out the spot of 09:00 alone; the
  // first station was spotted again at 10:06.
  window.RangeChoice()->setCurrentIndex(0);
  EXPECT_EQ(table.rowCount(), 3);
  Append("Spotlog.txt", Spot("EA1DDD", 12, 0, 0, "IN53ui30"));
  while (table.rowCount() != 1) ASSERT_TRUE(refreshed.wait(10000)) << table.rowCount();
  EXPECT_EQ(TableCalls(table), std::vector<std::string>{"EA1DDD"});
}

TEST_F(PlotWindowTest, DrawsTheChosenStationsSnr) {
  Append("Heardlog.txt", Heard("G4BBB", 9, 0, -2) + Heard("W1AW", 9, 1, 5) +
                             Heard("G4BBB", 9, 2, 3) + Heard("JA1XYZ", 9, 3, 0));
  PlotWindowOptions options;
  options.logs = {folder_ / "Heardlog.txt"};
  options.calls = {"G4BBB", "JA1XYZ"};
  options.pollMs = 50;
  PlotWindow window(options);
  QSignalSpy refreshed(&window, &PlotWindow::refreshed);
  window.show();
  ASSERT_TRUE(refreshed.wait(10000));
  auto lines = [&] {
    std::vector<std::pair<std::string, qsizetype>> out;
    for (QAbstractSeries* s : window.Chart()->series())
      out.emplace_back(s->name().toStdString(), static_cast<QLineSeries*>(s)->count());
    return out;
  };
  using Lines = std::vector<std::pair<std::string, qsizetype>>;
  EXPECT_EQ(lines(), (Lines{{"G4BBB", 2}, {"JA1XYZ", 1}}));
  // The operator adds W1AW and takes JA1XYZ off.
  QListWidget& calls = *window.CallList();
  ASSERT_EQ(calls.count(), 3);
  EXPECT_EQ(calls.item(2)->text(), QStringLiteral("W1AW"));
  EXPECT_EQ(calls.item(2)->checkState(), Qt::Unchecked);
  calls.item(2)->setCheckState(Qt::Checked);
  calls.item(1)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(lines(), (Lines{{"G4BBB", 2}, {"W1AW", 1}}));
}

TEST_F(PlotWindowTest, StatusLineCountsOneInTheSingular) {
  const std::string bad = "JO31nf30" + std::string(Crc8Hex("JO31nf30") == "00" ? "01" : "00");
  const struct {
    std::string spots;
    const char* status;
  } cases[] = {
      {Spot("DL9BAD", 9, 0, 1, bad.c_str()) + Spot("SM5AAA", 9, 1, 4, "JO89xi30"),
       "1 station on the map, 1 record, 1 bad record skipped"},
      {Spot("SM5AAA", 9, 0, 4, "JO89xi30") + Spot("OH1CCC", 9, 5, 12, "KP20le33") +
           Spot("SM5AAA", 9, 6, 9, "JO89xi30"),
       "2 stations on the map, 3 records, 0 bad records skipped"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string log = "Spotlog" + std::to_string(++n) + ".txt";
    Append(log.c_str(), c.spots);
    PlotWindowOptions options;
    options.logs = {folder_ / log};
    options.locator = "JO62qm";
    PlotWindow window(options);
    QSignalSpy refreshed(&window, &PlotWindow::refreshed);
    window.show();
    ASSERT_TRUE(refreshed.wait(10000));
    EXPECT_EQ(window.Status()->text().toStdString(), c.status);
  }
}

TEST_F(PlotWindowTest, OpensInsideAScreenSmallerThanItAsksFor) {
  if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
    GTEST_SKIP() << "the small screen is the offscreen platform's";
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_EQ(available, QRect(0, 0, 1024, 600));
  PlotWindowOptions options;
  options.logs = {folder_ / "Spotlog.txt"};
  PlotWindow window(options);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // 1100 by 700 and its frame do not fit: the whole frame is the whole screen.
  EXPECT_EQ(window.frameGeometry(), available);
}

}  // namespace
}  // namespace dalmire::plot

// Font and platform libraries keep caches for the life of the process; the leak checker of
// the sanitizer builds is told so, and still sees everything of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libQt6Core.so\nleak:libQt6Gui.so\nleak:libQt6Widgets.so\n"
         "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libcrypto.so\n";
}

int main(int argc, char** argv) {
  // The offscreen platform's screen is a netbook's, smaller than the plot window asks for.
  const dalmire::test_files::TempFolder temp("dalmire-plot-screens");
  const std::filesystem::path screens = temp.path() / "screens.json";
  std::ofstream(screens) << R"({"screens": [{"name": "small", "width": 1024, "height": 600}]})";
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen")
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QByteArray(screens.c_str()));
  QApplication app(argc, argv);
  std::filesystem::remove(screens);  // read as the application started
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
