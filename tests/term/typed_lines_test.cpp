// Typed lines in the terminal: each its own transmission, after a clear channel, through the
// station's own listen-before-transmit timer and its give-up.
#include "term/typed_lines.h"

#include <gtest/gtest.h>

#include <sstream>

#include "station/station_fixture.h"

namespace dalmire {
namespace {

class TypedLinesTest : public StationFixture {
 protected:
  void SetUp() override {
    StationFixture::SetUp();
    WithCallsign("Q1AAA");
    Start();
    lines_ = std::make_unique<TypedLines>(*station_, status_);
  }
  void TearDown() override {
    lines_.reset();
    StationFixture::TearDown();
  }
  // Station time as the main loop passes it: ticks, requests, then the lines.
  void Loop(std::int64_t ms) {
    for (std::int64_t t = 0; t < ms; t += 100) {
      Run(100);
      lines_->Poll();
    }
  }
  // The transmitter takes the whole transmit text and the station returns to receiving.
  void SendAll() {
    std::vector<float> out(2 * 90);
    for (int i = 0; i < 200000 && station_->Panes().Tx().Length() > 0; ++i) {
      station_->TransmitCallback(out.data(), 90);
    }
    for (int i = 0; i < 30; ++i) station_->TransmitCallback(out.data(), 90);
    station_->DrainRequests();
    lines_->Poll();
  }
  // What the operator was told since the last call.
  std::string Told() {
    const std::string told = err_.str();
    err_.str("");
    return told;
  }

  std::ostringstream err_;
  StatusWriter status_{err_};
  std::unique_ptr<TypedLines> lines_;
};

TEST_F(TypedLinesTest, LinesTypedOnABusyChannelGoOneByOneWhenItClears) {
  station_->Modem().speedFactor = 1.0f;
  ChannelBusy();
  lines_->Add("Q2BBB#[notes.txt]hello over the air");
  lines_->Add("Q2BBB+[notes.txt]");
  EXPECT_EQ(Told(),
            "dalmire-station: waiting for a clear channel: Q2BBB#[notes.txt]hello over the air\n"
            "dalmire-station: waiting for a clear channel: Q2BBB+[notes.txt]\n");
  EXPECT_EQ(TxText(), "Q2BBB#[notes.txt]hello over the air");
  EXPECT_TRUE(scheduler_.TimerRunning(TimerId::kSendWhenClear));
  EXPECT_EQ(station_->State(), LinkState::kReceiving);

  ChannelClear();
  Loop(3500);  // the longest tick period the timer takes
  ASSERT_EQ(station_->State(), LinkState::kTransmitting);
  EXPECT_EQ(TxText().find("Q2BBB+"), std::string::npos);
  SendAll();
  // The second on its own, at once: the channel is still clear.
  EXPECT_EQ(Told(), "dalmire-station: sent: Q2BBB#[notes.txt]hello over the air\n");
  ASSERT_EQ(station_->State(), LinkState::kTransmitting);
  EXPECT_NE(TxText().find("Q2BBB+[notes.txt]"), std::string::npos);
  EXPECT_EQ(TxText().find("hello"), std::string::npos);
  SendAll();
  EXPECT_EQ(Told(), "dalmire-station: sent: Q2BBB+[notes.txt]\n");
  EXPECT_EQ(lines_->Waiting(), 0u);
}

TEST_F(TypedLinesTest, ALineGivesUpAfterTheBusyTicksAndTheNextWaitsAfresh) {
  ChannelBusy();
  lines_->Add("Q2BBB?");
  lines_->Add("Q3CCC?");
  Told();
  // Eleven busy ticks of at most 3.5 s each.
  for (int t = 0; t < 11 * 3500 && lines_->Waiting() == 2; t += 100) Loop(100);
  EXPECT_EQ(Told(), "dalmire-station: the channel stayed busy; not sent: Q2BBB?\n");
  EXPECT_EQ(TxText(), "Q3CCC?");
  EXPECT_TRUE(scheduler_.TimerRunning(TimerId::kSendWhenClear));
  EXPECT_EQ(lines_->Waiting(), 1u);
}

TEST_F(TypedLinesTest, ALineWaitsBehindAnAutomaticReplyAndClearDropsOnlyTheLines) {
  ChannelBusy();
  station_->Panes().InsertAtCaret(PaneId::kTxBox, "Q2BBB snr=12dB");
  station_->ArmSendWhenClear(1000);
  lines_->Add("Q2BBB?");
  lines_->Add("73");
  EXPECT_EQ(TxText(), "Q2BBB snr=12dB");
  EXPECT_EQ(lines_->Clear(), 2u);
  EXPECT_EQ(TxText(), "Q2BBB snr=12dB");
  EXPECT_EQ(lines_->Waiting(), 0u);

  // One waiting for the channel is dropped from the transmit text and the timer stopped.
  station_->CancelSendWhenClear();
  lines_->Add("Q2BBB?");
  EXPECT_EQ(lines_->Clear(), 1u);
  EXPECT_EQ(TxText(), "");
  EXPECT_FALSE(scheduler_.TimerRunning(TimerId::kSendWhenClear));
  ChannelClear();
  Loop(5000);
  EXPECT_EQ(station_->State(), LinkState::kReceiving);
}

TEST_F(TypedLinesTest, OnAClearChannelALineGoesAtOnceWithWhatACommandPutBeforeIt) {
  ChannelClear();
  station_->Command(kIdQtc);  // the station message into the transmit text, as /qtc does
  const std::string qtc = TxText();
  lines_->Add(" de Q1AAA");
  EXPECT_EQ(station_->State(), LinkState::kTransmitting);
  EXPECT_NE(TxText().find(qtc + " de Q1AAA"), std::string::npos);
  EXPECT_EQ(Told(), "");
}

}  // namespace
}  // namespace dalmire
