/*
 * Checks how Windows-1252 text from the air is turned into UTF-8 that cannot steer the terminal,
 * how colours become escapes, and how StatusWriter lays out notes, messages and blocks and passes
 * them to its observer.
 */
#include "term/terminal_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace dalmire {
namespace {

TEST(TerminalTextTest, NothingFromTheAirReachesTheTerminalAsAControl) {
  struct Case {
    std::string cp1252;
    std::string utf8;
  };
  // Tab and line feed pass, backspace and carriage return vanish, and other controls, like the
  // unassigned byte 81, become EF BF BD, the replacement character. With its escape byte replaced,
  // "[2J" is mere text. The string with a zero byte needs its explicit length, or it would end
  // after "x".
  const Case cases[] = {
      {"\nQ2BBB:snr=7dB  ", "\nQ2BBB:snr=7dB  "},
      {"a\tb", "a\tb"},
      {"  \b  ", "    "},
      {"line\r\n", "line\n"},
      {"\x1b[2J", "\xEF\xBF\xBD[2J"},
      {std::string("x\0y", 3), "x\xEF\xBF\xBDy"},
      {"\x7f\x07", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\x80 \xE9 \x81 \xFF", "\xE2\x82\xAC \xC3\xA9 \xEF\xBF\xBD \xC3\xBF"},
  };
  for (const auto& c : cases) EXPECT_EQ(TerminalText(c.cp1252), c.utf8) << c.cp1252;
}

TEST(TerminalTextTest, ColoursAsTrueColourEscapesAndBlackAsTheTerminalDefault) {
  EXPECT_EQ(AnsiColour({220, 0, 0}), "\x1b[38;2;220;0;0m");
  EXPECT_EQ(AnsiColour({0, 0, 255}), "\x1b[38;2;0;0;255m");
  EXPECT_EQ(AnsiColour(kBlack), "\x1b[39m");
}

TEST(StatusWriterTest, LinesOfTheirOwnKinds) {
  std::ostringstream out;
  StatusWriter status(out);
  status.Note("receiving");
  status.Message("Comport Error", "Error Clearing DTR");
  status.Message("ALERT", "At  07/03/2021, 09:05, Q2BBB sent:fire\non\x1b[0m the hill");
  status.Block("one\ntwo");
  status.Block("three\n");
  // A break inside a message turns into a space, keeping it on one line. A block keeps its breaks
  // and gains a final one only if it has none.
  EXPECT_EQ(out.str(),
            "dalmire-station: receiving\n"
            "[Comport Error] Error Clearing DTR\n"
            "[ALERT] At  07/03/2021, 09:05, Q2BBB sent:fire on\xEF\xBF\xBD[0m the hill\n"
            "one\ntwo\nthree\n");
}

// Notes and messages reach the network interface as the operator reads them; plain blocks
// (help, lists) are the terminal's own.
TEST(StatusWriterTest, TellsItsObserverEachNoteAndMessage) {
  std::ostringstream out;
  StatusWriter status(out);
  std::vector<std::string> told;
  status.SetObserver([&](std::string_view caption, std::string_view line) {
    told.push_back(std::string(caption) + "|" + std::string(line));
  });
  status.Note("receiving");
  status.Message("ALERT", "Q2BBB sent:fire\non the hill");
  status.Block("one\ntwo");
  // An empty function removes the observer, so the next note goes to the stream alone.
  status.SetObserver({});
  status.Note("not told");
  EXPECT_EQ(told, (std::vector<std::string>{"|receiving", "ALERT|Q2BBB sent:fire on the hill"}));
}

}  // namespace
}  // namespace dalmire
