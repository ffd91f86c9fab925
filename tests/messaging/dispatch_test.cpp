// Picture tags through the whole receiving side: characters in, the host's actions out,
// for own call signs of every usual length.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "fake_service_host.h"
#include "messaging/crc8.h"
#include "messaging/directed_receiver.h"

namespace dalmire {
namespace {

// A transmission as an Active-mode station frames it.
std::string Frame(const std::string& sender, const std::string& body) {
  return " \n" + sender + ":" + Crc8Hex(sender) + body + "  \b  ";
}

class DispatchRig {
 public:
  explicit DispatchRig(const std::string& callsign) {
    identity_.Set({callsign, "noplace", "hello"});
    test_files::WriteFile(host_.ImagesDir() / "card.ppm", "P6\n1 1\n255\nabc");
  }
  FakeServiceHost& Host() { return host_; }
  void ArmEmergencySave() { emergencySave_ = true; }
  void SignalGone() { directed_.EndOfSignal(); }
  void Hear(const std::string& text) {
    for (const char c : text) directed_.OnCharacter(static_cast<std::uint8_t>(c));
  }
  // What the frame made the station do, lamps and logs left out.
  std::vector<std::string> Actions() const {
    std::vector<std::string> out;
    for (const std::string& call : host_.Calls()) {
      if (!call.starts_with("OfferHeard")) out.push_back(call);
    }
    return out;
  }

 private:
  FakeServiceHost host_;
  ModemSettings settings_;
  ModemFlags flags_;
  Receiver receiver_{settings_, flags_, nullptr};  // its squelch is open
  std::atomic<bool> activeMode_{true};
  std::atomic<bool> emergencySave_{false};
  SharedIdentity identity_;
  DirectedReceiver directed_{host_, receiver_, activeMode_, emergencySave_, identity_};
};

TEST(PictureTags, EveryCallLengthFindsItsTagRightAfterItsCall) {
  const std::vector<std::string> webcamRefused = {"InsertTx(Q9ZZZ)", "TxCaretToEnd",
                                                  "InsertTx( Webcam not available)",
                                                  "ArmSendWhenClear(1500)"};
  for (const std::string call : {"Q1A", "Q1AA", "Q1AAA", "Q1AAAA", "Q1AAAAA"}) {
    SCOPED_TRACE(call);
    struct Case {
      std::string body;
      bool webcamAllowed;
      std::vector<std::string> actions;
    };
    const Case cases[] = {
        // A picture from Shared/Images: the picture goes out, announced by "% L".
        {call + "+[%Lcard.ppm]",
         false,
         {"RequestImageSend(HiRes,card.ppm)", "InsertTx(Q9ZZZ)", "TxCaretToEnd", "InsertTx(% L)",
          "SendCommand(3214)"}},
        {call + "+[%Scard.ppm]",
         false,
         {"RequestImageSend(LoRes,card.ppm)", "InsertTx(Q9ZZZ)", "TxCaretToEnd", "InsertTx(% S)",
          "SendCommand(3214)"}},
        // Announcements open the receiver.
        {call + "% L", false, {"AnnouncePicture(HiRes)"}},
        {call + "% F", false, {"AnnouncePicture(Fax)"}},
        {"allcall% V", false, {"AnnouncePicture(HD)"}},
        // Webcam requests.
        {call + "% w", false, webcamRefused},
        {call + "% f",
         true,
         {"RequestWebcam(Fax)", "InsertTx(Q9ZZZ)", "TxCaretToEnd", "InsertTx(%)",
          "ArmSendWhenClear(-1)"}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.body);
      DispatchRig rig(call);
      rig.Host().SetWebcamSendAllowed(c.webcamAllowed);
      rig.Hear(Frame("Q9ZZZ", c.body));
      std::vector<std::string> actions = rig.Actions();
      // The webcam reply waits ReplyDelay, which depends on the frame's checksums.
      for (std::string& a : actions) {
        if (c.webcamAllowed && a.starts_with("ArmSendWhenClear(")) a = "ArmSendWhenClear(-1)";
      }
      EXPECT_EQ(actions, c.actions);
    }
  }
}

// The SAVE lamp goes dark after an emergency save whether or not the record was written:
// when it was not, the operator reads so.
TEST(EmergencySave, RecordThatCannotBeWrittenIsTold) {
  DispatchRig rig("Q1AAA");
  std::filesystem::create_directory(rig.Host().SharedDir() / "emergency.enc.RS");
  rig.ArmEmergencySave();
  rig.Hear(Frame("Q9ZZZ", "Q1AAA?"));
  const std::vector<std::string> actions = rig.Actions();
  ASSERT_FALSE(actions.empty());
  EXPECT_EQ(actions.front(), "AppendDirected(\nerror writing file 'emergency.enc.RS'.)");
}

// A store whose sender stopped before the end mark is shown as cut, and neither stored
// nor acked; a third station's query after it is a frame of its own and is answered.
TEST(CutFrame, IsShownNotStoredAndTheNextHeaderStartsAFrame) {
  DispatchRig rig("Q1AAA");
  rig.Hear(" \nQ2BBB:" + Crc8Hex("Q2BBB") + "Q1AAA#[notes.txt]hello over");
  rig.SignalGone();
  rig.SignalGone();  // a second end with no frame open does nothing
  const std::vector<std::string> cut = {"AppendDirected(\nQ2BBB:Q1AAA#[notes.txt]hello over" +
                                        std::string(kCutFrameNote) + ")"};
  EXPECT_EQ(rig.Actions(), cut);
  EXPECT_FALSE(std::filesystem::exists(rig.Host().SharedDir() / "notes.txt"));
  rig.Host().ClearCalls();
  rig.Hear(Frame("Q3CCC", "Q1AAA?"));
  const auto actions = rig.Actions();
  EXPECT_NE(std::find(actions.begin(), actions.end(), "InsertTx(Q3CCC)"), actions.end());
}

}  // namespace
}  // namespace dalmire
