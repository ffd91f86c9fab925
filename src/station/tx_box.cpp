/*
 * Guards the caret text with one mutex and gives each change a new version number. Bytes taken
 * from the front are counted, and a caller with an older view hands back the count it saw, so its
 * positions can be shifted to the present text. Shift and change happen under the same lock, so no
 * byte can be taken in between.
 */
#include "station/tx_box.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace dalmire {

std::size_t TxBox::Length() const noexcept {
  std::lock_guard lock(mutex_);
  return text_.Length();
}

int TxBox::PeekFirst() const noexcept {
  std::lock_guard lock(mutex_);
  // The cast keeps byte 0xFF at 255; as a signed char it would read as -1, which means empty.
  return text_.Length() == 0 ? -1 : static_cast<unsigned char>(text_.Text().front());
}

int TxBox::TakeFirst() noexcept {
  std::lock_guard lock(mutex_);
  const int first = text_.TakeFirst();
  if (first >= 0) {
    ++taken_;
    Bump();
  }
  return first;
}

std::string TxBox::Text() const {
  std::lock_guard lock(mutex_);
  return text_.Text();
}

Selection TxBox::GetSelection() const {
  std::lock_guard lock(mutex_);
  return text_.GetSelection();
}

TxBox::Snapshot TxBox::GetSnapshot() const {
  std::lock_guard lock(mutex_);
  // All four values come from one locked moment; relaxed order is enough because the version
  // changes only with the mutex held.
  return {text_.Text(), text_.GetSelection(), version_.load(std::memory_order_relaxed), taken_};
}

std::uint64_t TxBox::Taken() const {
  std::lock_guard lock(mutex_);
  return taken_;
}

std::uint64_t TxBox::SetText(std::string text) {
  std::string old;
  std::uint64_t version = 0;
  {
    std::lock_guard lock(mutex_);
    old = text_.Exchange(std::move(text));
    version = Bump();
  }
  return version;  // the old text is freed here, outside the lock
}

std::uint64_t TxBox::SetSelection(std::size_t from, std::size_t to, std::uint64_t takenSeen) {
  std::lock_guard lock(mutex_);
  text_.SetSelection(FromView(from, takenSeen), FromView(to, takenSeen));
  return Bump();
}

std::uint64_t TxBox::CaretToEnd() {
  std::lock_guard lock(mutex_);
  text_.CaretToEnd();
  return Bump();
}

std::uint64_t TxBox::InsertAtCaret(std::string_view text) {
  std::lock_guard lock(mutex_);
  text_.InsertAtCaret(text);
  return Bump();
}

std::uint64_t TxBox::AppendAtEnd(std::string_view text) {
  std::lock_guard lock(mutex_);
  text_.CaretToEnd();
  text_.InsertAtCaret(text);
  return Bump();
}

std::uint64_t TxBox::ApplyEdit(std::size_t position, std::size_t removed, std::string_view inserted,
                               std::uint64_t takenSeen) {
  std::lock_guard lock(mutex_);
  // Caps the length so that position + removed cannot wrap round to a small end.
  const std::size_t end =
      position + std::min(removed, std::numeric_limits<std::size_t>::max() - position);
  text_.Replace(FromView(position, takenSeen), FromView(end, takenSeen), inserted);
  return Bump();
}

std::size_t TxBox::FromView(std::size_t position, std::uint64_t takenSeen) const {
  if (takenSeen == kCurrent || takenSeen >= taken_) return position;
  const std::uint64_t shift = taken_ - takenSeen;
  // With 10 bytes taken and 7 seen the shift is 3: position 5 becomes 2, and position 2, already
  // sent, becomes 0.
  return position > shift ? position - static_cast<std::size_t>(shift) : 0;
}

std::uint64_t TxBox::Bump() { return version_.fetch_add(1, std::memory_order_acq_rel) + 1; }

}  // namespace dalmire
