// The transmit box: the one authoritative copy of the text waiting to go out, with its caret.
//
// The transmitter takes bytes from the front on an audio thread while the operator types on
// the GUI thread, so everything lives under one short lock that is never held while calling
// out. The on-screen widget is only a view: it sends the operator's edits here as deltas and
// refreshes itself from a snapshot whenever Version() moves past the value its own last call
// returned.
//
// Bytes taken from the front shift every later position. A view that has not refreshed yet
// passes the Taken() count of its last snapshot as `takenSeen`; its positions are then moved
// back by the bytes taken since, and a range that reaches into bytes already sent loses that
// part. Pass kCurrent for positions in the box's present coordinates.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "station/pane_text.h"
#include "station/pane_types.h"

namespace dalmire {

class TxBox {
 public:
  static constexpr std::uint64_t kCurrent = ~std::uint64_t{0};

  struct Snapshot {
    std::string text;
    Selection selection;
    std::uint64_t version = 0;
    std::uint64_t taken = 0;
  };

  // Audio-thread side: none of these allocate.
  std::size_t Length() const noexcept;
  int PeekFirst() const noexcept;  // 0..255, or -1 when empty
  // Removes and returns the first byte in one step, leaving the caret at the end; -1 when
  // empty.
  int TakeFirst() noexcept;
  std::uint64_t Version() const noexcept { return version_.load(std::memory_order_acquire); }

  // View and GUI side. Every change returns the version it produced.
  std::string Text() const;
  Selection GetSelection() const;
  Snapshot GetSnapshot() const;
  std::uint64_t Taken() const;
  std::uint64_t SetText(std::string text);
  std::uint64_t SetSelection(std::size_t from, std::size_t to, std::uint64_t takenSeen = kCurrent);
  std::uint64_t CaretToEnd();
  std::uint64_t InsertAtCaret(std::string_view text);
  // Caret to end and insert, with nothing able to come between.
  std::uint64_t AppendAtEnd(std::string_view text);
  // Replaces `removed` bytes at `position` with `inserted` and leaves the caret after them.
  std::uint64_t ApplyEdit(std::size_t position, std::size_t removed, std::string_view inserted,
                          std::uint64_t takenSeen = kCurrent);

 private:
  // Both need mutex_ held.
  std::size_t FromView(std::size_t position, std::uint64_t takenSeen) const;
  std::uint64_t Bump();

  mutable std::mutex mutex_;
  CaretText text_;
  std::uint64_t taken_ = 0;  // bytes ever taken from the front
  std::atomic<std::uint64_t> version_{0};
};

}  // namespace dalmire
