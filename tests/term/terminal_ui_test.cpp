#include "term/terminal_ui.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/test_files.h"

namespace dalmire {
namespace {

class TerminalUiTest : public ::testing::Test {
 protected:
  void WaitForAlerts(std::size_t count) {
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
  WaitForAlerts(2);
  ui_.CloseAlerts();
  a.join();
  b.join();
  EXPECT_EQ(ui_.OpenAlertCount(), 0u);
}

TEST_F(TerminalUiTest, WhatAWindowWouldShowBecomesLines) {
  ui_.ShowMessage("Heardlog successfully renamed", "heardlog status", MessageKind::kInformation);
  ui_.OpenPictureWindow(311);
  EXPECT_EQ(ui_.ChooseFileToSend(), std::nullopt);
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
    std::ofstream out(file, std::ios::binary);
    out << "meet at 5\x1b[31m  \n  \n";
  }
  ui_.ShowTextFile(file);
  const std::string name = file.filename().string();
  EXPECT_EQ(err_.str(), "[" + name + "]\nmeet at 5\xEF\xBF\xBD[31m  \n  \n[end of " + name + "]\n");
}

}  // namespace
}  // namespace dalmire
