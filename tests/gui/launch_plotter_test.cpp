// "Launch Zanthor": the outside plotter where one is installed, the plot window where not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "app/qt_operator_ui.h"
#include "common/test_run.h"
#include "messaging/receive_logs.h"
#include "plot/plot_window.h"

namespace dalmire {
namespace {

// The UI works in a folder of the test's own and reports a fixed locator, so the distance shown
// does not depend on the machine.
class LaunchPlotterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_.workingFolder = folder_;
    ui_.ownLocator = [] { return std::string("JO62qm30"); };
  }
  void TearDown() override {}
  std::vector<plot::PlotWindow*> PlotWindows() {
    std::vector<plot::PlotWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<plot::PlotWindow*>(w); p && p->isVisible()) found.push_back(p);
    return found;
  }

  const test_files::TempFolder temp_{test_files::TestFolderPrefix()};
  const std::filesystem::path folder_ = temp_.path();
  QtOperatorUi ui_;
};

// No file named "Zanthor" exists in the new folder, so the launch falls back to the plot window.
TEST_F(LaunchPlotterTest, WithoutThePlotterTheWindowShowsTheStationsLogs) {
  std::ofstream(folder_ / "Spotlog.txt", std::ios::binary)
      << FormatHeardRecord("SM5AAA", LocalTime{2021, 3, 7, 9, 0, 0}, 4) << ", JO89xi30";
  ui_.LaunchPlotter(folder_ / "Zanthor");
  const std::vector<plot::PlotWindow*> windows = PlotWindows();
  ASSERT_EQ(windows.size(), 1u);
  plot::PlotWindow& window = *windows[0];
  QSignalSpy refreshed(&window, &plot::PlotWindow::refreshed);
  // The spy sees only signals sent after it was made; the table is read once the window has
  // reported its refresh.
  ASSERT_TRUE(refreshed.wait(10000));
  ASSERT_EQ(window.StationTable()->rowCount(), 1);
  EXPECT_EQ(window.StationTable()->item(0, 0)->text(), QStringLiteral("SM5AAA"));
  // Distance from the own locator, JO62qm.
  EXPECT_EQ(window.StationTable()->item(0, 2)->data(Qt::DisplayRole).toInt(), 811);

  // A second launch brings the same window forward.
  ui_.LaunchPlotter(folder_ / "Zanthor");
  EXPECT_EQ(PlotWindows().size(), 1u);
}

// The plotter is a small script that writes its working folder to a file, which shows both that it
// ran and where.
TEST_F(LaunchPlotterTest, AnInstalledPlotterStartsInTheStationsFolder) {
  const auto program = folder_ / "Zanthor";
  std::ofstream(program) << "#!/bin/sh\npwd > started.txt\n";
  // A newly written file is not executable, so the script needs this before it can be started.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const std::size_t before = PlotWindows().size();
  ui_.LaunchPlotter(program);
  std::string started;
  const auto read = [&] {
    std::ifstream in(folder_ / "started.txt");
    started.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Waiting for the final newline avoids comparing a file that is still being written.
    return !started.empty() && started.back() == '\n';
  };
  ASSERT_TRUE(QTest::qWaitFor(read, 10000));
  EXPECT_EQ(started, folder_.string() + "\n");
  // Compared with the earlier count, so windows already open do not matter.
  EXPECT_EQ(PlotWindows().size(), before);
}

}  // namespace
}  // namespace dalmire
