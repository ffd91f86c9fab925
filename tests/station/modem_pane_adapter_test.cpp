/*
 * Runs one ModemPaneAdapter as both the transmitter's host and the decoder's output, over real
 * StationPanes. Reads of the transmit box act on its text directly, while echoes, decoded
 * characters and the request to receive are queued and reach the panes only when Drain() runs.
 * StationFlags, held by the caller, decide the colours and whether decoded text enters the receive
 * pane. Tests therefore set the flags first, feed characters, drain, and only then look at the
 * panes.
 */
#include "station/modem_pane_adapter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_view.h"
#include "station/panes.h"

namespace dalmire {
namespace {

// TakeFirst removes and returns one byte as 0 to 255, so 0xD6 comes back as 214 and can't be
// confused with the -1 that means the box is empty.
TEST(ModemPaneAdapterTest, TransmitterReadsAndTakesTheTxBox) {
  StationPanes panes;
  StationFlags flags;
  ModemPaneAdapter adapter(panes.Tx(), panes.Requests(), flags);
  TransmitHost& host = adapter;
  panes.Tx().SetText("C\xD6");
  EXPECT_EQ(host.TxLength(), 2);
  EXPECT_EQ(host.TakeFirst(), 'C');
  EXPECT_EQ(host.TakeFirst(), 0xD6);
  EXPECT_EQ(host.TakeFirst(), -1);
  EXPECT_EQ(host.TxLength(), 0);
  EXPECT_EQ(panes.Requests().Pending(), 0u);  // reads post nothing
}

TEST(ModemPaneAdapterTest, EchoDecoderMonitorAndReceiveRequestArriveInOrderIssued) {
  StationPanes panes;
  station_test::RecordingView view;
  panes.SetView(&view);
  panes.SetHandler(&view);
  StationFlags flags;
  // With Active mode on, decoded characters would stay out of the receive pane and the
  // interleaving checked below couldn't be seen.
  flags.activeMode = false;
  ModemPaneAdapter adapter(panes.Tx(), panes.Requests(), flags);
  TransmitHost& transmit = adapter;
  ReceiveOutput& receive = adapter;

  transmit.CharacterSent('k');
  receive.Decoded('r', true);
  transmit.CharacterSent(0xE9);
  transmit.RequestReceive();
  receive.Decoded('x', true);
  // Five calls have been made by now, yet the view has heard of none of them: the work waits for
  // Drain().
  EXPECT_TRUE(view.log.empty());

  panes.Drain();
  EXPECT_EQ(panes.ReceiveScreen().Text(), "kr\xE9x");
  EXPECT_EQ(panes.ReceiveScreen().Colours(),
            (std::vector<Colour>{kSentRed, kReceivedGreen, kSentRed, kReceivedGreen}));
  EXPECT_EQ(panes.Monitor().Text(), "rx");
  // A text entry gives the pane, position, number of characters removed, inserted text and colour.
  // Each decoded character yields a receive entry and then a monitor entry, while an echo yields
  // only the first. The click on 308, the receive button, must fall between the last echo and 'x',
  // which shows that clicks and text share one order.
  EXPECT_EQ(view.log, (std::vector<std::string>{
                          "text rx 0 0 'k' 220,0,0",
                          "scroll rx",
                          "text rx 1 0 'r' 0,120,0",
                          "scroll rx",
                          "text monitor 0 0 'r' 0,0,0",
                          "scroll monitor",
                          "text rx 2 0 '\xE9' 220,0,0",
                          "scroll rx",
                          "click 308",
                          "text rx 3 0 'x' 0,120,0",
                          "scroll rx",
                          "text monitor 1 0 'x' 0,0,0",
                          "scroll monitor",
                      }));
}

// The echo of the transmitter: its colour follows the text colour option; carriage return
// and backspace are sent but not echoed.
TEST(ModemPaneAdapterTest, EchoColoursAndUnechoedCharacters) {
  struct Case {
    const char* sent;
    bool colour;
    const char* echo;
    Colour expected;
  };
  // In the last row the newline is echoed while the carriage return and backspace are dropped, so
  // six characters sent leave the four of "a\nbc".
  const Case cases[] = {
      {"Ab", true, "Ab", kSentRed},
      {"Ab", false, "Ab", kBlack},
      {"a\r\nb\bc", true, "a\nbc", kSentRed},
  };
  for (const auto& c : cases) {
    StationPanes panes;
    StationFlags flags;
    flags.textColour = c.colour;
    ModemPaneAdapter adapter(panes.Tx(), panes.Requests(), flags);
    for (const char* p = c.sent; *p != 0; ++p) adapter.CharacterSent(static_cast<std::uint8_t>(*p));
    // No view or handler is set in this test; the queued text still reaches the panes.
    panes.Drain();
    EXPECT_EQ(panes.ReceiveScreen().Text(), c.echo);
    for (const auto& col : panes.ReceiveScreen().Colours()) EXPECT_EQ(col, c.expected);
  }
}

// Decoded characters: the panes only with the squelch open; the receive pane only outside
// Active mode, dark green or black by the colour option; the monitor never a backspace.
TEST(ModemPaneAdapterTest, PanesBySelcalSquelchAndColourOption) {
  struct Case {
    bool selcal;
    bool colour;
    bool squelchOpen;
    const char* rx;
    const char* monitor;
    // Means something only in rows with receive text. Where that is empty there are no colours to
    // compare, and the kBlack given there is never checked.
    Colour rxColour;
  };
  const Case cases[] = {
      {false, true, true, " x\by", " xy", kReceivedGreen},  // backspace: rx pane only
      {false, false, true, " x\by", " xy", kBlack},
      {true, true, true, "", " xy", kBlack},  // Active mode: messaging decides the rx pane
      {false, true, false, "", "", kBlack},   // squelch closed: panes unchanged
      {true, true, false, "", "", kBlack},
  };
  for (const auto& c : cases) {
    StationPanes panes;
    StationFlags flags;
    // The selcal column is what the station calls Active mode.
    flags.activeMode = c.selcal;
    flags.textColour = c.colour;
    ModemPaneAdapter adapter(panes.Tx(), panes.Requests(), flags);
    // With the squelch open and Active mode off, these four characters leave four in the receive
    // pane, where the backspace is stored as a character rather than deleting 'x', and three in
    // the monitor.
    for (const char ch : std::string(" x\by")) {
      adapter.Decoded(static_cast<std::uint8_t>(ch), c.squelchOpen);
    }
    panes.Drain();
    EXPECT_EQ(panes.ReceiveScreen().Text(), c.rx);
    EXPECT_EQ(panes.Monitor().Text(), c.monitor);
    for (const auto& col : panes.ReceiveScreen().Colours()) EXPECT_EQ(col, c.rxColour);
  }
}

}  // namespace
}  // namespace dalmire
