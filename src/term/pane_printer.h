// The receive screen on standard output as text arrives, and the control pictures (link
// state and lamps) as status lines. Called on the main thread while requests are drained.
//
// A status line never lands inside a received line: the printer keeps the line in progress,
// and before a status line (or the receive screen's time stamp) takes it off the screen,
// then draws it again below, as line-editing programs do with their prompt.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "station/pane_view.h"
#include "term/terminal_text.h"

namespace dalmire {

class PanePrinter final : public PaneView, public ScreenShare {
 public:
  // `terminal`: standard output is a terminal, so the receive screen's colours go as ANSI
  // escapes and a line in progress is erased before a status line; elsewhere (a file, the
  // journal) the status line follows a line break and the line is written again after it.
  // `columns` gives the terminal's width (80 when it does not say).
  PanePrinter(std::ostream& out, bool terminal, StatusWriter& status,
              std::function<int()> columns = {});

  void OnTextReplaced(PaneId pane, std::size_t position, std::size_t removed, std::string_view text,
                      Colour colour) override;
  void OnPicture(int control, PictureState state) override;

  // ScreenShare, from any thread that writes a status line.
  void BeforeStatus() override;
  void AfterStatus() override;

  // Sends what was written since the last call; puts the terminal's colour back at the end.
  void Flush();
  void Finish();

 private:
  // With mutex_ held.
  void Write(std::string_view shown);
  void TakeLineAway();
  void PutLineBack();

  std::ostream& out_;
  bool terminal_;
  StatusWriter& status_;
  std::function<int()> columns_;
  std::mutex mutex_;
  std::optional<Colour> current_;
  bool written_ = false;
  // The received line in progress as written (escapes included), and its colour at the start.
  std::string line_;
  std::optional<Colour> lineColour_;
  // A line break on its own may open the time stamp; held until the next text shows.
  bool heldBreak_ = false;
  // Not on a terminal: the line was taken away and is written again with the next text.
  bool redrawPending_ = false;
  std::map<int, PictureState> pictures_;
};

}  // namespace dalmire
