/*
 * Applies changes to the panes on the GUI thread and tells the view about them. Direct calls and
 * queued requests end in the same methods: Drain passes each request to Apply, which picks the
 * matching call. Receive and monitor changes are described to the view in detail, while a transmit
 * box change is passed on as a version number only. NotifyTx remembers the last version reported,
 * which lets Drain notice changes that did not come through these methods.
 */
#include "station/panes.h"

#include <utility>

namespace dalmire {

StationPanes::StationPanes(std::size_t requestCapacity, std::size_t arenaBytes)
    : requests_(requestCapacity, arenaBytes) {}

// Null selects the built-in view, so view_ is never null and the other methods call it unchecked.
void StationPanes::SetView(PaneView* view) { view_ = view != nullptr ? view : &nullView_; }

void StationPanes::SetHandler(RequestHandler* handler) {
  handler_ = handler != nullptr ? handler : &nullHandler_;
}

std::size_t StationPanes::PaneLength(PaneId pane) const {
  switch (pane) {
    case PaneId::kTxBox:
      return tx_.Length();
    case PaneId::kRxScreen:
      return rx_.Length();
    case PaneId::kMonitorScreen:
      return monitor_.Length();
  }
  // Reached only by a value outside the enum; the switch covers every named pane.
  return 0;
}

void StationPanes::InsertAtCaret(PaneId pane, std::string_view text) {
  switch (pane) {
    case PaneId::kTxBox:
      NotifyTx(tx_.InsertAtCaret(text));
      return;
    case PaneId::kRxScreen: {
      // Taken before the insertion, which collapses the selection. Replacing a selection of 4 to 7
      // with two bytes reports position 4 and 3 bytes removed.
      const Selection selection = rx_.GetSelection();
      const std::size_t position = rx_.InsertAtCaret(text);
      view_->OnTextReplaced(pane, position, selection.End() - selection.Start(), text,
                            rx_.InsertColour());
      return;
    }
    case PaneId::kMonitorScreen: {
      const Selection selection = monitor_.GetSelection();
      const std::size_t position = monitor_.InsertAtCaret(text);
      view_->OnTextReplaced(pane, position, selection.End() - selection.Start(), text, kBlack);
      return;
    }
  }
}

void StationPanes::SetSelection(PaneId pane, std::size_t from, std::size_t to) {
  switch (pane) {
    case PaneId::kTxBox:
      NotifyTx(tx_.SetSelection(from, to));
      return;
    case PaneId::kRxScreen:
      rx_.SetSelection(from, to);
      view_->OnSelectionChanged(pane, rx_.GetSelection());
      return;
    case PaneId::kMonitorScreen:
      monitor_.SetSelection(from, to);
      view_->OnSelectionChanged(pane, monitor_.GetSelection());
      return;
  }
}

void StationPanes::CaretToEnd(PaneId pane) {
  const std::size_t length = PaneLength(pane);
  SetSelection(pane, length, length);
}

void StationPanes::SetInsertColour(PaneId pane, Colour colour) {
  if (pane != PaneId::kRxScreen) return;
  // Setting the colour leaves the selection alone, so it still marks the recoloured range. With an
  // empty selection no byte changes colour and the view hears nothing.
  const Selection selection = rx_.GetSelection();
  rx_.SetInsertColour(colour);
  if (!selection.Empty()) {
    view_->OnColoursChanged(pane, selection.Start(), selection.End(), colour);
  }
}

void StationPanes::ScrollCaretIntoView(PaneId pane) { view_->OnScrollCaretIntoView(pane); }

void StationPanes::AppendToPane(PaneId pane, std::string_view text, std::optional<Colour> colour) {
  switch (pane) {
    case PaneId::kTxBox:
      // One step, so the transmitter cannot take between moving the caret and inserting.
      NotifyTx(tx_.AppendAtEnd(text));
      break;
    case PaneId::kRxScreen:
      // The caret moves first for two reasons: a selection left in place would be replaced by the
      // appended text, and SetInsertColour would recolour it. The colour set here also stays in
      // force for later insertions that name none.
      rx_.CaretToEnd();
      if (colour) rx_.SetInsertColour(*colour);
      InsertAtCaret(pane, text);
      break;
    case PaneId::kMonitorScreen:
      monitor_.CaretToEnd();
      InsertAtCaret(pane, text);
      break;
  }
  ScrollCaretIntoView(pane);
}

void StationPanes::SetTxText(std::string text) { NotifyTx(tx_.SetText(std::move(text))); }

void StationPanes::FocusTxBox() { view_->OnFocusTxBox(); }

void StationPanes::Click(int control) { handler_->OnClick(control); }

void StationPanes::ShowPicture(int control, PictureState state) {
  view_->OnPicture(control, state);
}

void StationPanes::AppendHeard(std::string_view entry) {
  heard_.Append(entry);
  view_->OnHeardListChanged();
}

bool StationPanes::RemoveHeard(std::size_t index) {
  // A refused position, such as entry 0, changes nothing, so the view is not told.
  if (!heard_.Remove(index)) return false;
  view_->OnHeardListChanged();
  return true;
}

void StationPanes::SelectHeard(std::size_t index) {
  heard_.Select(index);
  view_->OnHeardListChanged();
}

std::size_t StationPanes::Drain() {
  const std::size_t applied = requests_.Drain([this](const Request& request) { Apply(request); });
  // Read after the requests have run. Those that changed the transmit box recorded their version
  // through NotifyTx, so a difference here means the box changed some other way, such as the
  // transmitter taking a character.
  const std::uint64_t version = tx_.Version();
  if (version != txVersionNotified_) NotifyTx(version);
  return applied;
}

void StationPanes::Apply(const Request& request) {
  switch (request.kind) {
    case RequestKind::kAppendToPane:
      AppendToPane(request.pane, request.text, request.colour);
      return;
    case RequestKind::kInsertAtCaret:
      InsertAtCaret(request.pane, request.text);
      return;
    case RequestKind::kSetSelection:
      SetSelection(request.pane, request.from, request.to);
      return;
    case RequestKind::kSetInsertColour:
      // A request without a colour is dropped.
      if (request.colour) SetInsertColour(request.pane, *request.colour);
      return;
    case RequestKind::kScrollCaretIntoView:
      ScrollCaretIntoView(request.pane);
      return;
    case RequestKind::kFocusTxBox:
      FocusTxBox();
      return;
    case RequestKind::kShowPicture:
      ShowPicture(request.id, request.picture);
      return;
    case RequestKind::kClick:
      Click(request.id);
      return;
    case RequestKind::kCommand:
      handler_->OnCommand(request.id);
      return;
    case RequestKind::kHeardAppend:
      AppendHeard(request.text);
      return;
    case RequestKind::kHeardRemove:
      // The position counts against the list as it stands now, not when the request was posted;
      // earlier requests in the queue may have shifted the entries.
      RemoveHeard(request.from);
      return;
    case RequestKind::kHeardSelect:
      SelectHeard(request.from);
      return;
    case RequestKind::kStationOp:
      handler_->OnStationOp(request.op, request.text);
      return;
  }
}

void StationPanes::NotifyTx(std::uint64_t version) {
  // Recorded before the view is called: if the view edits the box through these methods from
  // inside the callback, the newer version stays on record.
  txVersionNotified_ = version;
  view_->OnTxBoxChanged(version);
}

}  // namespace dalmire
