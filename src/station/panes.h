// The station window's panes and the requests that reach them from other threads.
//
// Everything here except Tx(), Requests() and HeardList's shared reads belongs to the GUI
// thread. The direct calls are the "sent" form: they act at once and notify the view. Other
// threads use Requests() instead (the "posted" form); Drain(), called from the GUI timer,
// applies those in order through the same calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "station/colour.h"
#include "station/heard_list.h"
#include "station/pane_text.h"
#include "station/pane_types.h"
#include "station/pane_view.h"
#include "station/request_queue.h"
#include "station/tx_box.h"

namespace dalmire {

class StationPanes {
 public:
  explicit StationPanes(std::size_t requestCapacity = RequestQueue::kDefaultCapacity,
                        std::size_t arenaBytes = RequestQueue::kDefaultArenaBytes);
  StationPanes(const StationPanes&) = delete;
  StationPanes& operator=(const StationPanes&) = delete;

  // Null restores the do-nothing default. Both must outlive their use here.
  void SetView(PaneView* view);
  void SetHandler(RequestHandler* handler);

  TxBox& Tx() { return tx_; }
  RxScreen& ReceiveScreen() { return rx_; }
  MonitorScreen& Monitor() { return monitor_; }
  HeardList& Heard() { return heard_; }
  RequestQueue& Requests() { return requests_; }

  std::size_t PaneLength(PaneId pane) const;
  void InsertAtCaret(PaneId pane, std::string_view text);
  void SetSelection(PaneId pane, std::size_t from, std::size_t to);
  void CaretToEnd(PaneId pane);
  // Receive screen only; other panes have no colour.
  void SetInsertColour(PaneId pane, Colour colour);
  void ScrollCaretIntoView(PaneId pane);
  void AppendToPane(PaneId pane, std::string_view text,
                    std::optional<Colour> colour = std::nullopt);
  // Transmit box only: replaces the whole text.
  void SetTxText(std::string text);
  void FocusTxBox();
  void Click(int control);
  void ShowPicture(int control, PictureState state);
  void AppendHeard(std::string_view entry);
  bool RemoveHeard(std::size_t index);
  void SelectHeard(std::size_t index);

  // Applies the requests posted so far and tells the view if the transmitter has taken
  // from the transmit box since it last heard. Returns the number of requests applied.
  std::size_t Drain();

 private:
  void Apply(const Request& request);
  void NotifyTx(std::uint64_t version);

  TxBox tx_;
  RxScreen rx_;
  MonitorScreen monitor_;
  HeardList heard_;
  RequestQueue requests_;

  NullPaneView nullView_;
  NullRequestHandler nullHandler_;
  PaneView* view_ = &nullView_;
  RequestHandler* handler_ = &nullHandler_;
  std::uint64_t txVersionNotified_ = 0;
};

}  // namespace dalmire
