// The receive screen on standard output as text arrives, and the control pictures (link
// state and lamps) as status lines. Called on the main thread while requests are drained.
#pragma once

#include <map>
#include <optional>
#include <ostream>

#include "station/pane_view.h"
#include "term/terminal_text.h"

namespace dalmire {

class PanePrinter final : public PaneView {
 public:
  // `colour`: write the receive screen's colours as ANSI escapes (a terminal only).
  PanePrinter(std::ostream& out, bool colour, StatusWriter& status);

  void OnTextReplaced(PaneId pane, std::size_t position, std::size_t removed, std::string_view text,
                      Colour colour) override;
  void OnPicture(int control, PictureState state) override;

  // Sends what was written since the last call; puts the terminal's colour back at the end.
  void Flush();
  void Finish();

 private:
  std::ostream& out_;
  bool colour_;
  StatusWriter& status_;
  std::optional<Colour> current_;
  bool written_ = false;
  std::map<int, PictureState> pictures_;
};

}  // namespace dalmire
