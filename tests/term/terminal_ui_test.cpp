#include "term/terminal_ui.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "common/test_files.h"

namespace dalmire {
namespace {

class TerminalUiTest : public ::testing::Test {
 protected:
  void WaitForAlerts(std::size_t count) {
    // Polls for up to 2000 times 5 ms, about ten seconds, and then asserts, so an alert that never
    // opens fails here.
    for (int i = 0; i < 2000 && ui_.OpenAlertCount() != count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(ui_.OpenAlertCount(), count);
  }

  std::ostringstream err_;
  StatusWriter status_{err_};
  TerminalUi ui_{status_, false};
};

TEST_F(TerminalUiTest, AlertsStayOpenUntilOkOldestFirst) {
  std::thread first([&] { ui_.ShowAlert("first"); });
  WaitForAlerts(1);
  // Started only once the first alert is counted, which settles which of the two is older.
  std::thread second([&] { ui_.ShowAlert("second"); });
  WaitForAlerts(2);
  EXPECT_TRUE(ui_.CloseOldestAlert());
  first.join();  // returns only once its own alert is closed
  EXPECT_EQ(ui_.OpenAlertCount(), 1u);
  EXPECT_TRUE(ui_.CloseOldestAlert());
  second.join();
  EXPECT_FALSE(ui_.CloseOldestAlert());
  EXPECT_EQ(err_.str(),
            "[ALERT] first  (type /ok to close)\n"
            "[ALERT] second  (type /ok to close)\n");
}

TEST_F(TerminalUiTest, ShutdownClosesEveryAlert) {
  std::thread a([&] { ui_.ShowAlert("a"); });
  std::thread b([&] { ui_.ShowAlert("b"); });
  // Both must be open before the closing call; one that opened later would have nobody to close
  // it, and its join would hang.
  WaitForAlerts(2);
  ui_.CloseAlerts();
  a.join();
  b.join();
  EXPECT_EQ(ui_.OpenAlertCount(), 0u);
}

// A network client sees each alert open with its number and close however it closes, and
// can close one by its number.
TEST_F(TerminalUiTest, AlertsAreToldOpenAndClosedAndCloseByNumber) {
  std::mutex mutex;
  std::vector<std::string> told;
  ui_.SetAlertHooks(
      [&](std::uint64_t id, const std::string& text) {
        // The lock lets the hooks run on the alerts' threads as well as on the test's.
        std::lock_guard lock(mutex);
        told.push_back("open " + std::to_string(id) + " " + text);
      },
      [&](std::uint64_t id) {
        std::lock_guard lock(mutex);
        told.push_back("closed " + std::to_string(id));
      });
  std::thread first([&] { ui_.ShowAlert("call Q1AAA"); });
  WaitForAlerts(1);
  std::thread second([&] { ui_.ShowAlert("net at 20"); });
  WaitForAlerts(2);
  // Numbers count up from 0 in order of opening, so 7 was never given out. Closing number 1 a
  // second time is refused in the same way.
  EXPECT_FALSE(ui_.CloseAlert(7));
  EXPECT_TRUE(ui_.CloseAlert(1));  // the newer one, by its number
  second.join();
  EXPECT_FALSE(ui_.CloseAlert(1));
  ui_.CloseAlerts();
  first.join();
  // Both threads have been joined by now, so the list is read without the lock.
  EXPECT_EQ(told, (std::vector<std::string>{"open 0 call Q1AAA", "open 1 net at 20", "closed 1",
                                            "closed 0"}));
}

TEST_F(TerminalUiTest, WhatAWindowWouldShowBecomesLines) {
  ui_.ShowMessage("Heardlog successfully renamed", "heardlog status", MessageKind::kInformation);
  ui_.OpenPictureWindow(311);
  EXPECT_EQ(ui_.ChooseFileToSend(), std::nullopt);
  // The terminal has no dialog to offer, so this returns no value at once, as does choosing a
  // file.
  EXPECT_EQ(ui_.EditField({1006, "Callsign", "Enter callsign", "Q1AAA"}, [](bool) {}),
            std::nullopt);
  EXPECT_EQ(err_.str(),
            "[heardlog status] Heardlog successfully renamed\n"
            "[Pictures] picture windows are not available in the terminal\n");
}

TEST_F(TerminalUiTest, ReceivedFilesAreShownAsPlainText) {
  const test_files::TempFolder folder;
  const auto file = folder.path() / "note.txt";
  {
    // The inner scope closes the stream, so the text is in the file before ShowTextFile reads it.
    std::ofstream out(file, std::ios::binary);
    out << "meet at 5\x1b[31m  \n  \n";
  }
  ui_.ShowTextFile(file);
  const std::string name = file.filename().string();
  // Only the escape byte is replaced; trailing spaces and breaks stay as they were. The heading
  // shows the bare file name without its folder.
  EXPECT_EQ(err_.str(), "[" + name + "]\nmeet at 5\xEF\xBF\xBD[31m  \n  \n[end of " + name + "]\n");
}

}  // namespace
}  // namespace dalmire
