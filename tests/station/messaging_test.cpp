// Directed frames through a whole station: characters as the decoder hands them on, the
// station's answers as its GUI thread carries them out.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "messaging/commands.h"
#include "messaging/crc8.h"
#include "station_fixture.h"

namespace dalmire {
namespace {

// A transmission as an Active-mode station frames it.
std::string Frame(const std::string& sender, const std::string& body) {
  return " \n" + sender + ":" + Crc8Hex(sender) + body + "  \b  ";
}

class MessagingTest : public StationFixture {
 protected:
  void SetUp() override {
    StationFixture::SetUp();
    WithCallsign("Q1AAA");
    Start();
    ChannelBusy();  // a signal: the squelch is open while the frames arrive
  }
  // Characters arrive a few per second; the GUI thread drains its requests between them.
  void Hear(const std::string& text) {
    for (const char c : text) {
      station_->Directed().OnCharacter(static_cast<std::uint8_t>(c));
      station_->DrainRequests();
    }
  }
  std::string Snr() {
    return std::to_string(static_cast<int>(station_->Rx().Decoder().SnrMeter() - 9.0));
  }
  std::string RxText() { return station_->Panes().ReceiveScreen().Text(); }
  int ArmedPeriod() {
    return scheduler_.TimerRunning(TimerId::kSendWhenClear)
               ? scheduler_.Period(TimerId::kSendWhenClear)
               : -1;
  }
};

TEST_F(MessagingTest, QueriesAreAnsweredAfterTheReplyDelay) {
  // 500 + 10 x (245, the checksum of Q2BBB, + the checksum of frame positions 2 to 9:
  // the body from its second character, two blanks, then zeros).
  struct Case {
    std::string body;
    std::string reply;
    int delayMs;
  };
  const Case cases[] = {
      {"Q1AAA?", "Q2BBB snr=" + Snr() + "dB", 4740},   // "1AAA?  " 179
      {"Q1AAA^", "Q2BBB DALMIRE v0.42", 5350},         // 240
      {"Q1AAA_", "Q2BBB squelch=-8 dB", 5250},         // 230
      {"Q1AAA@", "Q2BBB noplace", 3780},               // 83
      {"Q1AAA&", "Q2BBB CQ CQ CQ de nocall", 4090},    // 114
      {"Q1AAA<", "Q2BBB 3 baud", 4320},                // 137
      {"hello Q1AAA>", "Q2BBB 4.5 baud", 2960},        // "ello Q1A" 1
  };
  for (const auto& c : cases) {
    station_->Panes().SetTxText("");
    Hear(Frame("Q2BBB", c.body));
    EXPECT_EQ(TxText(), c.reply) << c.body;
    EXPECT_EQ(ArmedPeriod(), c.delayMs) << c.body;
  }
  EXPECT_TRUE(station_->IsChecked(kCmdSpeed45));
}

TEST_F(MessagingTest, SpeedStepsStopAtTheEndsOfTheRange) {
  station_->Command(kCmdSpeed6);
  Hear(Frame("Q2BBB", "Q1AAA>"));
  EXPECT_EQ(TxText(), "Q2BBB 6 baud");
  EXPECT_TRUE(station_->IsChecked(kCmdSpeed6));
  station_->Panes().SetTxText("");
  station_->Command(kCmdSpeed2);
  Hear(Frame("Q2BBB", "Q1AAA<"));
  EXPECT_EQ(TxText(), "Q2BBB 2 baud");
}

TEST_F(MessagingTest, ReplyShownByTheRequesterFromItsOwnCall) {
  Hear(Frame("Q2BBB", "Q1AAA snr=7dB"));
  EXPECT_EQ(RxText(), "\nQ2BBB:snr=7dB  ");
  EXPECT_EQ(station_->Panes().ReceiveScreen().Colours().back(), (Colour{0, 0, 255}));
  EXPECT_EQ(TxText(), "");
}

TEST_F(MessagingTest, HeaderDigitsMustBeLowercaseAndTheCallFieldClean) {
  const std::string upper = " \nQ2BBB:" + [] {
    std::string d = Crc8Hex("Q2BBB");
    for (char& ch : d) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return d;
  }() + "Q1AAA?  \b  ";
  ASSERT_NE(upper, Frame("Q2BBB", "Q1AAA?"));  // the check digits have a letter
  Hear(upper);
  EXPECT_EQ(TxText(), "");
  Hear(" \nQ2-BB:" + Crc8Hex("Q2-BB") + "Q1AAA?  \b  ");
  EXPECT_EQ(TxText(), "");
  Hear(Frame("Q2BBB", "Q1AAA?"));
  EXPECT_EQ(TxText(), "Q2BBB snr=" + Snr() + "dB");
}

TEST_F(MessagingTest, NotForUsOrBusyBox) {
  Hear(Frame("Q2BBB", "Q1AAAB?"));  // the character after the call is B
  EXPECT_EQ(TxText(), "");
  EXPECT_EQ(RxText(), "");
  station_->Panes().InsertAtCaret(PaneId::kTxBox, "typing");
  Hear(Frame("Q2BBB", "Q1AAA?"));
  EXPECT_EQ(TxText(), "typing");
  EXPECT_EQ(RxText(), "");
  // Messages to everybody and alerts still act while text waits.
  Hear(Frame("Q2BBB", "allcall hello all"));
  EXPECT_EQ(RxText(), "\nQ2BBB: hello all  ");
}

TEST_F(MessagingTest, HeardListReplySkipsAllcall) {
  Hear(Frame("Q2BBB", "cqcqcq test"));
  Hear(Frame("Q3CCC", "cqcqcq test"));
  station_->Panes().SetTxText("");
  Hear(Frame("Q4DDD", "Q1AAA$"));
  EXPECT_EQ(TxText(), "Q4DDD Heard \nQ2BBB\nQ3CCC\nQ4DDD\n");
}

TEST_F(MessagingTest, HeardListKeepsSixteenStations) {
  for (int i = 0; i < 17; ++i) Hear(Frame("S" + std::to_string(10 + i), "cqcqcq hi"));
  Hear(Frame("S12", "cqcqcq again"));
  const auto& heard = station_->Panes().Heard();
  ASSERT_EQ(heard.Count(), 17u);
  EXPECT_EQ(heard.Entry(0), "allcall");
  EXPECT_EQ(heard.Entry(1), "S11");
  EXPECT_EQ(heard.Entry(16), "S26");
}

TEST_F(MessagingTest, ActivationWorksWithActiveModeOffAndTextWaiting) {
  station_->Command(kIdActive);
  ASSERT_FALSE(station_->ActiveMode());
  station_->Panes().InsertAtCaret(PaneId::kTxBox, "x ");
  Hear(Frame("Q2BBB", "Q1AAA*"));
  EXPECT_TRUE(station_->ActiveMode());
  EXPECT_EQ(TxText(), "x Q2BBB Active");
  // Other commands stay unanswered while Active mode is off.
  station_->Command(kIdActive);
  station_->Panes().SetTxText("");
  Hear(Frame("Q2BBB", "Q1AAA?"));
  EXPECT_EQ(TxText(), "");
}

TEST_F(MessagingTest, RelaysSendTheTextOnWithTheirDelays) {
  Hear(Frame("Q2BBB", "Q1AAA!Q3CCC?"));
  EXPECT_EQ(TxText(), "Q3CCC?  ");
  EXPECT_EQ(ArmedPeriod(), 4810);  // 500 + 10 x (245 + 186)
  EXPECT_EQ(RxText(), "");
  station_->Panes().SetTxText("");
  Hear(Frame("Q2BBB", "Q1AAA~later"));
  EXPECT_EQ(TxText(), "later  ");
  EXPECT_EQ(ArmedPeriod(), 15160);  // 12000 + 10 x (245 + 71)
}

TEST_F(MessagingTest, AlertOpensAWindowAndIsAcknowledgedWhenClosed) {
  clock_.Set({2021, 3, 7, 9, 5, 3}, 1615107903);
  station_->Panes().InsertAtCaret(PaneId::kTxBox, "typed ");
  Hear(Frame("Q2BBB", "Q1AAA|fire on the hill"));
  EXPECT_EQ(RxText(), "\nQ2BBB:fire on the hill  ");
  for (int i = 0; i < 200 && ui_.OpenAlertTexts().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(ui_.OpenAlertTexts().size(), 1u);
  EXPECT_EQ(ui_.OpenAlertTexts()[0], "At  07/03/2021, 09:05, Q2BBB sent:fire on the hill  ");
  EXPECT_NE(std::find(log_.Events().begin(), log_.Events().end(), "tone 800 Hz 1500 ms"),
            log_.Events().end());
  // Another station speaks before the window closes; the ack still goes to the alert's sender.
  Hear(Frame("Q3CCC", "cqcqcq"));
  ui_.CloseAlerts();
  for (int i = 0; i < 200 && station_->OpenAlerts() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  station_->DrainRequests();
  EXPECT_EQ(TxText(), "typed Q2BBB Alert ack");
  EXPECT_GE(ArmedPeriod(), 1000);
  EXPECT_LE(ArmedPeriod(), 1999);
}

// An unattended station gathers alerts nobody closes: past eight open windows an alert is
// a line in the receive pane, not a window and a thread, and is not acknowledged.
TEST_F(MessagingTest, AlertsPastTheCapStayLinesInThePane) {
  clock_.Set({2021, 3, 7, 9, 5, 3}, 1615107903);
  for (int i = 0; i < 9; ++i) Hear(Frame("Q2BBB", "Q1AAA|alert " + std::to_string(i)));
  for (int i = 0; i < 200 && ui_.OpenAlertTexts().size() < 8; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(ui_.OpenAlertTexts().size(), 8u);
  EXPECT_EQ(station_->OpenAlerts(), 8u);
  EXPECT_NE(RxText().find("\n[alert not shown, too many alert windows are open; not "
                          "acknowledged] At  07/03/2021, 09:05, Q2BBB sent:alert 8  "),
            std::string::npos)
      << RxText();
  ui_.CloseAlerts();
}

TEST_F(MessagingTest, LongAlertTextIsCut) {
  Hear(Frame("Q2BBB", "Q1AAA|" + std::string(3000, 'z')));
  for (int i = 0; i < 200 && ui_.OpenAlertTexts().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(ui_.OpenAlertTexts().size(), 1u);
  const std::string text = ui_.OpenAlertTexts()[0];
  EXPECT_EQ(text.size() - text.find("sent:") - 5, kAlertTextLimit);
  ui_.CloseAlerts();
}

TEST_F(MessagingTest, FrameLongerThanTheBufferDoesNotOverflow) {
  Hear(" \nQ2BBB:" + Crc8Hex("Q2BBB") + "Q1AAA " + std::string(40000, 'k') + "  \b  ");
  EXPECT_EQ(RxText().size(), std::string("\nQ2BBB:").size() + 31992);
}

TEST_F(MessagingTest, EmergencySaveWritesTheToneRecordInsteadOfDispatching) {
  station_->Command(kIdSave);
  ASSERT_TRUE(station_->EmergencySave());
  Hear(Frame("Q2BBB", "Q1AAA?"));
  EXPECT_FALSE(station_->EmergencySave());
  station_->Records().Flush();
  EXPECT_TRUE(std::filesystem::exists(folder_ / "Shared" / "emergency.enc.RS"));
  EXPECT_EQ(TxText(), "");
}

TEST_F(MessagingTest, HeardAndMessageLogRecords) {
  clock_.Set({2021, 3, 7, 9, 5, 3});
  Hear(Frame("Q2BBB", "Q1AAA hi"));
  std::ifstream heard(folder_ / "Heardlog.txt", std::ios::binary);
  std::stringstream h;
  h << heard.rdbuf();
  EXPECT_EQ(h.str(), "\nQ2BBB, 07/03/2021, 09:05:03, snr=," + Snr() + ",dB");
  std::ifstream message(station_->Paths().messageLogPath, std::ios::binary);
  std::stringstream m;
  m << message.rdbuf();
  EXPECT_EQ(m.str(), "\nQ2BBB, 07/03/2021, 09:05:03, snr=," + Snr() + ",dB,Q1AAA hi  ");
}

TEST_F(MessagingTest, ActiveModeOffStillCollectsButLogsNothing) {
  station_->Command(kIdActive);
  Hear(Frame("Q2BBB", "Q1AAA hi"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Heardlog.txt"));
  EXPECT_EQ(station_->Panes().Heard().Count(), 1u);
  EXPECT_EQ(RxText(), "");
}

TEST_F(MessagingTest, StoredFileLightsTheMessageLampAndIsServed) {
  Hear(Frame("Q2BBB", "Q1AAA#[note.txt]meet at 5"));
  EXPECT_EQ(TxText(), "Q2BBB ack");
  std::ifstream stored(folder_ / "Shared" / "note.txt", std::ios::binary);
  std::stringstream s;
  s << stored.rdbuf();
  EXPECT_EQ(s.str(), "meet at 5  \n");
  EXPECT_EQ(station_->MessageFlag(), 0);  // lamp lit: the next click opens the file
  station_->Command(kIdMsgRx);
  EXPECT_EQ(log_.Events().back(), "show text " + (folder_ / "Shared" / "note.txt").string());
  station_->Panes().SetTxText("");
  Hear(Frame("Q3CCC", "Q1AAA+[note.txt]"));
  EXPECT_EQ(TxText(), "Q3CCC#[note.txt]meet at 5  \n");
}

// The tone record beside a stored ".enc" file is written by the station's record writer;
// one it cannot write is told in the directed pane.
TEST_F(MessagingTest, ToneRecordOfAnEncodedFileIsWrittenOrTold) {
  const std::filesystem::path shared = folder_ / "Shared";
  std::filesystem::create_directory(shared / "taken.enc.RS");
  struct Case {
    std::string name;
    std::string record;  // the companion's bytes; empty when it cannot be written
    std::string told;
  };
  const Case cases[] = {{"data.enc", "461,470,", ""},
                        {"taken.enc", "", "\nerror writing file 'taken.enc.RS'."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    station_->Panes().SetTxText("");
    const std::size_t shown = RxText().size();
    const std::string frame = Frame("Q2BBB", "Q1AAA#[" + c.name + "]payload");
    const std::size_t half = frame.size() / 2;
    Hear(frame.substr(0, half));
    station_->Directed().TonePeak(461);
    station_->Directed().TonePeak(470);
    Hear(frame.substr(half));
    station_->Records().Flush();
    station_->DrainRequests();
    std::string added = RxText().substr(shown);
    const std::string frameShown = "\nQ2BBB:[" + c.name + "]payload  ";
    const std::size_t at = added.find(frameShown);
    ASSERT_NE(at, std::string::npos) << added;
    // The writer's notice comes from its own thread: before or after the frame, never in it.
    added.erase(at, frameShown.size());
    EXPECT_EQ(added, c.told);
    if (c.told.empty()) {
      std::ifstream in(shared / (c.name + ".RS"), std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      EXPECT_EQ(s.str(), c.record);
    }
  }
}

}  // namespace
}  // namespace dalmire
