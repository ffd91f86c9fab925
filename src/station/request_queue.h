// Requests to the station window from threads other than the GUI thread (the transmitter,
// the decoder, the messaging layer, alert windows). The GUI thread drains them in the order
// they were posted.
//
// Posting takes a short lock and never allocates: the ring of requests and the byte arena
// for their text are sized once, at construction. When either is full the request is dropped
// and Dropped() counts it. At the default sizes that needs thousands of requests or a
// megabyte of text between two drains, which the GUI's 20-50 ms timer never allows; a
// nonzero count means the GUI thread stalled.
//
// The drain claims everything posted so far under the lock, then reads it without the lock:
// producers only ever write into space the drain has released.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "station/colour.h"
#include "station/pane_types.h"
#include "station/station_ops.h"

namespace dalmire {

enum class RequestKind : std::uint8_t {
  kAppendToPane,
  kInsertAtCaret,
  kSetSelection,
  kSetInsertColour,
  kScrollCaretIntoView,
  kFocusTxBox,
  kShowPicture,
  kClick,
  kCommand,
  kHeardAppend,
  kHeardRemove,
  kHeardSelect,
  kStationOp,  // an operation of the station itself, in `op`, with its text
};

struct Request {
  RequestKind kind = RequestKind::kClick;
  PaneId pane = PaneId::kRxScreen;
  int id = 0;                    // control or command
  std::size_t from = 0, to = 0;  // selection, or heard-list position in `from`
  PictureState picture = PictureState::kOff;
  std::optional<Colour> colour;
  StationOp op;
  std::string_view text;  // valid only while the drain hands the request over
};

class RequestQueue {
 public:
  static constexpr std::size_t kDefaultCapacity = 16384;
  static constexpr std::size_t kDefaultArenaBytes = std::size_t{1} << 20;

  explicit RequestQueue(std::size_t capacity = kDefaultCapacity,
                        std::size_t arenaBytes = kDefaultArenaBytes);
  RequestQueue(const RequestQueue&) = delete;
  RequestQueue& operator=(const RequestQueue&) = delete;

  // Any thread. False when the request was dropped.
  bool PostAppendToPane(PaneId pane, std::string_view text,
                        std::optional<Colour> colour = std::nullopt) noexcept;
  bool PostInsertAtCaret(PaneId pane, std::string_view text) noexcept;
  bool PostSetSelection(PaneId pane, std::size_t from, std::size_t to) noexcept;
  bool PostSetInsertColour(PaneId pane, Colour colour) noexcept;
  bool PostScrollCaretIntoView(PaneId pane) noexcept;
  bool PostFocusTxBox() noexcept;
  bool PostShowPicture(int control, PictureState state) noexcept;
  bool PostClick(int control) noexcept;
  bool SendCommand(int command) noexcept;  // always posted
  bool PostHeardAppend(std::string_view entry) noexcept;
  bool PostHeardRemove(std::size_t index) noexcept;
  bool PostHeardSelect(std::size_t index) noexcept;
  bool PostStationOp(const StationOp& op, std::string_view text = {}) noexcept;

  std::uint64_t Dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }
  std::size_t Pending() const noexcept;

  // GUI thread. Hands every request posted before the call to `apply`, in order, and
  // returns how many. Requests posted meanwhile (also by `apply`) wait for the next drain;
  // a drain started from inside `apply` does nothing.
  template <typename Apply>
  std::size_t Drain(Apply&& apply) {
    if (draining_) return 0;
    const Batch batch = Claim();
    struct Releaser {
      RequestQueue* queue;
      Batch batch;
      ~Releaser() { queue->Release(batch); }
    } releaser{this, batch};
    for (std::uint64_t i = batch.begin; i != batch.end; ++i) apply(At(i));
    return static_cast<std::size_t>(batch.end - batch.begin);
  }

 private:
  struct Slot {
    Request request;
    std::size_t textOffset = 0;
    std::size_t textLength = 0;
  };
  struct Batch {
    std::uint64_t begin = 0, end = 0, arenaEnd = 0;
  };

  bool Post(const Request& request, std::string_view text) noexcept;
  Batch Claim();
  void Release(const Batch& batch);
  Request At(std::uint64_t index) const;

  mutable std::mutex mutex_;
  std::vector<Slot> slots_;
  std::unique_ptr<char[]> arena_;
  std::size_t arenaBytes_;
  // Running counts; positions are these modulo the sizes.
  std::uint64_t head_ = 0, tail_ = 0;
  std::uint64_t arenaHead_ = 0, arenaTail_ = 0;
  std::atomic<std::uint64_t> dropped_{0};
  bool draining_ = false;  // GUI thread only
};

}  // namespace dalmire
