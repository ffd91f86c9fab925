#include "term/typed_lines.h"

#include "station/control_ids.h"

namespace dalmire {

void TypedLines::Add(std::string line) {
  queue_.push_back({std::move(line), false});
  StartNext();
  // Behind an earlier line, an automatic reply or a transmission still on the air.
  if (!queue_.empty() && !queue_.back().told) {
    TellWaiting(queue_.back().text);
    queue_.back().told = true;
  }
}

void TypedLines::TellWaiting(std::string_view text) {
  status_.Note("waiting for a clear channel: " + TerminalText(text));
}

void TypedLines::StartNext() {
  if (current_ || queue_.empty()) return;
  StationPanes& panes = station_.Panes();
  // Transmit text that waits on the timer is an automatic reply's: the line goes after it.
  if (station_.State() == LinkState::kTransmitting ||
      (panes.PaneLength(PaneId::kTxBox) > 0 &&
       station_.Env().scheduler.TimerRunning(TimerId::kSendWhenClear))) {
    return;
  }
  const Line line = std::move(queue_.front());
  queue_.pop_front();
  panes.CaretToEnd(PaneId::kTxBox);
  panes.InsertAtCaret(PaneId::kTxBox, line.text);
  panes.FocusTxBox();
  current_ = panes.Tx().Text();
  onAir_ = false;
  // As Enter does: on the air at once when the channel is clear.
  station_.Command(kIdTx);
  if (station_.State() == LinkState::kTransmitting) {
    onAir_ = true;
    return;
  }
  station_.ArmSendWhenClear(station_.RandomDelay());
  if (!line.told) TellWaiting(*current_);
}

void TypedLines::Poll() {
  if (current_) {
    const bool boxEmpty = station_.Panes().PaneLength(PaneId::kTxBox) == 0;
    if (station_.State() == LinkState::kTransmitting) {
      onAir_ = true;
    } else if (onAir_) {
      // Back to receiving: the whole line went, or the operator stopped it (/rx) and the
      // rest stays in the transmit text, where /tx sends it.
      status_.Note((boxEmpty ? "sent: " : "stopped before its end: ") + TerminalText(*current_));
      current_.reset();
    } else if (boxEmpty) {
      status_.Note("the channel stayed busy; not sent: " + TerminalText(*current_));
      current_.reset();
    } else if (!station_.Env().scheduler.TimerRunning(TimerId::kSendWhenClear)) {
      // The channel cleared, but was busy again when the click came: wait once more.
      station_.ArmSendWhenClear(station_.RandomDelay());
    }
  }
  StartNext();
}

std::size_t TypedLines::Clear() {
  std::size_t dropped = queue_.size();
  queue_.clear();
  if (current_ && !onAir_) {
    station_.CancelSendWhenClear();
    current_.reset();
    ++dropped;
  }
  return dropped;
}

std::size_t TypedLines::Waiting() const { return queue_.size() + (current_ && !onAir_ ? 1 : 0); }

}  // namespace dalmire
