// Text on its way to a terminal. Much of it came over the air, so nothing in it may move
// the cursor or start an escape sequence.
#pragma once

#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "station/colour.h"

namespace dalmire {

// Windows-1252 to UTF-8. Line feeds and tabs stay; backspaces (the end mark of every
// frame) and carriage returns go; every other control character becomes U+FFFD.
std::string TerminalText(std::string_view cp1252);

// The escape that sets the foreground colour; black, the window's plain text, becomes the
// terminal's own colour so it stays readable on a dark background.
std::string AnsiColour(Colour colour);
inline constexpr char kAnsiReset[] = "\x1b[0m";

// What shares the screen with the status lines: before each one it takes its unfinished
// line away, after it puts the line back. Called with the status writer's lock held, from
// any thread that writes a status line.
class ScreenShare {
 public:
  virtual ~ScreenShare() = default;
  virtual void BeforeStatus() = 0;
  virtual void AfterStatus() = 0;
};

// Standard error, one whole line at a time from any thread.
class StatusWriter {
 public:
  explicit StatusWriter(std::ostream& out) : out_(out) {}
  // When standard output and standard error reach the same screen or file; nullptr ends it.
  void ShareScreen(ScreenShare* share);
  // A line of the program's own ("dalmire-station: ...").
  void Note(std::string_view text);
  // What a window would show in a message box: "[caption] text", on one line.
  void Message(std::string_view caption, std::string_view cp1252Text);
  // Lines as they are (already terminal text), each ending in a line feed.
  void Block(std::string_view text);
  // The terminal bell; callers ring it only when standard error is a terminal.
  void Bell();
  // Told each note and message as its line (terminal text, no line end) and the message's
  // caption, from the thread that writes it; empty to stop.
  using Observer = std::function<void(std::string_view caption, std::string_view line)>;
  void SetObserver(Observer observer);

 private:
  void Write(std::string_view text);
  void Tell(std::string_view caption, std::string_view line);

  std::mutex mutex_;
  std::ostream& out_;
  ScreenShare* share_ = nullptr;
  Observer observer_;
};

inline constexpr char kProgramName[] = "dalmire-station";

}  // namespace dalmire
