#include "term/pane_printer.h"

#include "station/control_ids.h"

namespace dalmire {

namespace {

// What a control's picture means to the operator; nullptr for states not worth a line.
const char* Describe(int control, PictureState state) {
  const bool on = state != PictureState::kOff;
  switch (control) {
    case kIdTx:
      return on ? "transmitting" : nullptr;
    case kIdRx:
      return on ? "receiving" : nullptr;
    case kIdPause:
      return on ? "paused" : nullptr;
    case kIdActive:
      return on ? "Active mode on" : "Active mode off";
    case kIdSave:
      return on ? "emergency save armed" : "emergency save off";
    case kIdSound:
      return on ? "sounding on" : "sounding off";
    case kIdMsgRx:
      return on ? "message waiting (/msg shows it)" : nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

PanePrinter::PanePrinter(std::ostream& out, bool colour, StatusWriter& status)
    : out_(out), colour_(colour), status_(status) {
  // A station starts receiving, in Active mode.
  pictures_[kIdRx] = PictureState::kOn;
  pictures_[kIdActive] = PictureState::kOn;
}

void PanePrinter::OnTextReplaced(PaneId pane, std::size_t, std::size_t, std::string_view text,
                                 Colour colour) {
  // The receive screen only grows at its end in practice; what it replaces has already
  // gone to the terminal, so the new text simply follows.
  if (pane != PaneId::kRxScreen || text.empty()) return;
  if (colour_ && current_ != colour) {
    out_ << AnsiColour(colour);
    current_ = colour;
  }
  out_ << TerminalText(text);
  written_ = true;
}

void PanePrinter::OnPicture(int control, PictureState state) {
  // The Active lamp turns green for each incoming frame; that is not a change of mode.
  if (control == kIdActive && state == PictureState::kGreen) state = PictureState::kOn;
  // Pictures not seen yet are off; only a change is news.
  auto it = pictures_.try_emplace(control, PictureState::kOff).first;
  if (it->second == state) return;
  it->second = state;
  if (const char* what = Describe(control, state)) status_.Note(what);
}

void PanePrinter::Flush() {
  if (!written_) return;
  out_.flush();
  written_ = false;
}

void PanePrinter::Finish() {
  if (colour_ && current_) {
    out_ << kAnsiReset;
    current_.reset();
    written_ = true;
  }
  Flush();
}

}  // namespace dalmire
