/*
 * Tests the text box shared by the transmitter, which takes bytes from the front, and a view,
 * which edits from a snapshot that may be out of date. The box counts the bytes taken; an edit
 * that passes the count from its snapshot is moved back by the bytes taken since then. First come
 * single calls in a fixed order, then two threads doing both at once.
 */
#include "station/tx_box.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace dalmire {
namespace {

struct TakeCase {
  const char* name;
  std::string initial;
  std::size_t from, to;
  int taken;
  std::string remaining;
};

TEST(TxBoxTest, TakeFirstReturnsFirstByteAndLeavesCaretAtEnd) {
  const std::vector<TakeCase> cases = {
      {"selection in the middle", "abc", 1, 2, 'a', "bc"},
      {"caret at start", "abc", 0, 0, 'a', "bc"},
      {"last byte", "x", 0, 1, 'x', ""},
      {"8-bit byte is not negative", "\xE9z", 2, 2, 0xE9, "z"},
      {"empty box", "", 0, 0, -1, ""},
  };
  for (const TakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TxBox tx;
    tx.SetText(c.initial);
    tx.SetSelection(c.from, c.to);
    const std::uint64_t before = tx.Version();
    EXPECT_EQ(tx.PeekFirst(), c.taken);
    EXPECT_EQ(tx.TakeFirst(), c.taken);
    EXPECT_EQ(tx.Text(), c.remaining);
    // The caret goes to the end whatever was selected before, even when the box was empty and
    // nothing was taken.
    EXPECT_EQ(tx.GetSelection(), (Selection{c.remaining.size(), c.remaining.size()}));
    // Only a real removal tells the view to refresh.
    EXPECT_EQ(tx.Version(), c.taken >= 0 ? before + 1 : before);
  }
}

struct ViewEditCase {
  const char* name;
  int takenSince;  // bytes the transmitter took after the view's snapshot of "hello"
  std::size_t position, removed;
  std::string inserted;
  std::string expected;
  std::size_t caret;
};

// Both ends of the edited range move back by the bytes taken and stop at 0. In "range reaching
// into sent bytes" the view removes 1 to 4 of "hello"; with two bytes taken that becomes 0 to 2,
// so "ll" goes from "llo" and "o" is left.
TEST(TxBoxTest, ViewEditsAreShiftedByBytesTakenSinceItsSnapshot) {
  const std::vector<ViewEditCase> cases = {
      {"nothing taken", 0, 5, 0, "!", "hello!", 6},
      {"typing at the end", 2, 5, 0, "!", "llo!", 4},
      {"replacing in the middle", 2, 2, 1, "L", "Llo", 1},
      {"deleting a byte already sent", 2, 0, 1, "", "llo", 0},
      {"range reaching into sent bytes", 2, 1, 3, "", "o", 0},
      {"everything taken", 5, 5, 0, "!", "!", 1},
  };
  for (const ViewEditCase& c : cases) {
    SCOPED_TRACE(c.name);
    TxBox tx;
    tx.SetText("hello");
    const TxBox::Snapshot view = tx.GetSnapshot();
    for (int i = 0; i < c.takenSince; ++i) tx.TakeFirst();
    tx.ApplyEdit(c.position, c.removed, c.inserted, view.taken);
    EXPECT_EQ(tx.Text(), c.expected);
    EXPECT_EQ(tx.GetSelection(), (Selection{c.caret, c.caret}));
  }
}

TEST(TxBoxTest, ViewSelectionIsShiftedAndPresentPositionsAreNot) {
  TxBox tx;
  tx.SetText("hello");
  const TxBox::Snapshot view = tx.GetSnapshot();
  tx.TakeFirst();
  tx.TakeFirst();
  // With the snapshot's count the positions 3 and 5 become 1 and 3; without it, as in the
  // ApplyEdit below, positions apply to the present text.
  tx.SetSelection(3, 5, view.taken);  // "lo" in the view's "hello"
  EXPECT_EQ(tx.GetSelection(), (Selection{1, 3}));
  tx.ApplyEdit(1, 0, "-");  // present coordinates: "llo"
  EXPECT_EQ(tx.Text(), "l-lo");
  EXPECT_EQ(tx.Taken(), 2u);
}

// A caller can tell its own change from a later one by comparing the returned version with the
// current one: taking a byte moves the version past v2.
TEST(TxBoxTest, EveryChangeReturnsTheVersionItProduced) {
  TxBox tx;
  const std::uint64_t v1 = tx.SetText("ab");
  const std::uint64_t v2 = tx.ApplyEdit(2, 0, "c");
  EXPECT_GT(v2, v1);
  EXPECT_EQ(tx.Version(), v2);
  tx.TakeFirst();
  const TxBox::Snapshot snapshot = tx.GetSnapshot();
  EXPECT_GT(snapshot.version, v2);
  EXPECT_EQ(snapshot.text, "bc");
  EXPECT_EQ(snapshot.taken, 1u);
}

std::string TypedSequence(std::size_t length) {
  std::string typed(length, '\0');
  for (std::size_t i = 0; i < length; ++i) {
    // Neighbouring bytes differ and the pattern repeats only after 896 bytes, far more than a
    // chunk of at most 7, so a lost, doubled or swapped piece shows up.
    typed[i] = static_cast<char>((i * 131 + i / 7) % 256);
  }
  return typed;
}

// One thread types at the end, as a lagging view (ApplyEdit with its own positions) and as
// the GUI (InsertAtCaret); another takes from the front. Whatever the interleaving, what was
// taken followed by what is left must be exactly what was typed.
TEST(TxBoxTest, TypingWhileTakingLosesDuplicatesAndReordersNothing) {
  constexpr std::size_t kLength = 60000;
  const std::string typed = TypedSequence(kLength);
  TxBox tx;
  std::atomic<bool> typingDone{false};
  std::atomic<std::size_t> peekMismatches{0};
  std::string taken;
  taken.reserve(kLength);

  std::thread taker([&] {
    // Goes on after the typing ends until half the bytes are taken, so a slow start cannot leave
    // the test without any real taking. It stops in the end because more than half are typed.
    while (!typingDone.load() || taken.size() < kLength / 2) {
      const int peeked = tx.PeekFirst();
      const int c = tx.TakeFirst();
      // Only this thread removes, and typing only appends, so the front cannot change.
      if (peeked >= 0 && c != peeked) peekMismatches.fetch_add(1);
      if (c >= 0) {
        taken.push_back(static_cast<char>(c));
      } else {
        std::this_thread::yield();
      }
    }
  });

  std::thread typist([&] {
    TxBox::Snapshot view = tx.GetSnapshot();
    std::size_t viewLength = view.text.size();
    std::size_t next = 0;
    for (std::size_t round = 0; next < kLength; ++round) {
      const std::size_t chunk = std::min<std::size_t>(1 + round % 7, kLength - next);
      const std::string_view piece = std::string_view(typed).substr(next, chunk);
      next += chunk;
      if (round % 3 == 2) {
        // Relies on the caret being at the end, where takes and the other branch both leave it.
        tx.InsertAtCaret(piece);
        view = tx.GetSnapshot();
        viewLength = view.text.size();
      } else {
        // viewLength ignores what was taken since the snapshot; view.taken lets the box correct
        // for that, so the piece still lands at the real end. The two must come from the same
        // snapshot.
        tx.ApplyEdit(viewLength, 0, piece, view.taken);
        viewLength += chunk;
        tx.SetSelection(viewLength, viewLength, view.taken);
      }
      if (round % 16 == 0) {
        view = tx.GetSnapshot();
        viewLength = view.text.size();
      }
    }
    typingDone.store(true);
  });

  // Both threads must have ended before taken, which has no lock, is read here.
  typist.join();
  taker.join();
  const std::string remaining = tx.Text();
  EXPECT_EQ(peekMismatches.load(), 0u);
  EXPECT_GE(taken.size(), kLength / 2);
  EXPECT_EQ(tx.Taken(), taken.size());
  ASSERT_EQ(taken.size() + remaining.size(), kLength);
  // Compared inside EXPECT_TRUE so that a failure does not print 60000 bytes.
  EXPECT_TRUE(taken + remaining == typed);
  EXPECT_EQ(tx.GetSelection(), (Selection{remaining.size(), remaining.size()}));
}

}  // namespace
}  // namespace dalmire
