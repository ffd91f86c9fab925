/*
 * Edits the three text panes through StationPanes' direct calls, which take effect at once and
 * need no Drain(). Loops over PaneId hold all three panes to the same rules for selection,
 * clamping and caret, with PaneText and PaneSelection fetching the result from the right pane. The
 * remaining tests cover colour, which only the receive screen keeps per character, and use a
 * RecordingView to check what the view is told about each edit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station/colour.h"
#include "recording_view.h"
#include "station/panes.h"

namespace dalmire {
namespace {

// There is no default label, so a compiler that warns about unhandled enumerators can point out a
// pane added later. The final return covers a value outside the enumeration.
std::string PaneText(StationPanes& panes, PaneId pane) {
  switch (pane) {
    case PaneId::kTxBox:
      return panes.Tx().Text();
    case PaneId::kRxScreen:
      return panes.ReceiveScreen().Text();
    case PaneId::kMonitorScreen:
      return panes.Monitor().Text();
  }
  return {};
}

// The selection is returned as the pane holds it, so one made backwards still has its first end
// greater than its second.
Selection PaneSelection(StationPanes& panes, PaneId pane) {
  switch (pane) {
    case PaneId::kTxBox:
      return panes.Tx().GetSelection();
    case PaneId::kRxScreen:
      return panes.ReceiveScreen().GetSelection();
    case PaneId::kMonitorScreen:
      return panes.Monitor().GetSelection();
  }
  return {};
}

struct InsertCase {
  const char* name;
  std::string initial;
  // Given to SetSelection unchanged: they may run backwards or lie past the end of the text.
  std::size_t from, to;
  std::string inserted;
  std::string expected;
  std::size_t caret;
};

TEST(PaneTextTest, InsertAtCaretReplacesSelectionAndLeavesCaretAfterIt) {
  // For "end clamped", 1 to 99 on "abc" becomes 1 to 3, so "bc" gives way to "Z" and the caret
  // lands at 2. For "both ends clamped", 50 and 60 both become 3, an empty selection at the end,
  // so "!" is added and the caret is at 4. A backward range replaces the same characters as the
  // forward one.
  const std::vector<InsertCase> cases = {
      {"selected range", "hello world", 6, 11, "there", "hello there", 11},
      {"backward range", "hello world", 11, 6, "there", "hello there", 11},
      {"insertion point", "abcd", 2, 2, "XY", "abXYcd", 4},
      {"end clamped", "abc", 1, 99, "Z", "aZ", 2},
      {"both ends clamped", "abc", 50, 60, "!", "abc!", 4},
      {"empty text deletes", "abcdef", 1, 3, "", "adef", 1},
      {"8-bit bytes", "caf\xE9", 4, 4, "\x80", "caf\xE9\x80", 5},
  };
  for (PaneId pane : {PaneId::kTxBox, PaneId::kRxScreen, PaneId::kMonitorScreen}) {
    for (const InsertCase& c : cases) {
      SCOPED_TRACE(station_test::PaneName(pane) + ": " + c.name);
      // New panes for each case, so no text or caret carries over from the one before.
      StationPanes panes;
      panes.AppendToPane(pane, c.initial);
      panes.SetSelection(pane, c.from, c.to);
      panes.InsertAtCaret(pane, c.inserted);
      EXPECT_EQ(PaneText(panes, pane), c.expected);
      EXPECT_EQ(panes.PaneLength(pane), c.expected.size());
      EXPECT_EQ(PaneSelection(panes, pane), (Selection{c.caret, c.caret}));
    }
  }
}

TEST(PaneTextTest, SetSelectionClampsAndCaretToEndSelectsLength) {
  StationPanes panes;
  for (PaneId pane : {PaneId::kTxBox, PaneId::kRxScreen, PaneId::kMonitorScreen}) {
    SCOPED_TRACE(station_test::PaneName(pane));
    panes.AppendToPane(pane, "abcdef");
    // Each end is clamped by itself and the two aren't swapped: on six characters 9 becomes 6 and
    // 2 stays, giving 6 to 2.
    panes.SetSelection(pane, 9, 2);
    EXPECT_EQ(PaneSelection(panes, pane), (Selection{6, 2}));
    panes.CaretToEnd(pane);
    EXPECT_EQ(PaneSelection(panes, pane), (Selection{6, 6}));
  }
  // The second end is exclusive: 1 to 4 of "abcdef" covers "bcd".
  panes.SetSelection(PaneId::kRxScreen, 1, 4);
  EXPECT_EQ(panes.ReceiveScreen().SelectedText(), "bcd");
}

TEST(PaneTextTest, RxScreenKeepsOneColourPerCharacter) {
  constexpr Colour kBlue{0, 0, 255};
  StationPanes panes;
  station_test::RecordingView view;
  panes.SetView(&view);

  panes.AppendToPane(PaneId::kRxScreen, "ab", kSentRed);
  panes.AppendToPane(PaneId::kRxScreen, "c", kReceivedGreen);
  panes.AppendToPane(PaneId::kRxScreen, "d");  // no colour: keeps the last one
  EXPECT_EQ(panes.ReceiveScreen().Colours(),
            (std::vector<Colour>{kSentRed, kSentRed, kReceivedGreen, kReceivedGreen}));

  panes.SetSelection(PaneId::kRxScreen, 1, 3);
  // With characters selected, this recolours them in place and also sets the colour that the
  // insert below takes.
  panes.SetInsertColour(PaneId::kRxScreen, kBlue);
  EXPECT_EQ(panes.ReceiveScreen().Colours(),
            (std::vector<Colour>{kSentRed, kBlue, kBlue, kReceivedGreen}));

  // Replaces the two selected characters with three, so the colour list must grow by one along
  // with the text. The append that follows goes to the end, at position 5, wherever the caret is.
  panes.InsertAtCaret(PaneId::kRxScreen, "XYZ");
  panes.AppendToPane(PaneId::kRxScreen, "e", kSentRed);
  EXPECT_EQ(panes.ReceiveScreen().Text(), "aXYZde");
  EXPECT_EQ(panes.ReceiveScreen().Colours(),
            (std::vector<Colour>{kSentRed, kBlue, kBlue, kBlue, kReceivedGreen, kSentRed}));

  // Appends also ask the view to scroll, while the insert at the caret doesn't. The uncoloured 'd'
  // is reported with the green it took over from 'c'.
  EXPECT_EQ(view.log, (std::vector<std::string>{
                          "text rx 0 0 'ab' 220,0,0",
                          "scroll rx",
                          "text rx 2 0 'c' 0,120,0",
                          "scroll rx",
                          "text rx 3 0 'd' 0,120,0",
                          "scroll rx",
                          "selection rx 1-3",
                          "colours rx 1-3 0,0,255",
                          "text rx 1 2 'XYZ' 0,0,255",
                          "text rx 5 0 'e' 220,0,0",
                          "scroll rx",
                      }));
}

TEST(PaneTextTest, ColourIsIgnoredOutsideTheRxScreen) {
  StationPanes panes;
  station_test::RecordingView view;
  panes.SetView(&view);
  panes.AppendToPane(PaneId::kMonitorScreen, "m", kSentRed);
  panes.SetInsertColour(PaneId::kMonitorScreen, kSentRed);
  panes.SetInsertColour(PaneId::kTxBox, kSentRed);
  EXPECT_EQ(panes.Monitor().Text(), "m");
  // The red given to the append is reported as black, and the two SetInsertColour calls leave no
  // entry at all.
  EXPECT_EQ(view.log, (std::vector<std::string>{"text monitor 0 0 'm' 0,0,0", "scroll monitor"}));
}

}  // namespace
}  // namespace dalmire
