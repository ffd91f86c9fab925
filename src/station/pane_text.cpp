/*
 * Edits the text, caret and per-byte colours behind the panes. CaretText clamps positions to its
 * text, and RxScreen repeats each edit on its colour vector so the two stay equal in length.
 */
#include "station/pane_text.h"

#include <algorithm>
#include <utility>

namespace dalmire {

// substr throws when the start lies past the end, so an edit of text_ must leave the selection
// inside it.
std::string CaretText::SelectedText() const {
  return text_.substr(selection_.Start(), selection_.End() - selection_.Start());
}

void CaretText::SetSelection(std::size_t from, std::size_t to) {
  selection_ = {std::min(from, text_.size()), std::min(to, text_.size())};
}

// On a 5-byte text, Replace(8, 3, "ab") gives first 3 and last 5: two bytes go, the caret lands at
// 5 and 3 is returned.
std::size_t CaretText::Replace(std::size_t start, std::size_t end, std::string_view text) {
  const std::size_t first = std::min({start, end, text_.size()});
  const std::size_t last = std::min(std::max(start, end), text_.size());
  text_.replace(first, last - first, text);
  const std::size_t caret = first + text.size();
  selection_ = {caret, caret};
  return first;
}

std::string CaretText::Exchange(std::string text) {
  std::swap(text_, text);
  CaretToEnd();
  return text;
}

int CaretText::TakeFirst() noexcept {
  if (text_.empty()) return -1;
  const int first = static_cast<unsigned char>(text_.front());
  text_.erase(0, 1);
  CaretToEnd();
  return first;
}

void RxScreen::SetInsertColour(Colour colour) {
  const Selection selection = text_.GetSelection();
  std::fill(colours_.begin() + static_cast<std::ptrdiff_t>(selection.Start()),
            colours_.begin() + static_cast<std::ptrdiff_t>(selection.End()), colour);
  insertColour_ = colour;
}

std::size_t RxScreen::InsertAtCaret(std::string_view text) {
  // Read before the text changes, because the insertion collapses the selection the colours still
  // need.
  const Selection selection = text_.GetSelection();
  const auto first = colours_.begin() + static_cast<std::ptrdiff_t>(selection.Start());
  const auto insertAt =
      colours_.erase(first, colours_.begin() + static_cast<std::ptrdiff_t>(selection.End()));
  colours_.insert(insertAt, text.size(), insertColour_);
  return text_.InsertAtCaret(text);
}

}  // namespace dalmire
