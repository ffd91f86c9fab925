// What the GUI side implements: a view that mirrors the pane models, and a handler for the
// window's controls and commands. Both are called on the GUI thread only. The defaults do
// nothing, so NullPaneView and NullRequestHandler serve headless use and tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "station/colour.h"
#include "station/pane_types.h"
#include "station/station_ops.h"

namespace dalmire {

class PaneView {
 public:
  virtual ~PaneView() = default;

  // Receive or monitor screen: `removed` bytes at `position` became `text`, in `colour`,
  // and the caret now sits after it.
  virtual void OnTextReplaced(PaneId /*pane*/, std::size_t /*position*/, std::size_t /*removed*/,
                              std::string_view /*text*/, Colour /*colour*/) {}
  virtual void OnColoursChanged(PaneId /*pane*/, std::size_t /*from*/, std::size_t /*to*/,
                                Colour /*colour*/) {}
  virtual void OnSelectionChanged(PaneId /*pane*/, Selection /*selection*/) {}
  // The transmit box changed other than through this view's own last call; refresh from
  // TxBox::GetSnapshot() unless `version` is what that call returned.
  virtual void OnTxBoxChanged(std::uint64_t /*version*/) {}
  virtual void OnHeardListChanged() {}
  virtual void OnPicture(int /*control*/, PictureState /*state*/) {}
  virtual void OnScrollCaretIntoView(PaneId /*pane*/) {}
  virtual void OnFocusTxBox() {}
};

class RequestHandler {
 public:
  virtual ~RequestHandler() = default;
  virtual void OnClick(int /*control*/) {}
  virtual void OnCommand(int /*command*/) {}
  virtual void OnStationOp(const StationOp& /*op*/, std::string_view /*text*/) {}
};

class NullPaneView final : public PaneView {};
class NullRequestHandler final : public RequestHandler {};

}  // namespace dalmire
