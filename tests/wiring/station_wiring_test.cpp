// How both front ends start and end a station: the start-up failures and who tells the
// operator about them, and the order of the end.
#include "wiring/station_wiring.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/test_files.h"
#include "audio/recording_backend.h"
#include "station/settings_file.h"
#include "station/virtual_env.h"

namespace dalmire {
namespace {

namespace fs = std::filesystem;

// Starts and ends a station on a recording user interface, a virtual scheduler and a recording
// sound backend, so no sound card is needed. Wire writes a setup file and builds the station,
// Start runs it, and the tests then look at where a failure surfaced: told_ holds what Start
// handed its caller, log_ what went through the user interface, and fatal_ counts the fatal
// callbacks.
class StationWiringTest : public ::testing::Test {
 protected:
  // A station in `folder` whose setup file chooses `in` and `out`, the practice band
  // being device 3.
  std::unique_ptr<StationWiring> Wire(const fs::path& folder, int in, int out) {
    StationSettings settings;
    settings.callsign = "Q1AAA";
    settings.soundcardIn = in;
    settings.soundcardOut = out;
    // Goes to the fixture's own folder even when `folder` is another one, as in the long path
    // test, where the long folder is never created here.
    SaveSettings(folder_ / "DALMIREv042_setup.txt", settings, {0, 0, 943, 575});
    StationWiring::Config config;
    config.folder = folder;
    config.practiceIndex = 3;
    config.onFatal = [this] { ++fatal_; };
    config.backend = [this](AudioClient&) {
      auto backend = std::make_unique<RecordingBackend>();
      // Kept as a plain pointer before ownership moves to the caller, so it is good only while the
      // backend lives; it stays null until a backend is asked for.
      backend_ = backend.get();
      return backend;
    };
    return std::make_unique<StationWiring>(ui_, scheduler_, std::move(config));
  }

  bool Start(StationWiring& wiring) {
    return wiring.Start([this](const std::string& why) { told_.push_back(why); });
  }

  test_files::TempFolder temp_{"dalmire-wiring"};
  const fs::path folder_ = temp_.path();
  EventLog log_;
  RecordingUi ui_{log_};
  VirtualScheduler scheduler_;
  RecordingBackend* backend_ = nullptr;
  int fatal_ = 0;
  std::vector<std::string> told_;
};

TEST_F(StationWiringTest, AFolderTooLongIsToldOnceByTheFrontEnd) {
  // Each name stays under the usual limit of 255 for a single name; it is the path as a whole that
  // is too long.
  const fs::path deep = folder_ / std::string(200, 'x') / std::string(200, 'y');
  auto wiring = Wire(deep, 1, 2);
  EXPECT_FALSE(Start(*wiring));
  ASSERT_EQ(told_.size(), 1u);
  const std::string prefix = "The working folder \"" + deep.string() + "\" is too long: ";
  // Only the beginning and the end are compared, which leaves the wording about the limit between
  // them open.
  EXPECT_EQ(told_[0].substr(0, prefix.size()), prefix);
  EXPECT_TRUE(told_[0].ends_with(" supported. Start the program from a shorter folder."));
  EXPECT_TRUE(log_.Events().empty());  // nothing else reached the operator
  EXPECT_FALSE(wiring->Fatal());
  EXPECT_EQ(fatal_, 0);
}

TEST_F(StationWiringTest, ASoundFailureIsToldByTheSoundDeviceAloneAndIsFatal) {
  auto wiring = Wire(folder_, 0, 3);  // a sound card in, the practice band out
  EXPECT_FALSE(Start(*wiring));
  EXPECT_TRUE(told_.empty());
  EXPECT_EQ(log_.Events(),
            std::vector<std::string>{"message Practice band: " + std::string(kMixedChoiceText)});
  EXPECT_TRUE(wiring->Fatal());
  EXPECT_EQ(fatal_, 1);
}

TEST_F(StationWiringTest, ShutDownSavesTheSetupFileWithTheFrameThenClosesTheSound) {
  auto wiring = Wire(folder_, 1, 2);
  ASSERT_TRUE(Start(*wiring));
  ASSERT_NE(backend_, nullptr);
  // The 1/2 are the devices from the setup file, which shows that Start took its choice from
  // there.
  EXPECT_NE(std::find(backend_->calls.begin(), backend_->calls.end(), "open rx 1/2"),
            backend_->calls.end());
  // The frame is given as edges but saved as position and size: 1120 - 120 = 1000 wide and 680 -
  // 80 = 600 high, the numbers looked for below.
  wiring->ShutDown({120, 80, 1120, 680});
  // Reads the backend after the shutdown, so the wiring must keep it alive until then.
  EXPECT_EQ(backend_->calls.back(), "terminate");
  const std::string setup = test_files::ReadFile(folder_ / "DALMIREv042_setup.txt");
  EXPECT_NE(setup.find("\nQ1AAA\n"), std::string::npos);
  EXPECT_NE(setup.find("\n120\n80\n1000\n600\n"), std::string::npos);
  EXPECT_TRUE(told_.empty());
  wiring->Finish();
  EXPECT_FALSE(wiring->Fatal());
}

}  // namespace
}  // namespace dalmire
