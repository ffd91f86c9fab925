// The stream sequences over a backend that records each library call.
#include "audio/audio_engine.h"

#include <gtest/gtest.h>

#include "recording_backend.h"
#include "station/virtual_env.h"

namespace dalmire {
namespace {

// Drives an AudioEngine over a recording backend and compares the exact order of library calls,
// the messages shown to the operator and the count of fatal callbacks. Tests script trouble by
// setting failure codes or marking a stream as died, then call BringUp, the switches or Watch.
// Clearing the recorded calls midway limits a comparison to the step that follows. Members are
// declared so that the log exists before the UI that writes to it, and the engine is destroyed
// before the objects it was given.
class AudioEngineTest : public ::testing::Test {
 protected:
  // The callbacks read the fixture when they are called, so a test can change devices_ later and
  // the next BringUp sees the new pair.
  AudioEngine& Engine() {
    engine_ = std::make_unique<AudioEngine>(
        backend_, ui_, [this] { return devices_; }, [this] { ++fatal_; });
    return *engine_;
  }

  RecordingBackend backend_;
  EventLog uiLog_;
  RecordingUi ui_{uiLog_};
  AudioDevicePair devices_{3, 5};
  int fatal_ = 0;
  std::unique_ptr<AudioEngine> engine_;
};

TEST_F(AudioEngineTest, BringUpOpensBothOnTheChosenDevicesAndLeavesReceiveRunning) {
  AudioEngine& engine = Engine();
  ASSERT_TRUE(engine.BringUp());
  // Both streams are tried once before use: receive is started and stopped, transmit started and
  // aborted, and then receive is started for good.
  EXPECT_EQ(backend_.calls,
            (Events{"sleep 500", "init", "open rx 3/5", "start rx", "stop rx", "sleep 500",
                    "open tx 3/5", "start tx", "abort tx", "start rx"}));
  EXPECT_TRUE(engine.Running(StreamRole::kReceive));
  EXPECT_FALSE(engine.Running(StreamRole::kTransmit));
}

TEST_F(AudioEngineTest, SwitchesKeepTheirOrder) {
  AudioEngine& engine = Engine();
  ASSERT_TRUE(engine.BringUp());
  struct Case {
    const char* what;
    void (AudioEngine::*call)();
    Events calls;
  };
  // The rows run in order on one engine, each starting from the state the previous one left. That
  // is why "to receive" shows "stop tx" after transmitting but not after a pause.
  const Case cases[] = {
      {"to transmit", &AudioEngine::AudioToTransmit, {"start tx", "stop rx"}},
      {"to receive", &AudioEngine::AudioToReceive, {"stop tx", "sleep 50", "start rx"}},
      {"stop all", &AudioEngine::AudioStopAll, {"stop rx"}},
      {"to receive from pause", &AudioEngine::AudioToReceive, {"sleep 50", "start rx"}},
      {"to transmit again", &AudioEngine::AudioToTransmit, {"start tx", "stop rx"}},
      {"stop all while sending", &AudioEngine::AudioStopAll, {"stop tx"}},
      {"to transmit once more", &AudioEngine::AudioToTransmit, {"start tx"}},
      // What is queued to send is dropped, not played out: the station is going off the air.
      {"shut down while sending", &AudioEngine::ShutDown,
       {"abort tx", "close rx", "close tx", "terminate"}},
  };
  for (const auto& c : cases) {
    backend_.calls.clear();
    (engine.*c.call)();
    EXPECT_EQ(backend_.calls, c.calls) << c.what;
  }
  EXPECT_TRUE(uiLog_.Events().empty());
}

TEST_F(AudioEngineTest, NewDevicesReopenBothStreamsAndReturnToReceiving) {
  AudioEngine& engine = Engine();
  ASSERT_TRUE(engine.BringUp());
  // Leaves transmit running, so that the reopening has to stop it before closing it.
  engine.AudioToTransmit();
  backend_.calls.clear();
  devices_ = {1, 2};
  ASSERT_TRUE(engine.BringUp());
  // There is no second "init" or "terminate": the library stays up while both streams are
  // replaced.
  EXPECT_EQ(backend_.calls,
            (Events{"close rx", "sleep 500", "open rx 1/2", "start rx", "stop rx", "stop tx",
                    "close tx", "sleep 500", "open tx 1/2", "start tx", "abort tx", "start rx"}));
}

TEST_F(AudioEngineTest, FailuresWhileOpeningOrStartingAreFatalWithTheLibraryText) {
  struct Case {
    std::string failing;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"init", -9999, "message Portaudio input error: text of -9999"},
      {"open", -9996, "message Portaudio input error: text of -9996"},
      {"start rx", -9985, "message Portaudio input error: text of -9985"},
      {"start tx", -9985, "message Portaudio output error: text of -9985"},
  };
  for (const auto& c : cases) {
    // A new backend drops the calls and failure codes of the row before.
    backend_ = RecordingBackend();
    // The "open" code strikes at the receive stream, which is opened first, hence the input error
    // in that row.
    backend_.failures[c.failing] = c.code;
    uiLog_.Clear();
    fatal_ = 0;
    AudioEngine& engine = Engine();
    EXPECT_FALSE(engine.BringUp()) << c.failing;
    EXPECT_TRUE(engine.Failed());
    EXPECT_EQ(uiLog_.Events(), (Events{c.message})) << c.failing;
    EXPECT_EQ(fatal_, 1) << c.failing;
    // The library is let go before the operator is told.
    const bool initialized = c.failing != "init";
    // Checks both directions: "terminate" comes last in three rows, and must not when init itself
    // failed, as there is nothing to let go.
    EXPECT_EQ(backend_.calls.back() == "terminate", initialized) << c.failing;
    // The engine goes before the next pass assigns a new backend under it.
    engine_.reset();
  }
}

TEST_F(AudioEngineTest, AfterStartUpAStreamThatWillNotStartIsWaitedForNotFatal) {
  AudioEngine& engine = Engine();
  ASSERT_TRUE(engine.BringUp());
  backend_.failures["start tx"] = -9988;
  engine.AudioToTransmit();
  EXPECT_TRUE(uiLog_.Events().empty());
  EXPECT_EQ(fatal_, 0);
  EXPECT_TRUE(engine.InOutage());
  EXPECT_EQ(engine.LastError(), "text of -9988");
  // A failed switch to transmit leaves neither stream running.
  EXPECT_FALSE(engine.Running(StreamRole::kReceive));
  EXPECT_FALSE(engine.Running(StreamRole::kTransmit));
  // Back to receiving while it lasts: the transmitter is no longer wanted.
  engine.AudioToReceive();
  EXPECT_FALSE(engine.Wanted(StreamRole::kTransmit));
  EXPECT_TRUE(engine.Wanted(StreamRole::kReceive));
  backend_.failures.clear();
  // Emptied so that the three quiet watches can be shown to make no library call.
  backend_.calls.clear();
  // A new attempt about once a second (every fourth watch), reopening what it starts.
  using R = AudioEngine::WatchResult;
  EXPECT_EQ(engine.Watch(), R::kQuiet);
  EXPECT_EQ(engine.Watch(), R::kQuiet);
  EXPECT_EQ(engine.Watch(), R::kQuiet);
  EXPECT_TRUE(backend_.calls.empty());
  EXPECT_EQ(engine.Watch(), R::kOutageEnded);
  EXPECT_EQ(backend_.calls, (Events{"close rx", "open rx 3/5", "start rx"}));
  EXPECT_TRUE(engine.Running(StreamRole::kReceive));
  EXPECT_FALSE(engine.InOutage());
  // One of the two is the reopening just seen; the other was counted before the calls were
  // cleared.
  EXPECT_EQ(engine.OutageAttempts(), 2);
}

TEST_F(AudioEngineTest, AStreamAnOutageClosedIsOpenedAgainWhenNextWanted) {
  using R = AudioEngine::WatchResult;
  AudioEngine& engine = Engine();
  ASSERT_TRUE(engine.BringUp());
  engine.AudioToTransmit();
  // The server goes while transmitting; the station goes back to receiving meanwhile, and
  // only the receive stream is brought back.
  backend_.txDied = true;
  // With opening failing too, the watch cannot simply restart the dead stream, and an outage
  // begins.
  backend_.failures["open"] = -9999;
  EXPECT_EQ(engine.Watch(), R::kOutageBegan);
  engine.AudioToReceive();
  backend_.failures.clear();
  backend_.txDied = false;
  R result = R::kQuiet;
  // Four watches cover one retry interval; the loop stops at the first result that is not quiet.
  for (int i = 0; i < 4 && result == R::kQuiet; ++i) result = engine.Watch();
  ASSERT_EQ(result, R::kOutageEnded);
  backend_.calls.clear();
  engine.AudioToTransmit();
  // The outage had already closed transmit, so it is opened without a "close tx" first, and
  // receive stops after transmit has started.
  EXPECT_EQ(backend_.calls, (Events{"open tx 3/5", "start tx", "stop rx"}));
  EXPECT_TRUE(engine.Running(StreamRole::kTransmit));
  EXPECT_FALSE(engine.InOutage());
}

TEST_F(AudioEngineTest, AStreamTheLibraryStoppedIsStartedAgain) {
  using R = AudioEngine::WatchResult;
  AudioEngine& engine = Engine();
  ASSERT_TRUE(engine.BringUp());
  backend_.calls.clear();
  EXPECT_EQ(engine.Watch(), R::kQuiet);
  backend_.txDied = true;  // not running: nothing to restart
  EXPECT_EQ(engine.Watch(), R::kQuiet);
  backend_.rxDied = true;
  EXPECT_EQ(engine.Watch(), R::kRestarted);
  // The calls were cleared before the two quiet watches, so this exact list also shows that they
  // touched nothing.
  EXPECT_EQ(backend_.calls, (Events{"stop rx", "close rx", "open rx 3/5", "start rx"}));
  EXPECT_EQ(engine.Restarts(), 1);
  EXPECT_TRUE(uiLog_.Events().empty());
  // A server that has gone: no message box, no end of the program, attempts until it is
  // back, and one report at each end of the outage.
  backend_.failures["open"] = -9999;
  EXPECT_EQ(engine.Watch(), R::kOutageBegan);
  // Attempts every 4 watches (1 s), from the fourth attempt every 8, then every 16.
  for (int i = 0; i < 12 + 32 + 32; ++i) EXPECT_EQ(engine.Watch(), R::kQuiet) << i;
  EXPECT_TRUE(engine.InOutage());
  // One attempt as the outage began, then 12 / 4 = 3, 32 / 8 = 4 and 32 / 16 = 2, ten in all.
  EXPECT_EQ(engine.OutageAttempts(), 1 + 3 + 4 + 2);
  backend_.failures.clear();
  backend_.rxDied = false;
  R result = R::kQuiet;
  // The interval has grown to 16 watches by now, so the next attempt may take that long to come.
  for (int i = 0; i < 16 && result == R::kQuiet; ++i) result = engine.Watch();
  EXPECT_EQ(result, R::kOutageEnded);
  EXPECT_TRUE(engine.Running(StreamRole::kReceive));
  EXPECT_TRUE(uiLog_.Events().empty());
  EXPECT_EQ(fatal_, 0);
}

}  // namespace
}  // namespace dalmire
