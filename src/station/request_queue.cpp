/*
 * Passes requests between threads through a ring of slots and a second ring of text bytes, both
 * guarded by one mutex. The posting methods fill in a request and hand it to Post, which copies
 * the text into the arena or refuses the request. A drain calls Claim to fix the range it will
 * read, At for the requests in it, and Release to give slots and text back. Until Release the
 * claimed space still counts as used, which is what lets At read without the lock.
 */
#include "station/request_queue.h"

#include <algorithm>
#include <cstring>

namespace dalmire {

// Sizes of zero are raised to 1 because positions are taken modulo them.
RequestQueue::RequestQueue(std::size_t capacity, std::size_t arenaBytes)
    : slots_(std::max<std::size_t>(capacity, 1)),
      arena_(std::make_unique<char[]>(std::max<std::size_t>(arenaBytes, 1))),
      arenaBytes_(std::max<std::size_t>(arenaBytes, 1)) {}

namespace {

Request Make(RequestKind kind, PaneId pane = PaneId::kRxScreen) {
  Request request;
  request.kind = kind;
  request.pane = pane;
  return request;
}

}  // namespace

bool RequestQueue::PostAppendToPane(PaneId pane, std::string_view text,
                                    std::optional<Colour> colour) noexcept {
  Request request = Make(RequestKind::kAppendToPane, pane);
  request.colour = colour;
  return Post(request, text);
}

bool RequestQueue::PostInsertAtCaret(PaneId pane, std::string_view text) noexcept {
  return Post(Make(RequestKind::kInsertAtCaret, pane), text);
}

bool RequestQueue::PostSetSelection(PaneId pane, std::size_t from, std::size_t to) noexcept {
  Request request = Make(RequestKind::kSetSelection, pane);
  request.from = from;
  request.to = to;
  return Post(request, {});
}

bool RequestQueue::PostSetInsertColour(PaneId pane, Colour colour) noexcept {
  Request request = Make(RequestKind::kSetInsertColour, pane);
  request.colour = colour;
  return Post(request, {});
}

bool RequestQueue::PostScrollCaretIntoView(PaneId pane) noexcept {
  return Post(Make(RequestKind::kScrollCaretIntoView, pane), {});
}

bool RequestQueue::PostFocusTxBox() noexcept {
  return Post(Make(RequestKind::kFocusTxBox, PaneId::kTxBox), {});
}

bool RequestQueue::PostShowPicture(int control, PictureState state) noexcept {
  Request request = Make(RequestKind::kShowPicture);
  request.id = control;
  request.picture = state;
  return Post(request, {});
}

bool RequestQueue::PostStationOp(const StationOp& op, std::string_view text) noexcept {
  Request request = Make(RequestKind::kStationOp);
  request.op = op;
  return Post(request, text);
}

bool RequestQueue::PostClick(int control) noexcept {
  Request request = Make(RequestKind::kClick);
  request.id = control;
  return Post(request, {});
}

bool RequestQueue::SendCommand(int command) noexcept {
  Request request = Make(RequestKind::kCommand);
  request.id = command;
  return Post(request, {});
}

bool RequestQueue::PostHeardAppend(std::string_view entry) noexcept {
  return Post(Make(RequestKind::kHeardAppend), entry);
}

bool RequestQueue::PostHeardRemove(std::size_t index) noexcept {
  Request request = Make(RequestKind::kHeardRemove);
  request.from = index;
  return Post(request, {});
}

bool RequestQueue::PostHeardSelect(std::size_t index) noexcept {
  Request request = Make(RequestKind::kHeardSelect);
  request.from = index;
  return Post(request, {});
}

// Requests claimed by a running drain still count here, since the head moves only on release.
std::size_t RequestQueue::Pending() const noexcept {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(tail_ - head_);
}

bool RequestQueue::Post(const Request& request, std::string_view text) noexcept {
  std::lock_guard lock(mutex_);
  // The counts never wrap back to zero at the end of the ring, so their difference is the fill
  // level and a full ring can't be mistaken for an empty one.
  if (tail_ - head_ == slots_.size()) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  Slot& slot = slots_[tail_ % slots_.size()];
  if (text.empty()) {
    slot = {request, 0, 0};
  } else {
    // Text is kept in one piece: when it would run past the end of the arena, the tail
    // there is skipped and it starts again at the beginning.
    const std::uint64_t used = arenaTail_ - arenaHead_;
    std::size_t at = arenaTail_ % arenaBytes_;
    if (used == 0 && at != 0) {
      // Empty: start again at the beginning so the whole arena is one piece.
      arenaTail_ += arenaBytes_ - at;
      // Both counts move together, so the used amount stays zero. With 100 bytes and both at 130,
      // they go to 200, which is position 0.
      arenaHead_ = arenaTail_;
      at = 0;
    }
    // With 100 bytes, a position of 90 and a text of 20, the last 10 bytes are skipped and the
    // text goes to offset 0.
    const std::size_t skip = at + text.size() > arenaBytes_ ? arenaBytes_ - at : 0;
    // The skipped bytes count as used until release. In that example 75 bytes in use would make 75
    // + 10 + 20 = 105, so the request is refused, before either tail has moved for it.
    if (text.size() > arenaBytes_ || used + skip + text.size() > arenaBytes_) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    const std::size_t offset = skip == 0 ? at : 0;
    std::memcpy(arena_.get() + offset, text.data(), text.size());
    arenaTail_ += skip + text.size();
    slot = {request, offset, text.size()};
  }
  ++tail_;
  return true;
}

RequestQueue::Batch RequestQueue::Claim() {
  std::lock_guard lock(mutex_);
  draining_ = true;
  // The arena tail is taken along with the slot range, so Release can free the batch's text in one
  // step without visiting its slots.
  return {head_, tail_, arenaTail_};
}

void RequestQueue::Release(const Batch& batch) {
  std::lock_guard lock(mutex_);
  head_ = batch.end;
  // A post into an empty arena may already have moved the head past the batch.
  arenaHead_ = std::max(arenaHead_, batch.arenaEnd);
  draining_ = false;
}

Request RequestQueue::At(std::uint64_t index) const {
  const Slot& slot = slots_[index % slots_.size()];
  Request request = slot.request;
  // The view points straight into the arena, so it must not be kept past Release, after which a
  // post may overwrite those bytes.
  request.text = std::string_view(arena_.get() + slot.textOffset, slot.textLength);
  return request;
}

}  // namespace dalmire
