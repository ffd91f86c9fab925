// A sound card that fails while the station switches between transmitting and receiving:
// the station waits for it without ending, its radio unkeyed at once, and the radio still
// ends unkeyed.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "audio/audio_engine.h"
#include "audio/station_audio.h"
#include "sandbox.h"
#include "station/control_ids.h"

namespace dalmire {
namespace {

// A sound library whose streams start until told to fail.
class FailingBackend : public AudioBackend {
 public:
  int Initialize() override { return 0; }
  void Terminate() override {}
  int Open(StreamRole, int, int) override { return 0; }
  int Start(StreamRole role) override { return role == failing ? -9999 : 0; }
  void Stop(StreamRole) override {}
  void Close(StreamRole) override {}
  bool Active(StreamRole) override { return true; }
  std::string ErrorText(int) override { return "device unavailable"; }
  void Sleep(int) override {}
  std::optional<StreamRole> failing;
};

TEST(AudioFailure, TheRadioEndsUnkeyedWhenAStreamFailsToStart) {
  struct Case {
    const char* name;
    StreamRole failing;
    int lastCommand;  // the command that meets the failure
  };
  const Case cases[] = {
      {"transmit stream", StreamRole::kTransmit, kIdTx},
      {"receive stream after transmitting", StreamRole::kReceive, kIdRx},
  };
  fuzz::Sandbox sandbox("safety-audio");
  for (const Case& c : cases) {
    sandbox.Reset();
    EventLog log;
    RecordingRadio radio(log);
    RecordingUi ui(log);
    VirtualScheduler scheduler;
    SettableClock clock;
    FailingBackend* backend = nullptr;
    bool fatal = false;
    StationAudio::Config config;
    config.workingFolder = sandbox.StationDir();
    config.practiceIndex = 99;
    config.onFatal = [&] { fatal = true; };
    config.backend = [&](AudioClient&) {
      auto b = std::make_unique<FailingBackend>();
      backend = b.get();
      return b;
    };
    StationAudio audio(ui, std::move(config));
    Station station({audio, radio, scheduler, clock, ui}, sandbox.StationDir());
    audio.Attach(station);
    ASSERT_TRUE(station.Start()) << c.name;
    station.Rx().Decoder().SetSquelchLevel(-1);  // a clear channel
    if (c.lastCommand != kIdTx) station.Command(kIdTx);
    backend->failing = c.failing;
    station.Command(c.lastCommand);
    // Not the end of the program: the watch notices, ends a transmission and says so once.
    EXPECT_FALSE(fatal) << c.name;
    EXPECT_TRUE(audio.InOutage()) << c.name;
    const std::string note = audio.Watch();
    EXPECT_NE(note.find("the sound system is gone (device unavailable)"), std::string::npos)
        << c.name << ": " << note;
    EXPECT_FALSE(radio.keyed) << c.name;
    EXPECT_NE(station.State(), LinkState::kTransmitting) << c.name;
    EXPECT_EQ(audio.Watch(), "") << c.name;

    station.Shutdown({0, 0, 943, 575});
    EXPECT_FALSE(radio.keyed) << c.name;
    ASSERT_GE(log.Events().size(), 2u);
    EXPECT_EQ(log.Events().back(), "port closed") << c.name;
  }
}

}  // namespace
}  // namespace dalmire
