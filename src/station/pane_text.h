// Models of the receive and monitor screens, and the caret-carrying text all panes share.
// Positions are byte offsets; text is 8-bit (Windows-1252) and stored as is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "station/colour.h"
#include "station/pane_types.h"

namespace dalmire {

class CaretText {
 public:
  std::size_t Length() const { return text_.size(); }
  const std::string& Text() const { return text_; }
  std::string SelectedText() const;
  Selection GetSelection() const { return selection_; }

  // Each end is clamped to the text.
  void SetSelection(std::size_t from, std::size_t to);
  void CaretToEnd() { selection_ = {text_.size(), text_.size()}; }

  // Replaces [start, end) (clamped, either order) with `text`, leaves the caret after it and
  // returns where it went.
  std::size_t Replace(std::size_t start, std::size_t end, std::string_view text);
  std::size_t InsertAtCaret(std::string_view text) {
    return Replace(selection_.Start(), selection_.End(), text);
  }

  // Puts in a whole new text with the caret at its end and hands back the old one, so a
  // caller holding a lock can free it after unlocking.
  std::string Exchange(std::string text);

  // Removes the first byte and returns it (0..255), leaving the caret at the end; -1 when
  // empty. Never allocates.
  int TakeFirst() noexcept;

 private:
  std::string text_;
  Selection selection_;
};

class MonitorScreen {
 public:
  std::size_t Length() const { return text_.Length(); }
  const std::string& Text() const { return text_.Text(); }
  std::string SelectedText() const { return text_.SelectedText(); }
  Selection GetSelection() const { return text_.GetSelection(); }
  void SetSelection(std::size_t from, std::size_t to) { text_.SetSelection(from, to); }
  void CaretToEnd() { text_.CaretToEnd(); }
  std::size_t InsertAtCaret(std::string_view text) { return text_.InsertAtCaret(text); }

 private:
  CaretText text_;
};

// Received and sent text; every byte keeps the colour it was inserted with.
class RxScreen {
 public:
  std::size_t Length() const { return text_.Length(); }
  const std::string& Text() const { return text_.Text(); }
  const std::vector<Colour>& Colours() const { return colours_; }
  std::string SelectedText() const { return text_.SelectedText(); }
  Selection GetSelection() const { return text_.GetSelection(); }
  void SetSelection(std::size_t from, std::size_t to) { text_.SetSelection(from, to); }
  void CaretToEnd() { text_.CaretToEnd(); }

  Colour InsertColour() const { return insertColour_; }
  // Recolours the current selection and sets the colour of the next insertion.
  void SetInsertColour(Colour colour);
  std::size_t InsertAtCaret(std::string_view text);

 private:
  CaretText text_;
  std::vector<Colour> colours_;  // one per byte of text_
  Colour insertColour_ = kBlack;
};

}  // namespace dalmire
