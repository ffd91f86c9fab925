// The practice band in real time: the operator's station asks the robot and hears it answer.
#include "sim/practice_band.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/test_run.h"
#include "messaging/crc8.h"
#include "station/station.h"
#include "station/virtual_env.h"

namespace dalmire {
namespace {

// The operator's station Q1AAA on the band, in a folder of its own.
class PracticeRig {
 public:
  PracticeRig(const std::string& name, PracticeBandOptions options)
      : temp_("dalmire-practice-" + name), folder_(temp_.path()) {
    StationSettings mine;
    mine.callsign = "Q1AAA";
    SaveSettings(folder_ / "DALMIREv042_setup.txt", mine, {0, 0, 943, 575});
    band_ = std::make_unique<PracticeBand>(folder_, options);
    station_ = std::make_unique<Station>(
        StationEnvironment{*band_, radio_, scheduler_, clock_, ui_}, folder_);
    band_->Attach(*station_);
  }
  ~PracticeRig() {
    if (station_) station_->Shutdown({0, 0, 943, 575});
    station_.reset();
    band_.reset();
  }

  PracticeBand& Band() { return *band_; }
  Station& Get() { return *station_; }

  // Runs the station's GUI thread for up to `seconds`; true once `until` is on the receive
  // screen (or, with `monitor`, on the monitor, which shows every frame).
  bool Pump(double seconds, const std::string& until, bool monitor = false) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
      station_->DrainRequests();
      const std::string shown =
          monitor ? station_->Panes().Monitor().Text() : station_->Panes().ReceiveScreen().Text();
      if (!until.empty() && shown.find(until) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void Ask(const std::string& text) {
    station_->Panes().InsertAtCaret(PaneId::kTxBox, text);
    station_->Command(kIdTx);
  }

 private:
  test_files::TempFolder temp_;
  std::filesystem::path folder_;
  EventLog log_;
  RecordingRadio radio_{log_};
  RecordingUi ui_{log_};
  VirtualScheduler scheduler_;
  SettableClock clock_;
  std::unique_ptr<PracticeBand> band_;
  std::unique_ptr<Station> station_;
};

TEST(PracticeBand, RobotAnswersAQueryWithinAMinute) {
  PracticeRig rig("query", {});
  Station& station = rig.Get();
  ASSERT_TRUE(station.Start()) << station.StartError() << rig.Band().Error();
  EXPECT_TRUE(std::filesystem::exists(rig.Band().RobotFolder() / "Shared"));
  EXPECT_TRUE(std::filesystem::exists(rig.Band().RobotFolder() / "Shared/Images/testcard.ppm"));
  station.Modem().speedFactor = 1.0f;
  rig.Pump(1.5, "");  // the receiver settles on the band's noise
  rig.Ask("Q0BOT?");
  ASSERT_EQ(station.State(), LinkState::kTransmitting);
  EXPECT_TRUE(rig.Pump(60, "Q0BOT:snr=")) << station.Panes().ReceiveScreen().Text();
  EXPECT_EQ(station.State(), LinkState::kReceiving);
}

// The robot's sounding falls due while the operator's query is on the air: it must wait,
// not sit in the robot's transmit box, where it would keep the query from being answered.
TEST(PracticeBand, SoundingDueDuringAQueryWaitsForTheAnswer) {
  PracticeBandOptions options;
  options.firstSoundingSeconds = 3.0;
  PracticeRig rig("sounding", options);
  Station& station = rig.Get();
  ASSERT_TRUE(station.Start()) << station.StartError() << rig.Band().Error();
  station.Modem().speedFactor = 1.0f;
  rig.Pump(1.5, "");
  rig.Ask("Q0BOT?");
  ASSERT_EQ(station.State(), LinkState::kTransmitting);
  EXPECT_TRUE(rig.Pump(60, "Q0BOT:snr=")) << station.Panes().ReceiveScreen().Text();
}

// With nobody asking, the robot sends its sounding with the locator.
TEST(PracticeBand, RobotSoundsWhenTheBandIsQuiet) {
  PracticeBandOptions options;
  options.firstSoundingSeconds = 1.0;
  PracticeRig rig("quiet", options);
  Station& station = rig.Get();
  ASSERT_TRUE(station.Start()) << station.StartError() << rig.Band().Error();
  station.Modem().speedFactor = 1.0f;
  EXPECT_TRUE(rig.Pump(60, "Q0BOT:" + Crc8Hex("Q0BOT") + " AA99zz30" + Crc8Hex("AA99zz30"), true))
      << station.Panes().Monitor().Text();
}

}  // namespace
}  // namespace dalmire
