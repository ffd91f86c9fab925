/*
 * Turns Windows-1252 text into UTF-8 that cannot steer the terminal, and writes it as whole lines
 * under one lock. Note and Message first write the line, then hand it to the observer outside that
 * lock; Block and Bell do not reach the observer.
 */
#include "term/terminal_text.h"

#include "modem/cp1252.h"

namespace dalmire {

namespace {
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
}  // namespace

// Printable runs are converted whole, and each control byte ends a run. "OK", an escape byte,
// "[2J" and a backspace become "OK", U+FFFD and "[2J": without its escape byte the sequence is
// plain text.
std::string TerminalText(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size());
  std::size_t runStart = 0;
  auto flush = [&](std::size_t end) {
    if (end > runStart) out += Cp1252ToUtf8(cp1252.substr(runStart, end - runStart));
  };
  for (std::size_t i = 0; i < cp1252.size(); ++i) {
    const auto c = static_cast<unsigned char>(cp1252[i]);
    if (c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7F)) continue;
    flush(i);
    runStart = i + 1;
    if (c != '\b' && c != '\r') out += kReplacement;
  }
  flush(cp1252.size());
  return out;
}

std::string AnsiColour(Colour colour) {
  if (colour == kBlack) return "\x1b[39m";
  return "\x1b[38;2;" + std::to_string(colour.r) + ";" + std::to_string(colour.g) + ";" +
         std::to_string(colour.b) + "m";
}

void StatusWriter::ShareScreen(ScreenShare* share) {
  std::lock_guard lock(mutex_);
  share_ = share;
}

// The lock spans both ScreenShare calls, so no other line gets between them. A ScreenShare must
// not write through this object, as the mutex is not recursive.
void StatusWriter::Write(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (share_ != nullptr) share_->BeforeStatus();
  out_ << text;
  out_.flush();
  if (share_ != nullptr) share_->AfterStatus();
}

void StatusWriter::SetObserver(Observer observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void StatusWriter::Tell(std::string_view caption, std::string_view line) {
  // Calling a copy with the lock released lets an observer write a status line or replace itself
  // without a deadlock.
  Observer observer;
  {
    std::lock_guard lock(mutex_);
    observer = observer_;
  }
  if (observer) observer(caption, line);
}

void StatusWriter::Note(std::string_view text) {
  std::string line = kProgramName;
  line += ": ";
  line += text;
  line += '\n';
  Write(line);
  Tell({}, text);
}

void StatusWriter::Message(std::string_view caption, std::string_view cp1252Text) {
  std::string text = TerminalText(cp1252Text);
  // Bytes below 0x80 never occur inside a multi-byte UTF-8 character, so replacing them one by one
  // is sound after the conversion.
  for (char& c : text) {
    if (c == '\n' || c == '\t') c = ' ';
  }
  const std::string shownCaption = TerminalText(caption);
  Write('[' + shownCaption + "] " + text + '\n');
  Tell(shownCaption, text);
}

void StatusWriter::Block(std::string_view text) {
  std::string lines(text);
  if (lines.empty()) return;
  if (lines.back() != '\n') lines += '\n';
  Write(lines);
}

void StatusWriter::Bell() {
  std::lock_guard lock(mutex_);
  out_ << '\a';
  out_.flush();
}

}  // namespace dalmire
