// A sound card that fails while the station switches between transmitting and receiving:
// the real audio engine gives up, and the radio still ends unkeyed.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "radio/audio_engine.h"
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
    FailingBackend backend;
    bool fatal = false;
    AudioEngine engine(backend, ui, nullptr, [&] { fatal = true; });
    Station station({engine, radio, scheduler, clock, ui}, sandbox.StationDir());
    ASSERT_TRUE(station.Start()) << c.name;
    station.Rx().Decoder().SetSquelchLevel(-1);  // a clear channel
    if (c.lastCommand != kIdTx) station.Command(kIdTx);
    backend.failing = c.failing;
    station.Command(c.lastCommand);
    EXPECT_TRUE(fatal) << c.name;
    EXPECT_TRUE(engine.Failed()) << c.name;

    station.Shutdown({0, 0, 943, 575});
    EXPECT_FALSE(radio.keyed) << c.name;
    ASSERT_GE(log.Events().size(), 2u);
    EXPECT_EQ(log.Events()[log.Events().size() - 2], "unkey") << c.name;
    EXPECT_EQ(log.Events().back(), "port closed") << c.name;
  }
}

}  // namespace
}  // namespace dalmire
