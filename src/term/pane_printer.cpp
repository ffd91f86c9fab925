#include "term/pane_printer.h"

#include <algorithm>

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

// A line in progress wider than this is not drawn again: it goes on below the status line.
constexpr std::size_t kLongestRedraw = 2000;

// Columns that text written to a terminal takes: escape sequences none, a tab up to the next
// multiple of eight, every other character (UTF-8) one.
std::size_t ColumnsOf(std::string_view text) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0x1b) {
      std::size_t j = i + 1;
      if (j < text.size() && text[j] == '[') ++j;
      while (j < text.size() && (text[j] < 0x40 || text[j] > 0x7e)) ++j;
      i = j;
    } else if (c == '\t') {
      columns = (columns / 8 + 1) * 8;
    } else if ((c & 0xC0) != 0x80) {
      ++columns;
    }
  }
  return columns;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The receive screen's ten-minute stamp, "[Local time 17:00]\n".
bool IsTimeStamp(std::string_view t) {
  return t.size() == 19 && t.substr(0, 12) == "[Local time " && IsDigit(t[12]) && IsDigit(t[13]) &&
         t[14] == ':' && IsDigit(t[15]) && IsDigit(t[16]) && t.substr(17) == "]\n";
}

}  // namespace

PanePrinter::PanePrinter(std::ostream& out, bool terminal, StatusWriter& status,
                         std::function<int()> columns)
    : out_(out), terminal_(terminal), status_(status), columns_(std::move(columns)) {
  // A station starts receiving, in Active mode.
  pictures_[kIdRx] = PictureState::kOn;
  pictures_[kIdActive] = PictureState::kOn;
}

void PanePrinter::OnTextReplaced(PaneId pane, std::size_t, std::size_t, std::string_view text,
                                 Colour colour) {
  // The receive screen only grows at its end in practice; what it replaces has already
  // gone to the terminal, so the new text simply follows.
  if (pane != PaneId::kRxScreen || text.empty()) return;
  std::lock_guard lock(mutex_);
  if (heldBreak_) {
    heldBreak_ = false;
    if (IsTimeStamp(text)) {
      // The stamp is the station's note, not received text: a line of its own, and the
      // received line goes on whole below it.
      TakeLineAway();
      if (terminal_) out_ << AnsiColour(colour);
      out_ << text;
      PutLineBack();
      written_ = true;
      return;
    }
    Write("\n");
  }
  if (text == "\n" && !line_.empty()) {
    heldBreak_ = true;
    return;
  }
  std::string shown;
  if (terminal_ && current_ != colour) {
    shown = AnsiColour(colour);
    current_ = colour;
  }
  shown += TerminalText(text);
  Write(shown);
}

void PanePrinter::Write(std::string_view shown) {
  if (redrawPending_) {
    redrawPending_ = false;
    if (!shown.empty() && shown.front() == '\n') {
      // The line stands whole above the status line, ended by the break written there: a
      // second copy would read as a second line received.
      shown.remove_prefix(1);
      line_.clear();
      lineColour_ = current_;
    } else {
      out_ << line_;
    }
  }
  out_ << shown;
  written_ = true;
  const std::size_t lineEnd = shown.rfind('\n');
  if (lineEnd == std::string_view::npos) {
    line_ += shown;
  } else {
    line_ = shown.substr(lineEnd + 1);
    lineColour_ = current_;
  }
}

void PanePrinter::TakeLineAway() {
  // Status lines in the terminal's own colour.
  if (terminal_ && current_ && *current_ != kBlack) out_ << kAnsiReset;
  if (line_.empty() || redrawPending_) return;
  const std::size_t columns = ColumnsOf(line_);
  if (!terminal_ || columns > kLongestRedraw) {
    out_ << '\n';
    if (columns > kLongestRedraw) {
      line_.clear();
      lineColour_ = current_;
    }
    return;
  }
  const int width = std::max(1, columns_ ? columns_() : 80);
  // The cursor stays on the last column until the next character, so a line exactly as
  // wide as the terminal still takes one row.
  const std::size_t rowsAbove = columns == 0 ? 0 : (columns - 1) / static_cast<std::size_t>(width);
  out_ << '\r';
  if (rowsAbove > 0) out_ << "\x1b[" << rowsAbove << 'A';
  out_ << "\x1b[J";
}

void PanePrinter::PutLineBack() {
  if (line_.empty()) {
    if (terminal_ && current_ && *current_ != kBlack) out_ << AnsiColour(*current_);
    return;
  }
  if (!terminal_) {
    // A file keeps what was written: the line is written again only when more of it comes,
    // not after every status line.
    redrawPending_ = true;
    return;
  }
  if (lineColour_) out_ << AnsiColour(*lineColour_);
  out_ << line_;
}

void PanePrinter::BeforeStatus() {
  // Held until AfterStatus, so that no received text comes between.
  mutex_.lock();
  TakeLineAway();
  out_.flush();
}

void PanePrinter::AfterStatus() {
  PutLineBack();
  out_.flush();
  mutex_.unlock();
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
  std::lock_guard lock(mutex_);
  if (heldBreak_) {
    heldBreak_ = false;
    Write("\n");
  }
  if (!written_) return;
  out_.flush();
  written_ = false;
}

void PanePrinter::Finish() {
  Flush();
  std::lock_guard lock(mutex_);
  if (terminal_ && current_) {
    out_ << kAnsiReset;
    current_.reset();
    out_.flush();
  }
}

}  // namespace dalmire
