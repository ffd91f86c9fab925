/*
 * Checks how StationPanes orders work that comes from several places. Requests posted through
 * Requests() wait in a queue until Drain() carries them out in the order issued, while direct
 * calls such as Click and SelectHeard act at once. The same recording object is usually installed
 * as both view and handler, so a single log shows the order across the two. The heard list and the
 * transmit box have tests of their own, covering selection and the version numbers that tell the
 * view its copy is out of date.
 */
#include "station/panes.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "recording_view.h"
#include "station/control_ids.h"

namespace dalmire {
namespace {

using Log = std::vector<std::string>;

class PanesTest : public ::testing::Test {
 protected:
  // Both members are already built when this body runs, so the panes can be given the view's
  // address here.
  PanesTest() {
    panes.SetView(&view);
    panes.SetHandler(&view);
  }

  StationPanes panes;
  station_test::RecordingView view;
};

// The transmit handler switching back to receive posts a click of its own; that click must
// wait until the handler, and everything queued before it, has run.
class ClickPostingView : public station_test::RecordingView {
 public:
  // Only a reference is kept, so the panes that own the queue must be created before this view.
  explicit ClickPostingView(RequestQueue& requests) : requests_(requests) {}
  void OnClick(int control) override {
    RecordingView::OnClick(control);
    if (control == kIdTx) requests_.PostClick(kIdRx);
    // Written after the post above. If the posted click ran inside the handler, "click 308" would
    // appear in the log before "end click 309".
    log.push_back("end click " + std::to_string(control));
  }

 private:
  RequestQueue& requests_;
};

TEST(PanesClickTest, ClickPostedFromInsideAHandlerRunsAfterIt) {
  StationPanes panes;
  ClickPostingView view(panes.Requests());
  panes.SetView(&view);
  panes.SetHandler(&view);

  panes.Requests().PostClick(kIdTx);
  panes.Requests().SendCommand(kCmdSendWebcamPic);
  // The count is of requests carried out. The click posted while this drain runs isn't taken into
  // it: the first drain does the two already queued, the second does the new one, and the third
  // finds nothing.
  EXPECT_EQ(panes.Drain(), 2u);
  EXPECT_EQ(panes.Drain(), 1u);
  EXPECT_EQ(panes.Drain(), 0u);
  EXPECT_EQ(view.log,
            (Log{"click 309", "end click 309", "command 3200", "click 308", "end click 308"}));
}

TEST_F(PanesTest, SentClickRunsAtOncePostedClickWaitsForDrain) {
  panes.Requests().PostClick(kIdPause);
  // Issued second but logged first: a direct click doesn't wait for the posted one ahead of it.
  panes.Click(kIdSave);
  EXPECT_EQ(view.log, (Log{"click 316"}));
  panes.Drain();
  EXPECT_EQ(view.log, (Log{"click 316", "click 313"}));
}

TEST_F(PanesTest, PostedRequestsReachViewAndHandlerInOrder) {
  auto& requests = panes.Requests();
  requests.PostShowPicture(kIdSound, PictureState::kOn);
  // Despite its name, SendCommand is queued like the posts around it, and the log is still empty
  // until the drain.
  requests.SendCommand(kCmdReceivePic);
  requests.PostShowPicture(kIdQth, PictureState::kGreen);
  requests.PostFocusTxBox();
  requests.PostScrollCaretIntoView(PaneId::kMonitorScreen);
  requests.PostShowPicture(kIdMsgRx, PictureState::kOff);
  requests.SendCommand(kCmdRemoteImageSend);
  EXPECT_TRUE(view.log.empty());
  panes.Drain();
  EXPECT_EQ(view.log, (Log{"picture 317 on", "command 311", "picture 319 green", "focus tx",
                           "scroll monitor", "picture 318 off", "command 3214"}));
}

// Issued alternately from two threads; each thread finishes before the next append is
// issued, so the issue order is fixed.
TEST_F(PanesTest, AppendsFromTwoProducersAppearInTheOrderIssued) {
  struct Append {
    int producer;
    std::string text;
    Colour colour;
  };
  const std::vector<Append> appends = {
      {0, "RY", kSentRed},           {1, "de", kReceivedGreen}, {0, "\xE9", kSentRed},
      {1, " K1ABC", kReceivedGreen}, {1, "!", kBlack},
  };
  for (const Append& a : appends) {
    std::thread([&] {
      panes.Requests().PostAppendToPane(PaneId::kRxScreen, a.text, a.colour);
    }).join();
  }
  panes.Drain();
  EXPECT_EQ(panes.ReceiveScreen().Text(), "RYde\xE9 K1ABC!");
  const Colour r = kSentRed, g = kReceivedGreen;
  // One colour per byte: two for "RY", two for "de", one for \xE9, six for " K1ABC" and one for
  // "!", twelve in all.
  EXPECT_EQ(panes.ReceiveScreen().Colours(),
            (std::vector<Colour>{r, r, g, g, r, g, g, g, g, g, g, kBlack}));
}

TEST_F(PanesTest, HeardListAddRemoveAndSelection) {
  auto& heard = panes.Heard();
  EXPECT_EQ(heard.Count(), 1u);
  EXPECT_EQ(heard.Entry(0), "allcall");

  panes.Requests().PostHeardAppend("W1AW");
  panes.Requests().PostHeardAppend("K1ABC");
  panes.Requests().PostHeardAppend("N0CALL");
  // The shared count still sees only "allcall"; the three appended names show up together after
  // the drain.
  EXPECT_EQ(heard.SharedCount(), 1u);  // not applied before the drain
  panes.Drain();
  EXPECT_EQ(heard.SharedCount(), 4u);
  EXPECT_EQ(heard.SharedEntry(2), "K1ABC");
  // With four entries the last index is 3; asking for one past it gives an empty string rather
  // than an error.
  EXPECT_EQ(heard.SharedEntry(4), "");

  // Index 2 is K1ABC. Removing W1AW at index 1 moves K1ABC down, and the selection goes with it to
  // 1.
  panes.SelectHeard(2);
  EXPECT_TRUE(panes.RemoveHeard(1));  // before the selection: it follows its entry
  EXPECT_EQ(heard.Selected(), 1u);
  EXPECT_EQ(heard.Entry(1), "K1ABC");
  EXPECT_FALSE(panes.RemoveHeard(0));  // allcall stays
  // Three entries are left, so index 3 is just past the end and is refused.
  EXPECT_FALSE(panes.RemoveHeard(3));
  panes.Requests().PostHeardRemove(1);  // the selected entry: back to allcall
  panes.Drain();
  EXPECT_EQ(heard.Selected(), 0u);
  // A selection past the end is clamped to the last entry, here index 1.
  panes.SelectHeard(99);
  EXPECT_EQ(heard.Selected(), 1u);

  ASSERT_EQ(heard.Count(), 2u);
  EXPECT_EQ(heard.Entry(0), "allcall");
  EXPECT_EQ(heard.Entry(1), "N0CALL");
  EXPECT_EQ(heard.SharedCount(), 2u);
  EXPECT_EQ(heard.SharedEntry(1), "N0CALL");
  // Seven notices: three appends, two selections and two removals that succeeded. The two refused
  // removals add none.
  EXPECT_EQ(view.log, (Log{"heard", "heard", "heard", "heard", "heard", "heard", "heard"}));
}

TEST_F(PanesTest, ViewHearsOfTxBoxChangesMadeOutsideIt) {
  // A direct append reports the new version straight away, without a drain.
  panes.AppendToPane(PaneId::kTxBox, "CQ");
  ASSERT_EQ(view.txVersions.size(), 1u);
  EXPECT_EQ(view.txVersions.back(), panes.Tx().Version());

  EXPECT_EQ(panes.Tx().TakeFirst(), 'C');  // the transmitter, normally on an audio thread
  // Drain() is where the view learns of the character taken above. A further drain with the
  // version unchanged must not report again.
  panes.Drain();
  ASSERT_EQ(view.txVersions.size(), 2u);
  EXPECT_EQ(view.txVersions.back(), panes.Tx().Version());

  panes.Drain();  // nothing new
  EXPECT_EQ(view.txVersions.size(), 2u);

  // The view's own edit still reports its version, which the view recognises as its own.
  const std::uint64_t own = panes.Tx().ApplyEdit(1, 0, " de");
  // The edit put " de" at position 1 and removed nothing, turning "Q" into "Q de". The version it
  // returned must be the one reported here.
  panes.Drain();
  EXPECT_EQ(view.txVersions.back(), own);
  EXPECT_EQ(panes.Tx().Text(), "Q de");
  EXPECT_EQ(view.log, (Log{"tx changed", "scroll tx", "tx changed", "tx changed"}));
}

TEST_F(PanesTest, PostedInsertAndSelectionEditThePanes) {
  panes.AppendToPane(PaneId::kTxBox, "hello world");
  // The order matters: the insert replaces whatever is selected when it runs, so "hello" must be
  // selected first. In the same way "mon" must be in the monitor before 1 to 2 is selected, or
  // both ends would be clamped to an empty pane.
  panes.Requests().PostSetSelection(PaneId::kTxBox, 0, 5);
  panes.Requests().PostInsertAtCaret(PaneId::kTxBox, "HELLO");
  panes.Requests().PostAppendToPane(PaneId::kMonitorScreen, "mon");
  panes.Requests().PostSetSelection(PaneId::kMonitorScreen, 1, 2);
  panes.Drain();
  EXPECT_EQ(panes.Tx().Text(), "HELLO world");
  EXPECT_EQ(panes.Tx().GetSelection(), (Selection{5, 5}));
  EXPECT_EQ(panes.Monitor().Text(), "mon");
  EXPECT_EQ(panes.Monitor().SelectedText(), "o");
}

}  // namespace
}  // namespace dalmire
