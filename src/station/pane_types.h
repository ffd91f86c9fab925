// Small value types shared by the panes, the request queue and the views.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace dalmire {

// The text panes. The heard list is not a text pane and has its own operations.
enum class PaneId : std::uint8_t { kTxBox, kRxScreen, kMonitorScreen };

enum class PictureState : std::uint8_t { kOff, kOn, kGreen };

// An insertion point when both ends meet. The caret sits at `to`; `from` is the anchor and
// may lie on either side of it.
struct Selection {
  std::size_t from = 0;
  std::size_t to = 0;

  constexpr std::size_t Start() const { return std::min(from, to); }
  constexpr std::size_t End() const { return std::max(from, to); }
  constexpr bool Empty() const { return from == to; }
  friend constexpr bool operator==(Selection, Selection) = default;
};

}  // namespace dalmire
