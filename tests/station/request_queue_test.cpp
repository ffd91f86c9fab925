/*
 * Posts requests into a RequestQueue, drains them on the test's thread and compares the order, the
 * fields and the number dropped. Describe turns a request into one line and DrainAll gathers those
 * lines, copying the text inside the handler because draining gives its space back to the queue.
 * Queues with a tiny ring or text arena reach their limits after a few posts. The last test has
 * two threads posting while a third drains.
 */
#include "station/request_queue.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "recording_view.h"

namespace dalmire {
namespace {

// The line holds kind, pane, id, from-to, picture state, colour and quoted text for every kind.
// Fields a kind does not use show their defaults, so "click rx 309 0-0 0 none ''" also proves that
// nothing stray was set; rx there is just the default pane. The typed op value is not included and
// is checked in a test of its own.
std::string Describe(const Request& r) {
  std::string out;
  switch (r.kind) {
    case RequestKind::kAppendToPane:
      out = "append";
      break;
    case RequestKind::kInsertAtCaret:
      out = "insert";
      break;
    case RequestKind::kSetSelection:
      out = "select";
      break;
    case RequestKind::kSetInsertColour:
      out = "colour";
      break;
    case RequestKind::kScrollCaretIntoView:
      out = "scroll";
      break;
    case RequestKind::kFocusTxBox:
      out = "focus";
      break;
    case RequestKind::kShowPicture:
      out = "picture";
      break;
    case RequestKind::kClick:
      out = "click";
      break;
    case RequestKind::kCommand:
      out = "command";
      break;
    case RequestKind::kHeardAppend:
      out = "heard+";
      break;
    case RequestKind::kStationOp:
      out = "op";
      break;
    case RequestKind::kHeardRemove:
      out = "heard-";
      break;
    case RequestKind::kHeardSelect:
      out = "heard=";
      break;
  }
  out += " " + station_test::PaneName(r.pane) + " " + std::to_string(r.id) + " " +
         std::to_string(r.from) + "-" + std::to_string(r.to) + " " +
         std::to_string(static_cast<int>(r.picture)) + " " +
         (r.colour ? station_test::ColourName(*r.colour) : "none") + " '" + std::string(r.text) +
         "'";
  return out;
}

std::vector<std::string> DrainAll(RequestQueue& queue) {
  std::vector<std::string> out;
  queue.Drain([&](const Request& r) { out.push_back(Describe(r)); });
  return out;
}

// Station operations keep their values whole: no packing into integers, any size.
TEST(RequestQueueTest, StationOperationsArriveWithTheirTypedValues) {
  RequestQueue queue;
  // Both values are above 65535, so storing either in 16 bits would show up as a wrong number.
  queue.PostStationOp(ops::Tone{100000, 70000});
  queue.PostStationOp(ops::AlertAck{12345}, "Q2BBB");
  queue.PostStationOp(ops::PictureLine{479});
  queue.PostStationOp(ops::OfferHeard{}, "Q3CCC");
  std::vector<std::string> got;
  queue.Drain([&](const Request& r) {
    // A failed ASSERT inside the lambda leaves only the lambda. The drain goes on, and the missing
    // entry then also fails the comparison at the end.
    ASSERT_EQ(r.kind, RequestKind::kStationOp);
    std::string d;
    if (const auto* o = std::get_if<ops::Tone>(&r.op)) {
      d = "tone " + std::to_string(o->hz) + " " + std::to_string(o->ms);
    } else if (const auto* a = std::get_if<ops::AlertAck>(&r.op)) {
      d = "ack " + std::to_string(a->delayMs);
    } else if (const auto* l = std::get_if<ops::PictureLine>(&r.op)) {
      d = "line " + std::to_string(l->row);
    } else if (std::holds_alternative<ops::OfferHeard>(r.op)) {
      d = "heard";
    }
    got.push_back(d + " '" + std::string(r.text) + "'");
  });
  EXPECT_EQ(got, (std::vector<std::string>{"tone 100000 70000 ''", "ack 12345 'Q2BBB'",
                                           "line 479 ''", "heard 'Q3CCC'"}));
}

TEST(RequestQueueTest, EveryRequestComesBackInOrderWithItsFields) {
  RequestQueue queue;
  queue.PostAppendToPane(PaneId::kRxScreen, "de W1AW", kReceivedGreen);
  // A lone byte above 127 is not valid UTF-8 and must still come out unchanged. With no colour
  // given, the request carries none, which differs from carrying black.
  queue.PostAppendToPane(PaneId::kMonitorScreen, "\xE9");
  queue.PostInsertAtCaret(PaneId::kTxBox, "CQ");
  // The ends are given in reverse on purpose: the queue must hand over 4-2 and not sort it.
  queue.PostSetSelection(PaneId::kRxScreen, 4, 2);
  queue.PostSetInsertColour(PaneId::kRxScreen, kSentRed);
  queue.PostScrollCaretIntoView(PaneId::kMonitorScreen);
  queue.PostFocusTxBox();
  queue.PostShowPicture(319, PictureState::kGreen);
  queue.PostClick(309);
  queue.SendCommand(3214);
  queue.PostHeardAppend("K1ABC");
  // The index of a heard-list entry travels in the from field, so it appears below as 3-0 and not
  // as the id.
  queue.PostHeardRemove(3);
  queue.PostHeardSelect(2);
  EXPECT_EQ(queue.Pending(), 13u);

  EXPECT_EQ(DrainAll(queue), (std::vector<std::string>{
                                 "append rx 0 0-0 0 0,120,0 'de W1AW'",
                                 "append monitor 0 0-0 0 none '\xE9'",
                                 "insert tx 0 0-0 0 none 'CQ'",
                                 "select rx 0 4-2 0 none ''",
                                 "colour rx 0 0-0 0 220,0,0 ''",
                                 "scroll monitor 0 0-0 0 none ''",
                                 "focus tx 0 0-0 0 none ''",
                                 "picture rx 319 0-0 2 none ''",
                                 "click rx 309 0-0 0 none ''",
                                 "command rx 3214 0-0 0 none ''",
                                 "heard+ rx 0 0-0 0 none 'K1ABC'",
                                 "heard- rx 0 3-0 0 none ''",
                                 "heard= rx 0 2-0 0 none ''",
                             }));
  EXPECT_EQ(queue.Pending(), 0u);
  EXPECT_EQ(queue.Dropped(), 0u);
}

struct OverflowCase {
  const char* name;
  // capacity limits the number of waiting requests and arenaBytes the total text they hold; either
  // one can run out first.
  std::size_t capacity, arenaBytes;
  std::function<void(RequestQueue&)> post;
  std::uint64_t dropped;
  std::vector<std::string> delivered;
};

TEST(RequestQueueTest, FullQueueDropsAndCountsButKeepsWhatFitted) {
  const std::vector<OverflowCase> cases = {
      {"ring full",
       3,
       64,
       [](RequestQueue& q) {
         for (int id = 1; id <= 5; ++id) q.PostClick(id);
       },
       2,
       {"click rx 1 0-0 0 none ''", "click rx 2 0-0 0 none ''", "click rx 3 0-0 0 none ''"}},
      {"arena full",
       16,
       8,
       [](RequestQueue& q) {
         // Five and three bytes fill the arena of eight exactly, so "ij" is dropped although the
         // ring still has room.
         q.PostAppendToPane(PaneId::kRxScreen, "abcde");
         q.PostAppendToPane(PaneId::kRxScreen, "fgh");
         q.PostAppendToPane(PaneId::kRxScreen, "ij");
         q.PostClick(7);  // needs no text, so still fits
       },
       1,
       {"append rx 0 0-0 0 none 'abcde'", "append rx 0 0-0 0 none 'fgh'",
        "click rx 7 0-0 0 none ''"}},
      {"text larger than the arena",
       16,
       8,
       [](RequestQueue& q) {
         // Nine bytes can never fit in eight, even when the queue is empty. The refused post must
         // use up no space, or the eight bytes that follow would not fit either.
         q.PostHeardAppend("123456789");
         q.PostHeardAppend("12345678");
       },
       1,
       {"heard+ rx 0 0-0 0 none '12345678'"}},
  };
  for (const OverflowCase& c : cases) {
    SCOPED_TRACE(c.name);
    RequestQueue queue(c.capacity, c.arenaBytes);
    c.post(queue);
    EXPECT_EQ(queue.Dropped(), c.dropped);
    EXPECT_EQ(DrainAll(queue), c.delivered);
    // Draining frees the space again.
    EXPECT_TRUE(queue.PostAppendToPane(PaneId::kTxBox, "ok"));
    EXPECT_EQ(DrainAll(queue), (std::vector<std::string>{"append tx 0 0-0 0 none 'ok'"}));
    // The count covers the queue's whole life; neither draining nor a later successful post resets
    // it.
    EXPECT_EQ(queue.Dropped(), c.dropped);
  }
}

TEST(RequestQueueTest, TextWrapsPastTheEndOfTheArenaIntact) {
  RequestQueue queue(16, 8);
  ASSERT_TRUE(queue.PostAppendToPane(PaneId::kRxScreen, "abc"));
  std::vector<std::string> first;
  queue.Drain([&](const Request& r) {
    first.push_back(std::string(r.text));
    // Posted during the drain: lands behind "abc" and waits for the next drain.
    queue.PostAppendToPane(PaneId::kRxScreen, "defg");
  });
  EXPECT_EQ(first, (std::vector<std::string>{"abc"}));
  // Bytes 3-6 are in use; three more do not fit before the end, so they start at 0.
  ASSERT_TRUE(queue.PostAppendToPane(PaneId::kRxScreen, "hij"));
  // Bytes 0-2 and 3-6 are now both taken. Byte 7 was skipped when the text wrapped and cannot be
  // used until the queue has moved past it, so even one byte is refused.
  EXPECT_FALSE(queue.PostAppendToPane(PaneId::kRxScreen, "k"));
  EXPECT_EQ(DrainAll(queue), (std::vector<std::string>{"append rx 0 0-0 0 none 'defg'",
                                                       "append rx 0 0-0 0 none 'hij'"}));
  // Once empty, the whole arena is available in one piece.
  EXPECT_TRUE(queue.PostAppendToPane(PaneId::kRxScreen, "12345678"));
  EXPECT_EQ(DrainAll(queue), (std::vector<std::string>{"append rx 0 0-0 0 none '12345678'"}));
  // Only "k" was dropped; wrapping round and posting during a drain cost nothing.
  EXPECT_EQ(queue.Dropped(), 1u);
}

TEST(RequestQueueTest, DrainStartedInsideADrainDoesNothing) {
  RequestQueue queue;
  queue.PostClick(1);
  queue.PostClick(2);
  std::vector<int> seen;
  // Starts at a value no drain here could return, so the 0 checked below must come from the inner
  // call.
  std::size_t nested = 99;
  const std::size_t applied = queue.Drain([&](const Request& r) {
    seen.push_back(r.id);
    // Requests handled by the inner drain would appear as negative ids. The outer drain must still
    // deliver both itself, in order.
    nested = queue.Drain([&](const Request& inner) { seen.push_back(-inner.id); });
  });
  EXPECT_EQ(applied, 2u);
  EXPECT_EQ(nested, 0u);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

// Two producers post concurrently while this thread drains. Each producer's requests must
// arrive complete and in the order it posted them.
TEST(RequestQueueTest, ConcurrentProducersKeepTheirOwnOrder) {
  constexpr int kPerProducer = 5000;
  RequestQueue queue;
  auto produce = [&queue](char tag) {
    for (int i = 0; i < kPerProducer; ++i) {
      // Each text carries its producer's letter and a running number, such as a17, so a lost,
      // repeated or damaged request can be recognised.
      const std::string text = tag + std::to_string(i);
      queue.PostAppendToPane(PaneId::kRxScreen, text);
    }
  };
  std::thread a(produce, 'a');
  std::thread b(produce, 'b');
  std::vector<std::string> received;
  while (received.size() < 2 * kPerProducer) {
    // An empty drain gives up the processor so that the producers can run. The text is copied here
    // because it is valid only while the handler runs.
    if (queue.Drain([&](const Request& r) { received.emplace_back(r.text); }) == 0) {
      std::this_thread::yield();
    }
  }
  a.join();
  b.join();

  // Holds the number expected next from each producer. a0 b0 a1 passes, since the mix of the two
  // is left open, but a1 before a0 fails.
  std::vector<int> next = {0, 0};
  for (const std::string& text : received) {
    const int producer = text[0] == 'a' ? 0 : 1;
    EXPECT_EQ(text.substr(1), std::to_string(next[producer])) << text;
    ++next[producer];
  }
  EXPECT_EQ(next, (std::vector<int>{kPerProducer, kPerProducer}));
  EXPECT_EQ(queue.Dropped(), 0u);
}

}  // namespace
}  // namespace dalmire
