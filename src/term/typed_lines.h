// The operator's typed lines on their way to the air, one transmission each, never joined.
// A line goes at once when the channel is clear and nothing else waits to go. Otherwise it
// waits its turn, and when its turn comes it waits for a clear channel on the station's own
// listen-before-transmit timer, as automatic replies do, which gives up after the set number
// of busy ticks. Text the operator put into the transmit text by command (/qtc, /qth) goes
// with the next line, as in the window. Main loop thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "station/station.h"
#include "term/terminal_text.h"

namespace dalmire {

class TypedLines {
 public:
  TypedLines(Station& station, StatusWriter& status) : station_(station), status_(status) {}

  // A line as typed (Windows-1252), without its line break.
  void Add(std::string line);
  // At every turn of the main loop, after the station's requests are drained: tells what
  // became of the line on its way and starts the next.
  void Poll();
  // "/clear": drops every line that waits, the one waiting for the channel included; the
  // number dropped.
  std::size_t Clear();
  // Lines not yet on the air.
  std::size_t Waiting() const;

 private:
  struct Line {
    std::string text;
    bool told = false;  // "waiting for a clear channel" said
  };
  void StartNext();
  void TellWaiting(std::string_view text);

  Station& station_;
  StatusWriter& status_;
  std::deque<Line> queue_;
  std::optional<std::string> current_;  // in the transmit text, waiting or on the air
  bool onAir_ = false;
};

}  // namespace dalmire
