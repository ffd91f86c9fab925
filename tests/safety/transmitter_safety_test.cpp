// The transmitter is keyed only while the station transmits: never while it receives or is
// paused, and it is unkeyed at shutdown whatever state the station and its audio are in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/test_run.h"
#include "sandbox.h"
#include "sim/ether.h"
#include "station/control_ids.h"

namespace dalmire {
namespace {

namespace fs = std::filesystem;
using fuzz::Frame;

// The radio's events in the station's log, in order.
std::vector<std::string> RadioEvents(const EventLog& log) {
  std::vector<std::string> events;
  for (const std::string& e : log.Events()) {
    if (e == "key" || e == "unkey" || e == "port closed") events.push_back(e);
  }
  return events;
}

// Keyed exactly while transmitting, with the transmit stream running; never keyed twice
// without an unkey between. Reads the log from where it stopped last time.
class KeyWatch {
 public:
  void Check(fuzz::StationRig& rig, const std::string& step) {
    const bool transmitting = rig.Get().State() == LinkState::kTransmitting;
    EXPECT_EQ(rig.radio.keyed, transmitting) << step;
    EXPECT_EQ(rig.audio.transmitting, transmitting) << step;
    const std::vector<std::string>& events = rig.log.Events();
    for (; seen_ < events.size(); ++seen_) {
      if (events[seen_] == "key") {
        EXPECT_FALSE(keyed_) << "keyed twice, at " << step;
        keyed_ = true;
      } else if (events[seen_] == "unkey") {
        keyed_ = false;
      }
    }
  }

 private:
  std::size_t seen_ = 0;
  bool keyed_ = false;
};

void ExpectUnkeyedAtShutdown(fuzz::StationRig& rig, const std::string& what) {
  rig.Shutdown();
  const std::vector<std::string> events = RadioEvents(rig.log);
  ASSERT_GE(events.size(), 2u) << what;
  EXPECT_EQ(events[events.size() - 2], "unkey") << what;
  EXPECT_EQ(events.back(), "port closed") << what;
  EXPECT_FALSE(rig.radio.keyed) << what;
}

class TransmitterSafetyTest : public ::testing::Test {
 protected:
  fuzz::StationRig& Fresh() {
    rig_.reset();
    sandbox_.Reset();
    rig_ = std::make_unique<fuzz::StationRig>(sandbox_.StationDir());
    EXPECT_TRUE(rig_->Started());
    return *rig_;
  }
  // The transmitter takes from the box for `ms` of audio, as its stream would.
  void TransmitFor(int ms) {
    std::vector<float> out(2 * 90);
    for (int i = 0; i < ms * 12 / 90; ++i) {
      if (!rig_->audio.transmitting) break;
      rig_->Get().TransmitCallback(out.data(), 90);
      rig_->Get().DrainRequests();
    }
  }

  fuzz::Sandbox sandbox_{
      "safety-tx-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
  std::unique_ptr<fuzz::StationRig> rig_;
};

TEST_F(TransmitterSafetyTest, EveryCommandAndTimerKeysOnlyWhileTransmitting) {
  fuzz::StationRig& rig = Fresh();
  Station& station = rig.Get();
  const fs::path drop = sandbox_.SharedDir() / "Data.txt";
  struct Action {
    const char* name;
    std::function<void()> run;
  };
  const Action actions[] = {
      {"TX", [&] { station.Command(kIdTx); }},
      {"RX", [&] { station.Command(kIdRx); }},
      {"Pause", [&] { station.Command(kIdPause); }},
      {"Active lamp", [&] { station.Command(kIdActive); }},
      {"SOUND", [&] { station.Command(kIdSound); }},
      {"SAVE", [&] { station.Command(kIdSave); }},
      {"QTC", [&] { station.Command(kIdQtc); }},
      {"typing", [&] { station.Panes().InsertAtCaret(PaneId::kTxBox, "abc "); }},
      {"telemetry", [&] { std::ofstream(drop) << "Q2BBB#[t-1.txt]5\n"; }},
      {"query heard", [&] { rig.Hear(Frame("Q2BBB", "Q1AA?")); }},
      {"alert heard", [&] { rig.Hear(Frame("Q2BBB", "Q1AA|hi")); }},
      {"alert closed", [&] { rig.CloseAlerts(); }},
      {"channel busy", [&] { rig.SquelchOpen(); }},
      {"channel clear", [&] { rig.SquelchClosed(); }},
      {"time passes", [&] { rig.Run(1500); }},
      {"ten seconds pass", [&] { rig.Run(10000); }},
      {"transmitter runs", [&] { TransmitFor(3000); }},
      {"sounding interval", [&] { station.Command(kCmdSound1Minute); }},
  };
  std::mt19937 random(20261215);
  KeyWatch watch;
  int visits[3] = {0, 0, 0};
  for (int step = 0; step < 3000; ++step) {
    const Action& a = actions[random() % std::size(actions)];
    a.run();
    station.DrainRequests();
    watch.Check(rig, std::to_string(step) + " " + a.name);
    ++visits[static_cast<int>(station.State())];
    if (HasFailure()) break;
  }
  // The walk went through every state many times.
  for (const int v : visits) EXPECT_GT(v, 200);
  ExpectUnkeyedAtShutdown(rig, "after the walk");
}

TEST_F(TransmitterSafetyTest, ShutdownUnkeysInEveryState) {
  struct Case {
    const char* name;
    std::function<void(fuzz::StationRig&)> setUp;
    // True once the station stands in the state the case names.
    std::function<bool(fuzz::StationRig&)> reached;
  };
  auto inState = [](LinkState state) {
    return [state](fuzz::StationRig& r) { return r.Get().State() == state; };
  };
  const Case cases[] = {
      {"receiving", [](fuzz::StationRig&) {}, inState(LinkState::kReceiving)},
      {"transmitting",
       [](fuzz::StationRig& r) {
         r.SquelchClosed();
         r.Get().Panes().InsertAtCaret(PaneId::kTxBox, "a long text still going out");
         r.Get().Command(kIdTx);
       },
       inState(LinkState::kTransmitting)},
      {"paused after transmitting",
       [](fuzz::StationRig& r) {
         r.SquelchClosed();
         r.Get().Command(kIdTx);
         r.Get().Command(kIdPause);
       },
       inState(LinkState::kPaused)},
      {"a reply waiting for a clear channel",
       [](fuzz::StationRig& r) {
         r.Hear(Frame("Q2BBB", "Q1AA?"));
         r.Run(3000);
       },
       [](fuzz::StationRig& r) {
         return r.Get().State() == LinkState::kReceiving && r.Get().Panes().Tx().Length() > 0 &&
                r.scheduler.TimerRunning(TimerId::kSendWhenClear);
       }},
      {"an alert window still open",
       [](fuzz::StationRig& r) {
         // The alert is heard on a busy channel (a closed squelch ends a frame unread),
         // then the operator transmits with its window still open.
         r.SquelchOpen();
         r.Hear(Frame("Q2BBB", "Q1AA|help"));
         r.SquelchClosed();
         r.Get().Command(kIdTx);
       },
       [](fuzz::StationRig& r) {
         return r.Get().State() == LinkState::kTransmitting && r.Get().OpenAlerts() > 0;
       }},
  };
  for (const Case& c : cases) {
    fuzz::StationRig& rig = Fresh();
    c.setUp(rig);
    rig.Get().DrainRequests();
    EXPECT_TRUE(c.reached(rig)) << c.name;
    KeyWatch().Check(rig, c.name);
    ExpectUnkeyedAtShutdown(rig, c.name);
  }
}

// Sound that never starts: the station cannot tell, so it stays transmitting with the radio
// keyed until the operator or shutdown ends it.
class DeadTransmitAudio : public AudioIo {
 public:
  explicit DeadTransmitAudio(EventLog& log) : log_(log) {}
  bool BringUp() override { return true; }
  void AudioToTransmit() override { log_.Add("transmit stream failed"); }
  void AudioToReceive() override {}
  void AudioStopAll() override {}
  void ShutDown() override { log_.Add("audio down"); }

 private:
  EventLog& log_;
};

TEST_F(TransmitterSafetyTest, UnkeyedAfterATransmitStreamThatNeverStarted) {
  sandbox_.Reset();
  EventLog log;
  DeadTransmitAudio audio(log);
  RecordingRadio radio(log);
  RecordingUi ui(log);
  VirtualScheduler scheduler;
  SettableClock clock;
  for (const int end : {kIdRx, kIdPause, 0}) {
    Station station({audio, radio, scheduler, clock, ui}, sandbox_.StationDir());
    ASSERT_TRUE(station.Start());
    station.Rx().Decoder().SetSquelchLevel(-1);
    station.Panes().InsertAtCaret(PaneId::kTxBox, "never sent");
    station.Command(kIdTx);
    EXPECT_TRUE(radio.keyed);
    if (end != 0) {
      station.Command(end);
      EXPECT_FALSE(radio.keyed) << end;
    }
    station.Shutdown({0, 0, 943, 575});
    EXPECT_FALSE(radio.keyed) << end;
    // Unkeyed before the sound system is let go, which may hang on a lost device.
    ASSERT_GE(log.Events().size(), 3u);
    EXPECT_EQ(log.Events()[log.Events().size() - 3], "unkey") << end;
    EXPECT_EQ(log.Events()[log.Events().size() - 2], "audio down") << end;
    log.Clear();
  }
}

TEST_F(TransmitterSafetyTest, AStationWhoseSoundCardFailsNeverOpensItsPort) {
  sandbox_.Reset();
  EventLog log;
  RecordingAudio audio(log);
  audio.failBringUp = true;
  RecordingRadio radio(log);
  RecordingUi ui(log);
  VirtualScheduler scheduler;
  SettableClock clock;
  Station station({audio, radio, scheduler, clock, ui}, sandbox_.StationDir());
  EXPECT_FALSE(station.Start());
  station.Shutdown({0, 0, 943, 575});
  EXPECT_EQ(log.Events(), std::vector<std::string>{"audio up"});
}

// Three stations on the simulated band with a query, a relay and a paused station: each
// radio is keyed exactly while its station transmits, and a paused station never keys.
TEST(TransmitterSafetyBand, KeyedOnlyWhileTransmittingOnTheBand) {
  const test_files::TempFolder temp(test_files::TestFolderPrefix());
  const fs::path root = temp.path();
  ChannelSettings channel;
  channel.snrDb = 12;
  channel.seed = 3;
  channel.fading = Fading::kGood;
  Ether ether(channel);
  std::vector<std::unique_ptr<SimStation>> stations;
  for (const char* call : {"A1AA", "B2BB", "C3CC"}) {
    const fs::path folder = root / call;
    fs::create_directories(folder);
    StationSettings settings;
    settings.callsign = call;
    SaveSettings(folder / kSetupFileName, settings, {0, 0, 943, 575});
    stations.push_back(std::make_unique<SimStation>(folder, 1797336000));
    ASSERT_TRUE(stations.back()->Start());
    ether.Add(*stations.back());
  }
  PathOverride outOfReach;
  outOfReach.heard = false;
  ether.SetPath(0, 2, outOfReach);  // A reaches C only through B
  SimStation& a = *stations[0];
  SimStation& b = *stations[1];
  SimStation& c = *stations[2];

  auto runFor = [&](double seconds) {
    const std::int64_t end = ether.Now() + static_cast<std::int64_t>(seconds * kSimRate);
    while (ether.Now() < end) {
      ether.Step();
      for (auto& s : stations) {
        const bool transmitting = s->Get().State() == LinkState::kTransmitting;
        ASSERT_EQ(s->Radio().keyed, transmitting) << s->Get().Settings().callsign;
        ASSERT_EQ(s->Transmitting(), transmitting) << s->Get().Settings().callsign;
      }
    }
  };
  a.Type("B2BB?");
  runFor(40);
  a.Type("B2BB!C3CC^");
  runFor(80);
  EXPECT_NE(b.Get().Panes().ReceiveScreen().Text().find("C3CC:DALMIRE v0.42"), std::string::npos)
      << b.Get().Panes().ReceiveScreen().Text() << "\n---\n"
      << c.Get().Panes().ReceiveScreen().Text();

  c.Click(kIdPause);
  c.Log().Clear();
  b.Type("C3CC?");  // heard, but a paused station does not answer
  runFor(40);
  EXPECT_EQ(std::count(c.Log().Events().begin(), c.Log().Events().end(), "key"), 0);
  EXPECT_EQ(c.Get().State(), LinkState::kPaused);

  for (auto& s : stations) {
    s->Shutdown();
    EXPECT_FALSE(s->Radio().keyed);
    EXPECT_EQ(s->Log().Events().back(), "port closed");
  }
  EXPECT_GT(std::count(b.Log().Events().begin(), b.Log().Events().end(), "key"), 0);
  stations.clear();
}

}  // namespace
}  // namespace dalmire
