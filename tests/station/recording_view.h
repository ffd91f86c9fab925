// A view and handler that write every notification to one log, so tests can check exact
// order across both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "station/pane_view.h"

namespace dalmire::station_test {

// The switch has no default, so a compiler can warn when a pane is added without a name here. A
// value outside the enum gives "?".
inline std::string PaneName(PaneId pane) {
  switch (pane) {
    case PaneId::kTxBox:
      return "tx";
    case PaneId::kRxScreen:
      return "rx";
    case PaneId::kMonitorScreen:
      return "monitor";
  }
  return "?";
}

// Decimal parts joined by commas, so kSentRed reads as 220,0,0 in an expected line.
inline std::string ColourName(Colour colour) {
  return std::to_string(colour.r) + "," + std::to_string(colour.g) + "," + std::to_string(colour.b);
}

class RecordingView : public PaneView, public RequestHandler {
 public:
  std::vector<std::string> log;
  // Kept apart from the log, so expected log lines need not name version numbers. There is one
  // entry for each "tx changed" line, in the same order.
  std::vector<std::uint64_t> txVersions;

  void OnTextReplaced(PaneId pane, std::size_t position, std::size_t removed, std::string_view text,
                      Colour colour) override {
    // Position comes first, then the number of characters removed, then the new text in quotes,
    // which keeps empty text and blanks visible. The text is copied because a string_view may not
    // outlive the call.
    log.push_back("text " + PaneName(pane) + " " + std::to_string(position) + " " +
                  std::to_string(removed) + " '" + std::string(text) + "' " + ColourName(colour));
  }
  void OnColoursChanged(PaneId pane, std::size_t from, std::size_t to, Colour colour) override {
    log.push_back("colours " + PaneName(pane) + " " + std::to_string(from) + "-" +
                  std::to_string(to) + " " + ColourName(colour));
  }
  void OnSelectionChanged(PaneId pane, Selection selection) override {
    // The ends are written as they came, so a reversed selection stays reversed in the log.
    log.push_back("selection " + PaneName(pane) + " " + std::to_string(selection.from) + "-" +
                  std::to_string(selection.to));
  }
  void OnTxBoxChanged(std::uint64_t version) override {
    log.push_back("tx changed");
    txVersions.push_back(version);
  }
  void OnHeardListChanged() override { log.push_back("heard"); }
  void OnPicture(int control, PictureState state) override {
    const char* name = state == PictureState::kOn    ? "on"
                       : state == PictureState::kOff ? "off"
                                                     : "green";
    log.push_back("picture " + std::to_string(control) + " " + name);
  }
  void OnScrollCaretIntoView(PaneId pane) override { log.push_back("scroll " + PaneName(pane)); }
  void OnFocusTxBox() override { log.push_back("focus tx"); }
  void OnClick(int control) override { log.push_back("click " + std::to_string(control)); }
  void OnCommand(int command) override { log.push_back("command " + std::to_string(command)); }
};

}  // namespace dalmire::station_test
