#include "station/modem_pane_adapter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_view.h"
#include "station/panes.h"

namespace dalmire {
namespace {

TEST(ModemPaneAdapterTest, TransmitterReadsAndTakesTheTxBox) {
  StationPanes panes;
  ModemPaneAdapter adapter(panes.Tx(), panes.Requests());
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
  ModemPaneAdapter adapter(panes.Tx(), panes.Requests());
  TransmitHost& transmit = adapter;
  ReceiveHost& receive = adapter;

  transmit.EchoSent('k', kSentRed);
  receive.AppendRx('r', kReceivedGreen);
  receive.AppendMonitor('m');
  transmit.EchoSent(0xE9, kSentRed);
  transmit.RequestReceive();
  receive.AppendRx('x', kReceivedGreen);
  EXPECT_TRUE(view.log.empty());

  panes.Drain();
  EXPECT_EQ(panes.ReceiveScreen().Text(), "kr\xE9x");
  EXPECT_EQ(panes.ReceiveScreen().Colours(),
            (std::vector<Colour>{kSentRed, kReceivedGreen, kSentRed, kReceivedGreen}));
  EXPECT_EQ(panes.Monitor().Text(), "m");
  EXPECT_EQ(view.log, (std::vector<std::string>{
                          "text rx 0 0 'k' 220,0,0",
                          "scroll rx",
                          "text rx 1 0 'r' 0,120,0",
                          "scroll rx",
                          "text monitor 0 0 'm' 0,0,0",
                          "scroll monitor",
                          "text rx 2 0 '\xE9' 220,0,0",
                          "scroll rx",
                          "click 308",
                          "text rx 3 0 'x' 0,120,0",
                          "scroll rx",
                      }));
}

}  // namespace
}  // namespace dalmire
