// The practice band in real time: the operator's station asks the robot and hears it answer.
#include "sim/practice_band.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "station/station.h"
#include "station/virtual_env.h"

namespace dalmire {
namespace {

TEST(PracticeBand, RobotAnswersAQueryWithinAMinute) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("dalmire-practice-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  {
    StationSettings mine;
    mine.callsign = "Q1AAA";
    SaveSettings(folder / "DALMIREv042_setup.txt", mine, {0, 0, 943, 575});
  }
  EventLog log;
  RecordingRadio radio{log};
  RecordingUi ui{log};
  VirtualScheduler scheduler;
  SettableClock clock;
  PracticeBandOptions options;
  {
    PracticeBand band(folder, options);
    Station station(StationEnvironment{band, radio, scheduler, clock, ui}, folder);
    band.Attach(station);
    ASSERT_TRUE(station.Start()) << station.StartError() << band.Error();
    EXPECT_TRUE(std::filesystem::exists(band.RobotFolder() / "Shared"));
    EXPECT_TRUE(std::filesystem::exists(band.RobotFolder() / "Shared/Images/testcard.ppm"));
    station.Modem().speedFactor = 1.0f;

    auto pump = [&](double seconds, const std::string& until) {
      const auto end = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<int>(seconds * 1000));
      while (std::chrono::steady_clock::now() < end) {
        station.DrainRequests();
        if (!until.empty() && station.Panes().Rx().Text().find(until) != std::string::npos) {
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return false;
    };
    pump(1.5, "");  // the receiver settles on the band's noise
    station.Panes().InsertAtCaret(PaneId::kTxBox, "Q0BOT?");
    station.Command(kIdTx);
    ASSERT_EQ(station.State(), LinkState::kTransmitting);
    EXPECT_TRUE(pump(60, "Q0BOT:snr=")) << station.Panes().Rx().Text();
    EXPECT_EQ(station.State(), LinkState::kReceiving);
    station.Shutdown({0, 0, 943, 575});
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace dalmire
