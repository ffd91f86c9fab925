/*
 * Drives a whole Station through its commands, timers and transmit callback, with audio, radio,
 * scheduler, clock and operator dialogs supplied by the fixture. A typical test calls Start, makes
 * the channel clear or busy, gives commands and lets Run move time on so that due timers fire.
 * What reached the audio, the radio and the operator is compared, in order, with the shared event
 * log; the rest is read from the TX box, the timers, the settings and the folder on disk. Start
 * leaves the log empty, so later comparisons hold just the events of the test's own steps.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "messaging/crc8.h"
#include "station_fixture.h"

namespace dalmire {
namespace {

using Events = std::vector<std::string>;

class StationTest : public StationFixture {};

// Builds the station by hand instead of calling the fixture's Start, which leaves the log empty:
// the events of the start itself are what is compared here.
TEST_F(StationTest, StartUpInOrderThroughTheEnvironment) {
  WithCallsign("VK2XYZ");
  station_ = std::make_unique<Station>(StationEnvironment{audio_, radio_, scheduler_, clock_, ui_},
                                       folder_);
  ASSERT_TRUE(station_->Start());
  EXPECT_EQ(log_.Events(), (Events{"audio up", "keying dialog"}));
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "Shared"));
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "Shared" / "Images"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "Shared" / "Short.VK2XYZ"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "Shared" / "Long.VK2XYZ"));
  // The image listing may lie in either folder; one of the two is enough.
  EXPECT_TRUE(std::filesystem::exists(folder_ / "Shared" / "Images" / "Images.VK2XYZ") ||
              std::filesystem::exists(folder_ / "Shared" / "Images.VK2XYZ"));
  EXPECT_EQ(station_->Rx().Decoder().SquelchLevel(), 425);
  EXPECT_EQ(station_->Modem().hitParade.load(), 3);
  EXPECT_EQ(station_->State(), LinkState::kReceiving);
  EXPECT_EQ(station_->WindowTitle(), " DALMIRE v0.42  VK2XYZ");
  EXPECT_EQ(station_->CallsignCrc(), Crc8("VK2XYZ"));
  // The text is the locator followed by the hex checksum of that same locator, so changing the
  // locator must change both parts.
  EXPECT_EQ(station_->PropText(), "AA99zz30" + Crc8Hex("AA99zz30"));
  EXPECT_EQ(scheduler_.Period(TimerId::kClock), 970);
  EXPECT_EQ(scheduler_.Period(TimerId::kDisplay), 50);
  EXPECT_EQ(scheduler_.Period(TimerId::kTelemetry), 5000);
  EXPECT_FALSE(scheduler_.TimerRunning(TimerId::kSendWhenClear));
}

// The match is on a part of the callsign, not the whole: "xnocallx" has other letters on both
// sides and still gets no listing. The refresh command is held to the same rule as the start, and
// no file with an empty suffix may appear either.
TEST_F(StationTest, NoListingsWhileTheCallsignContainsNocall) {
  WithCallsign("xnocallx");
  Start();
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Shared" / "Short.xnocallx"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Shared" / "Short."));
  station_->Command(kCmdRefreshDirectories);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Shared" / "Short."));
}

TEST_F(StationTest, FirstStartWritesTheDefaultSetupFileAndShutdownSavesTheWindow) {
  Start();
  EXPECT_TRUE(std::filesystem::exists(folder_ / "DALMIREv042_setup.txt"));
  // The four numbers are edges, not a size: left 120, top 80, right 1120, bottom 680. The file
  // stores position and size, so the width comes back as 1120 - 120 = 1000 and the height as 680 -
  // 80 = 600.
  station_->Shutdown({120, 80, 1120, 680});
  // Unkeyed before the sound system is let go, which may hang on a lost device.
  EXPECT_EQ(log_.Events(), (Events{"unkey", "audio down", "port closed"}));
  EXPECT_FALSE(scheduler_.TimerRunning(TimerId::kClock));
  EXPECT_FALSE(scheduler_.TimerRunning(TimerId::kTelemetry));
  // Read into a fresh settings object, so the values below can only have come from the file.
  StationSettings back;
  LoadSettings(folder_ / "DALMIREv042_setup.txt", back);
  EXPECT_EQ(back.windowX, 120);
  EXPECT_EQ(back.windowY, 80);
  EXPECT_EQ(back.windowWidth, 1000);
  EXPECT_EQ(back.windowHeight, 600);
}

// A setup file that is there but cannot be read (a pipe here; another user's file or a
// link in the field) is never written over, at start or at shutdown; the operator is told.
TEST_F(StationTest, ASetupFileItCannotReadIsLeftAsItIs) {
  const auto setup = folder_ / kSetupFileName;
  // A FIFO exists but is not a regular file. Opening one for reading normally blocks until a
  // writer appears, so the kind of file has to be found out before it is opened, or the start
  // would hang here.
  ASSERT_EQ(mkfifo(setup.c_str(), 0600), 0);
  station_ = std::make_unique<Station>(StationEnvironment{audio_, radio_, scheduler_, clock_, ui_},
                                       folder_);
  ASSERT_TRUE(station_->Start());
  // The operator is told before the audio comes up, and the start still succeeds on default
  // settings.
  EXPECT_EQ(log_.Events(),
            (Events{"message Setup file: the setup file " + setup.string() +
                        " is not a regular file. This run uses the defaults and leaves the file "
                        "as it is.",
                    "audio up", "keying dialog"}));
  station_->Shutdown({120, 80, 1120, 680});
  // Still a FIFO after shutdown: saving the window position must neither write to it nor replace
  // it with a regular file.
  EXPECT_TRUE(std::filesystem::is_fifo(setup));
}

// Two stations on one folder would share its logs and files and both key the radio.
TEST_F(StationTest, OneStationPerFolder) {
  Start();
  // Both stations live in this one test process, so the folder must count as taken even when the
  // holder has the same process number; that is why the message is expected to carry our own
  // getpid().
  Station second(StationEnvironment{audio_, radio_, scheduler_, clock_, ui_}, folder_);
  EXPECT_FALSE(second.Start());
  EXPECT_EQ(second.StartError(), "another station (process " + std::to_string(getpid()) +
                                     ") is running in " + folder_.string() +
                                     "; one station per folder");
  // The refusal comes before the audio or the radio is touched, so the running station is not
  // disturbed.
  EXPECT_EQ(log_.Events(), Events{});
}

TEST_F(StationTest, AudioThatWillNotStartStopsTheStart) {
  // A failed audio start has to come back as false with a reason in StartError, not as a station
  // that runs without sound.
  audio_.failBringUp = true;
  station_ = std::make_unique<Station>(StationEnvironment{audio_, radio_, scheduler_, clock_, ui_},
                                       folder_);
  EXPECT_FALSE(station_->Start());
  EXPECT_FALSE(station_->StartError().empty());
}

TEST_F(StationTest, FolderWithTooLongPathsIsRefused) {
  // One name of 240 characters is still short enough for common file systems to create, but with
  // the parent folder and the station's own file names added the paths pass 259, the limit the
  // error text must mention.
  folder_ /= std::string(240, 'd');
  std::filesystem::create_directories(folder_);
  station_ = std::make_unique<Station>(StationEnvironment{audio_, radio_, scheduler_, clock_, ui_},
                                       folder_);
  EXPECT_FALSE(station_->Start());
  EXPECT_NE(station_->StartError().find("259"), std::string::npos) << station_->StartError();
  EXPECT_EQ(log_.Events(), Events{});  // nothing touched, no audio, no keying
}

// The header is a space, a newline, the callsign and a colon. In Active mode the callsign's hex
// checksum follows and the text ends in two spaces, a backspace and two spaces; otherwise there is
// no checksum and the text ends in a newline and a space. The first case shows that an empty box
// is framed and sent too.
TEST_F(StationTest, TransmitFramesTheBoxWithTheHeader) {
  struct Case {
    bool selcal;
    const char* typed;
    std::string framed;
  };
  const Case cases[] = {
      {true, "", " \nVK2XYZ:" + Crc8Hex("VK2XYZ") + "  \b  "},
      {true, "Q1AAA ?", " \nVK2XYZ:" + Crc8Hex("VK2XYZ") + "Q1AAA ?  \b  "},
      {false, "hello", " \nVK2XYZ:hello\n "},
  };
  for (const auto& c : cases) {
    WithCallsign("VK2XYZ");
    Start();
    ChannelClear();
    // Active mode is on after Start and the command toggles it, so one call switches it off for
    // the plain case.
    if (!c.selcal) station_->Command(kIdActive);
    station_->Panes().InsertAtCaret(PaneId::kTxBox, c.typed);
    log_.Clear();
    station_->Command(kIdTx);
    EXPECT_EQ(TxText(), c.framed);
    EXPECT_EQ(station_->State(), LinkState::kTransmitting);
    // The audio is switched to transmit before the radio is keyed, and the display timer stops for
    // as long as the transmission lasts.
    EXPECT_EQ(log_.Events(), (Events{"audio transmit", "key"}));
    EXPECT_FALSE(scheduler_.TimerRunning(TimerId::kDisplay));
  }
}

// The level runs backwards: a stronger signal gives a smaller number. The channel counts as busy
// while the level is below the squelch of 425, and a refused TX leaves the box as typed, without a
// header.
TEST_F(StationTest, TransmitIsRefusedWhileASignalIsAboveTheSquelch) {
  Start();
  station_->Panes().InsertAtCaret(PaneId::kTxBox, "hi");
  ChannelBusy();
  ASSERT_LT(station_->Rx().Decoder().SignalLevel(), 425);
  station_->Command(kIdTx);
  EXPECT_EQ(TxText(), "hi");
  EXPECT_EQ(station_->State(), LinkState::kReceiving);
  EXPECT_EQ(log_.Events(), Events{});
  // At exactly the squelch level the TX control works.
  station_->Rx().Decoder().SetSquelchLevel(station_->Rx().Decoder().SignalLevel());
  station_->Command(kIdTx);
  EXPECT_EQ(station_->State(), LinkState::kTransmitting);
}

// Walks through receive, pause, transmit and back to receive. A command for the state the station
// is already in must produce no event, so audio and radio are not switched twice.
TEST_F(StationTest, LinkStateTableAndIgnoredCommands) {
  Start();
  ChannelClear();
  station_->Command(kIdRx);  // already receiving: nothing at all
  EXPECT_EQ(log_.Events(), Events{});
  station_->Command(kIdPause);
  EXPECT_EQ(station_->State(), LinkState::kPaused);
  EXPECT_EQ(log_.Events(), (Events{"audio stop", "unkey"}));
  log_.Clear();
  station_->Command(kIdPause);
  EXPECT_EQ(log_.Events(), Events{});
  // TX works straight from pause. The second TX below is ignored, which is why the log holds one
  // audio and key pair for the two commands.
  station_->Command(kIdTx);
  EXPECT_EQ(station_->State(), LinkState::kTransmitting);
  station_->Command(kIdTx);
  EXPECT_EQ(log_.Events(), (Events{"audio transmit", "key"}));
  log_.Clear();
  station_->Command(kIdRx);
  EXPECT_EQ(station_->State(), LinkState::kReceiving);
  // On the way back the audio leaves transmit first and the radio is unkeyed after it; the display
  // timer then runs again.
  EXPECT_EQ(log_.Events(), (Events{"audio receive", "unkey"}));
  EXPECT_TRUE(scheduler_.TimerRunning(TimerId::kDisplay));
}

TEST_F(StationTest, TransmitterEmptyingTheBoxReturnsToReceive) {
  Start();
  ChannelClear();
  station_->Modem().speedFactor = 1.0f;
  station_->Panes().InsertAtCaret(PaneId::kTxBox, "e");
  station_->Command(kIdTx);
  // Two floats for each of the 90 frames that one callback fills.
  std::vector<float> out(2 * 90);
  // The bound of 2000 calls makes a transmitter that never empties the box fail the test instead
  // of hanging it.
  for (int i = 0; i < 2000 && station_->Panes().Tx().Length() > 0; ++i) {
    station_->TransmitCallback(out.data(), 90);
  }
  // An empty box only means that the last character has been taken, not that it has been sent.
  // Another 30 calls, 2700 frames, let it finish, and DrainRequests then carries out what was
  // queued meanwhile before the state is checked.
  for (int i = 0; i < 30; ++i) station_->TransmitCallback(out.data(), 90);
  station_->DrainRequests();
  EXPECT_EQ(station_->State(), LinkState::kReceiving);
  EXPECT_FALSE(radio_.keyed);
  EXPECT_NE(station_->Panes().ReceiveScreen().Text().find("e"), std::string::npos);  // the echo
}

// With a period of 1000 ms, Run(10 * 1000) gives exactly ten busy ticks: the count is 10 and the
// reply is still there. The next tick drops the text, sets the count to 0 and stops the timer, so
// an abandoned reply is not sent later.
TEST_F(StationTest, SendWhenClearGivesUpOnTheEleventhBusyTick) {
  Start();
  ChannelBusy();
  station_->Panes().InsertAtCaret(PaneId::kTxBox, "reply");
  station_->ArmSendWhenClear(1000);
  Run(10 * 1000);
  EXPECT_EQ(TxText(), "reply");
  EXPECT_EQ(station_->BusyCount(), 10);
  Run(1000);  // the 11th busy tick
  EXPECT_EQ(TxText(), "");
  EXPECT_EQ(station_->BusyCount(), 0);
  EXPECT_FALSE(scheduler_.TimerRunning(TimerId::kSendWhenClear));
}

// Each request waits through its own ten busy ticks: ticks an earlier reply waited through
// must not make a later one give up early (every eleventh reply was lost that way on a band
// where each met one busy tick).
TEST_F(StationTest, EachRequestWaitsThroughItsOwnBusyTicks) {
  // The first request meets four busy ticks and goes out on the fifth. If those four were carried
  // over, the second request would give up on its seventh tick (4 + 7 = 11), well before the ten
  // that it waits through below.
  Start();
  ChannelBusy();
  station_->Panes().InsertAtCaret(PaneId::kTxBox, "one");
  station_->ArmSendWhenClear(1000);
  Run(4 * 1000);
  ChannelClear();
  Run(1000);
  EXPECT_EQ(station_->State(), LinkState::kTransmitting);
  EXPECT_EQ(station_->BusyCount(), 0);
  station_->Command(kIdRx);
  // The first transmission left its framed text in the box; it is emptied so that "two" can be
  // compared exactly.
  station_->Panes().SetTxText("");
  ChannelBusy();
  station_->Panes().InsertAtCaret(PaneId::kTxBox, "two");
  station_->ArmSendWhenClear(500);
  Run(10 * 500);
  EXPECT_EQ(TxText(), "two");
  Run(500);  // its own 11th busy tick
  EXPECT_EQ(TxText(), "");
}

// The new period counts from the second arming. Armed for 3000 at 0 and for 700 at 1000, it fires
// at 1700: Run(699) stops at 1699, still receiving, and one more millisecond starts the
// transmission. The timer then stops, so one arming sends once.
TEST_F(StationTest, SecondArmReplacesThePeriod) {
  Start();
  ChannelClear();
  station_->ArmSendWhenClear(3000);
  Run(1000);
  station_->ArmSendWhenClear(700);
  EXPECT_EQ(scheduler_.Period(TimerId::kSendWhenClear), 700);
  Run(699);
  EXPECT_EQ(station_->State(), LinkState::kReceiving);
  Run(1);
  EXPECT_EQ(station_->State(), LinkState::kTransmitting);
  EXPECT_FALSE(scheduler_.TimerRunning(TimerId::kSendWhenClear));
}

TEST_F(StationTest, RandomDelayStaysInItsRange) {
  Start();
  // Steps of 37 ms try 541 different times, from 0 to 19980. Both ends of the range are allowed:
  // 500 is the least delay and 3499 the greatest.
  for (int ms = 0; ms < 20000; ms += 37) {
    scheduler_.AdvanceTo(ms);
    const int d = station_->RandomDelay();
    ASSERT_GE(d, 500);
    ASSERT_LE(d, 3499);
  }
}

TEST_F(StationTest, TelemetryFileIsSentAndDeleted) {
  Start();
  ChannelClear();
  const auto data = folder_ / "Shared" / "Data.txt";
  std::string big(30000, 'x');
  // Overwrites the first five bytes without changing the length, so the file stays at 30000 bytes
  // with a recognisable start.
  big.replace(0, 5, "T=21;");
  std::ofstream(data, std::ios::binary) << big;
  // One telemetry period. The tick takes the first 20000 bytes and deletes the whole file, so the
  // last 10000 are dropped and not kept for a later tick. It only arms the transmission, with a
  // delay in the range of RandomDelay.
  Run(5000);
  EXPECT_EQ(TxText(), big.substr(0, 20000));
  EXPECT_FALSE(std::filesystem::exists(data));
  EXPECT_TRUE(scheduler_.TimerRunning(TimerId::kSendWhenClear));
  const int period = scheduler_.Period(TimerId::kSendWhenClear);
  EXPECT_GE(period, 500);
  EXPECT_LE(period, 3499);
}

TEST_F(StationTest, TenMinuteStampInGrey) {
  Start();
  clock_.Set({2026, 12, 15, 12, 0, 0});
  // One period of the clock timer, so the station looks at the time exactly once after each Set.
  Run(970);
  const auto& rx = station_->Panes().ReceiveScreen();
  EXPECT_EQ(rx.Text(), "\n[Local time 12:00]\n");
  const Colour grey{128, 128, 128};
  // Starts at 1 because the colour of the leading newline is left open.
  for (std::size_t i = 1; i < rx.Text().size(); ++i) EXPECT_EQ(rx.Colours()[i], grey) << i;
  // A second later the minute is still 12:00, and the same ten-minute mark must not be stamped
  // again.
  clock_.Set({2026, 12, 15, 12, 0, 1});
  Run(970);
  EXPECT_EQ(rx.Text(), "\n[Local time 12:00]\n");
  station_->Command(kCmdTextColourOff);
  clock_.Set({2026, 12, 15, 12, 10, 0});
  Run(970);
  // One stamp is 20 characters, its two newlines included, so the second begins at index 20. The
  // size of 40 at the end shows that no third stamp was added once timestamps were off.
  EXPECT_EQ(rx.Text().substr(20), "\n[Local time 12:10]\n");
  EXPECT_EQ(rx.Colours().back(), kBlack);
  station_->Command(kCmdTimestampOff);
  clock_.Set({2026, 12, 15, 12, 20, 0});
  Run(970);
  EXPECT_EQ(rx.Text().size(), 40u);
}

// Each press adds a space and the message, and starts the 100 ms lamp afresh. The second press
// comes at 50, so the lamp is still on at 149 and goes out at 150, not at 100.
TEST_F(StationTest, QtcInsertsItsMessageAndTheLampGoesOut) {
  Start();
  station_->Settings().qtcMessage = "CQ CQ";
  station_->Command(kIdQtc);
  Run(50);
  station_->Command(kIdQtc);
  EXPECT_EQ(TxText(), " CQ CQ CQ CQ");
  Run(99);
  EXPECT_TRUE(scheduler_.TimerRunning(TimerId::kLamp));
  Run(1);
  EXPECT_FALSE(scheduler_.TimerRunning(TimerId::kLamp));
}

TEST_F(StationTest, SaveSoundAndMsgRxNeedActiveMode) {
  Start();
  station_->Command(kIdActive);  // Active mode off
  station_->Command(kIdSave);
  station_->Command(kIdSound);
  station_->Command(kIdMsgRx);
  EXPECT_FALSE(station_->EmergencySave());
  EXPECT_FALSE(station_->SoundingOn());
  EXPECT_EQ(station_->MessageFlag(), 0);
  // QTH is not tied to Active mode: it still inserts a space and the default text.
  station_->Command(kIdQth);
  EXPECT_EQ(TxText(), " noplace");
}

// PROP is switched by a click inside the message dialog and survives Cancel, while the message
// text does not change. The sounding then carries the locator and its checksum.
TEST_F(StationTest, SoundingWithPropTextAndIntervalChangeWaitsForSoundAgain) {
  Start();
  ChannelClear();
  station_->Command(kCmdSoundingMessageOn);
  ui_.propClick = true;
  ui_.dialogAnswer.reset();  // Cancel: PROP stays on, message unchanged
  station_->Command(kCmdSoundingMessage);
  EXPECT_TRUE(station_->PropOn());
  EXPECT_EQ(station_->Settings().soundingMessage, "No message");
  station_->Command(kIdSound);
  station_->DrainRequests();
  EXPECT_EQ(station_->State(), LinkState::kTransmitting);
  EXPECT_NE(TxText().find(" AA99zz30" + Crc8Hex("AA99zz30")), std::string::npos);
  // 1800000 ms is the default of 30 minutes. Choosing one minute leaves the running timer alone;
  // the new interval is taken up when sounding is switched off and on, which is what the two
  // kIdSound commands below do.
  EXPECT_EQ(scheduler_.Period(TimerId::kSounding), 1800000);
  station_->Command(kCmdSound1Minute);
  EXPECT_EQ(scheduler_.Period(TimerId::kSounding), 1800000);
  station_->Command(kIdSound);
  station_->Command(kIdSound);
  EXPECT_EQ(scheduler_.Period(TimerId::kSounding), 60000);
  // Switching Active mode off stops the sounding.
  station_->Command(kIdActive);
  EXPECT_FALSE(station_->SoundingOn());
  EXPECT_FALSE(scheduler_.TimerRunning(TimerId::kSounding));
}

// Three presses take three paths: with no file stored the folder is shown, with a new message
// waiting the press only clears the flag, and with the flag clear the file is opened.
TEST_F(StationTest, MsgRxOpensTheRememberedFileAsPlainText) {
  Start();
  station_->Command(kIdMsgRx);  // nothing stored yet: the working folder
  EXPECT_EQ(log_.Events().back(), "show folder " + folder_.string());
  station_->SetMessageFile(folder_ / "Shared" / "note.txt");
  station_->Command(kIdMsgRx);  // flag 1 -> 0: lamp on, nothing opened
  EXPECT_EQ(station_->MessageFlag(), 0);
  station_->Command(kIdMsgRx);
  EXPECT_EQ(log_.Events().back(), "show text " + (folder_ / "Shared" / "note.txt").string());
}

TEST_F(StationTest, MenuRadioGroupsMoveTheirMarks) {
  Start();
  struct Case {
    int choose;
    int marked;
    int unmarked;
  };
  const Case cases[] = {
      {kCmdSpeed6, kCmdSpeed6, kCmdSpeed45},
      {kCmdAgcOff, kCmdAgcOff, kCmdAgcSlow},
      {kCmdHits6, kCmdHits6, kCmdHits3},
      {kCmdCentre1150, kCmdCentre1150, kCmdCentre1500},
      {kCmdRetries100, kCmdRetries100, kCmdRetries10},
      {kCmdAveragingSlow, kCmdAveragingSlow, kCmdAveragingFast},
      {kCmdMarkerOff, kCmdMarkerOff, kCmdMarkerOn},
      {kCmdWaterfallGreen, kCmdWaterfallGreen, kCmdWaterfallBlue},
  };
  // One station serves all rows. Each row first finds its group at the default mark, which also
  // shows that the choices made in earlier rows did not move the marks of other groups.
  for (const auto& c : cases) {
    EXPECT_FALSE(station_->IsChecked(c.marked));
    EXPECT_TRUE(station_->IsChecked(c.unmarked));
    station_->Command(c.choose);
    EXPECT_TRUE(station_->IsChecked(c.marked)) << c.choose;
    EXPECT_FALSE(station_->IsChecked(c.unmarked)) << c.choose;
  }
  EXPECT_EQ(station_->Modem().speedFactor.load(), 1.0f);
  EXPECT_EQ(station_->Opts().replyRetries, 100);
}

// One command toggles both the menu mark and the flag the modem reads; the two must not drift
// apart.
TEST_F(StationTest, DeepReceiverIsAMarkThatChoosesTheReceiver) {
  Start();
  EXPECT_FALSE(station_->IsChecked(kCmdDeepReceiver));
  EXPECT_FALSE(station_->Modem().deepReceiver.load());
  station_->Command(kCmdDeepReceiver);
  EXPECT_TRUE(station_->IsChecked(kCmdDeepReceiver));
  EXPECT_TRUE(station_->Modem().deepReceiver.load());
  station_->Command(kCmdDeepReceiver);
  EXPECT_FALSE(station_->Modem().deepReceiver.load());
}

// Transmitting stops the display timer, but choosing a waterfall speed starts it again at 20 ms
// without looking at the link state. The next change of state, here to pause, sets it right.
TEST_F(StationTest, FastWaterfallDuringATransmissionRunsUntilTheNextCommand) {
  Start();
  ChannelClear();
  station_->Command(kIdTx);
  EXPECT_FALSE(scheduler_.TimerRunning(TimerId::kDisplay));
  station_->Command(kCmdWaterfallFast);
  EXPECT_EQ(scheduler_.Period(TimerId::kDisplay), 20);
  station_->Command(kIdPause);
  EXPECT_FALSE(scheduler_.TimerRunning(TimerId::kDisplay));
}

// Every id used here stands for one character: 4500 gives "?" and 4510 gives "%". While imageOnAir
// is set, the box must stay as it is.
TEST_F(StationTest, CommandsPopupInsertsItsCharacterUnlessAPictureIsOnTheAir) {
  Start();
  station_->Command(4500);
  station_->Command(4510);
  EXPECT_EQ(TxText(), "?%");
  station_->Flags().imageOnAir = true;
  station_->Command(4501);
  EXPECT_EQ(TxText(), "?%");
}

TEST_F(StationTest, SelectAllPausesFirst) {
  Start();
  ChannelClear();
  station_->Command(kIdTx);
  station_->Panes().AppendToPane(PaneId::kRxScreen, "heard text");
  station_->Command(kCmdRxSelectAll);
  EXPECT_EQ(station_->State(), LinkState::kPaused);
  // "heard text" has 10 characters, so the selection runs from 0 to 10, the end not included.
  EXPECT_EQ(station_->Panes().ReceiveScreen().GetSelection(), (Selection{0, 10}));
}

TEST_F(StationTest, ClearHeardLogRenamesOncePerMinute) {
  Start();
  clock_.Set({2021, 4, 7, 9, 5, 0});
  // The temporary stream is destroyed at the end of the statement, so the file is written and
  // closed before the command renames it.
  std::ofstream(folder_ / "Heardlog.txt") << "heard\n";
  station_->Command(kCmdClearHeardLog);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "Heardlog_2021_04_07_09_05.txt"));
  EXPECT_EQ(log_.Events().back(), "message heardlog status: Heardlog successfully renamed");
  std::ofstream(folder_ / "Heardlog.txt") << "again\n";
  log_.Clear();
  // The new name goes down to the minute, so within the same minute the target already exists. The
  // second command then renames nothing and says nothing, and both logs survive.
  station_->Command(kCmdClearHeardLog);
  EXPECT_EQ(log_.Events(), Events{});
  EXPECT_TRUE(std::filesystem::exists(folder_ / "Heardlog.txt"));
}

// The name goes in without its folder and does not count towards the limit: for big.txt the box
// holds 9 + 20000 characters. A cancelled file dialog inserts nothing.
TEST_F(StationTest, FileToSendInsertsTheBracketedNameAndAtMost20000Bytes) {
  Start();
  std::ofstream(folder_ / "beacon.txt") << "hello";
  std::ofstream(folder_ / "big.txt") << std::string(50000, 'b');
  ui_.fileToSend = folder_ / "beacon.txt";
  station_->Command(kCmdFileToSend);
  EXPECT_EQ(TxText(), "[beacon.txt]hello");
  station_->Panes().SetTxText("");
  ui_.fileToSend = folder_ / "big.txt";
  station_->Command(kCmdFileToSend);
  EXPECT_EQ(TxText(), "[big.txt]" + std::string(20000, 'b'));
  station_->Panes().SetTxText("");
  ui_.fileToSend.reset();
  station_->Command(kCmdFileToSend);
  EXPECT_EQ(TxText(), "");
}

// Line breaks are removed and the lines joined without a space; 100 characters of callsign are cut
// to 79 and 300 of sounding message to 255. An empty answer is stored as empty, unlike Cancel,
// which gives no answer at all.
TEST_F(StationTest, DialogsCutAndJoinTheirFields) {
  WithCallsign("VK2XYZ");
  Start();
  struct Case {
    int command;
    std::string answer;
    std::string StationSettings::*field;
    std::string stored;
  };
  const Case cases[] = {
      {kCmdQth, "Sydney\r\nHarbour", &StationSettings::qthText, "SydneyHarbour"},
      {kCmdCallsign, std::string(100, 'K'), &StationSettings::callsign, std::string(79, 'K')},
      {kCmdSoundingMessage, std::string(300, 's'), &StationSettings::soundingMessage,
       std::string(255, 's')},
      {kCmdEditQtcMessage, "", &StationSettings::qtcMessage, ""},
  };
  for (const auto& c : cases) {
    ui_.dialogAnswer = c.answer;
    station_->Command(c.command);
    EXPECT_EQ(station_->Settings().*c.field, c.stored) << c.command;
  }
  ui_.dialogAnswer = "RF91ah30";
  station_->Command(kCmdLocator);
  EXPECT_EQ(station_->PropText(), "RF91ah30" + Crc8Hex("RF91ah30"));
}

TEST_F(StationTest, CallsignDialogCancelStillRefreshesTitleAndListings) {
  WithCallsign("VK2XYZ");
  Start();
  // Removed so that its return can only come from the refresh that follows the cancelled dialog.
  std::filesystem::remove(folder_ / "Shared" / "Short.VK2XYZ");
  ui_.dialogAnswer.reset();
  station_->Command(kCmdCallsign);
  EXPECT_EQ(station_->WindowTitle(), " DALMIRE v0.42  VK2XYZ");
  EXPECT_TRUE(std::filesystem::exists(folder_ / "Shared" / "Short.VK2XYZ"));
  ui_.dialogAnswer = "";
  station_->Command(kCmdCallsign);
  EXPECT_EQ(station_->WindowTitle(), " DALMIRE v0.42  ");
  // The checksum waits for the next transmission in Active mode.
  EXPECT_EQ(station_->CallsignCrc(), Crc8("VK2XYZ"));
}

TEST_F(StationTest, AboutBoxWarnsInCapitals) {
  Start();
  station_->Command(kCmdAbout);
  EXPECT_EQ(log_.Events().front(), "about DALMIRE v0.42");
  EXPECT_NE(ui_.aboutText.find("MISSION-CRITICAL"), std::string::npos);
  EXPECT_NE(ui_.aboutText.find("OWN RISK"), std::string::npos);
}

}  // namespace
}  // namespace dalmire

namespace dalmire {
namespace {

// Adds nothing to the fixture; it gives the transmit limit tests a suite name of their own.
class TxLimitTest : public StationFixture {};

// Whole minutes are told as minutes, with the singular for one; 90000 ms is not a whole number of
// minutes and is told as 90 s. The radio is unkeyed before the message is shown, so it does not
// stay on the air while the operator reads.
TEST_F(TxLimitTest, ATransmissionLongerThanTheLimitIsEndedAsIfRxWereClicked) {
  struct Case {
    int limitMs;
    std::string told;
  };
  const Case cases[] = {
      {20 * 60000, "The transmission was stopped after 20 minutes"},
      {60000, "The transmission was stopped after 1 minute"},
      {90000, "The transmission was stopped after 90 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limitMs);
    Start();
    ChannelClear();
    // Set before TX, because the count towards the limit begins when the transmission does.
    station_->Opts().txLimitMs = c.limitMs;
    station_->Panes().InsertAtCaret(PaneId::kTxBox, "text that never ends");
    station_->Command(kIdTx);
    // The recording audio never takes a character, so the transmission would go on for ever.
    Run(c.limitMs - 1);
    EXPECT_EQ(station_->State(), LinkState::kTransmitting);
    log_.Clear();
    Run(1);
    EXPECT_EQ(station_->State(), LinkState::kReceiving);
    EXPECT_EQ(log_.Events(),
              (Events{"audio receive", "unkey",
                      "message Transmit limit: " + c.told +
                          ", the transmit limit set in Options. The radio is unkeyed."}));
    EXPECT_FALSE(scheduler_.TimerRunning(TimerId::kTxLimit));
    EXPECT_TRUE(scheduler_.TimerRunning(TimerId::kDisplay));
  }
}

// The first transmission uses 19 of its 20 minutes. If that time were carried over, the second
// would be cut after one minute instead of lasting to the final millisecond.
TEST_F(TxLimitTest, EachTransmissionHasTheWholeLimitAndReceiveOrPauseDisarmsIt) {
  Start();
  ChannelClear();
  const int limit = 20 * 60000;
  station_->Command(kIdTx);
  Run(limit - 60000);
  station_->Command(kIdRx);
  EXPECT_FALSE(scheduler_.TimerRunning(TimerId::kTxLimit));
  Run(30000);
  station_->Command(kIdTx);  // a new transmission 30 s later: the count starts again
  Run(limit - 1);
  EXPECT_EQ(station_->State(), LinkState::kTransmitting);
  station_->Command(kIdPause);
  EXPECT_FALSE(scheduler_.TimerRunning(TimerId::kTxLimit));
  log_.Clear();
  // Forty minutes in pause without an event: a limit timer left armed would have shown its message
  // by now.
  Run(2 * limit);
  EXPECT_EQ(station_->State(), LinkState::kPaused);
  EXPECT_EQ(log_.Events(), Events{});
}

}  // namespace
}  // namespace dalmire
