// The soak run's bookkeeping and checks: what each station showed (stores, their
// acknowledgements, the lamps), what was sent to be stored where, and the figures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/ether.h"
#include "station/control_ids.h"
#include "station/pane_view.h"

namespace dalmire::soak {

constexpr std::int64_t kSecond = kSimRate;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr Colour kDirectedBlue{0, 0, 255};
inline constexpr const char* kCalls[] = {"A1AA", "B2BB", "C3CC"};
constexpr int kStations = 3;

std::string ReadFile(const std::filesystem::path& path);

// A line that a station stored, as its receive screen showed the store frame.
struct StoredLine {
  std::string from;
  std::string name;
  std::string text;  // the line without its line feed
  std::int64_t at = 0;
};

// Watches one station's window: directed text in the receive screen, the lamps.
class Watch : public PaneView {
 public:
  struct StoreShown {
    std::string text;  // "\n" CALL ":[" ...
    bool stored = false;
  };

  void OnTextReplaced(PaneId pane, std::size_t, std::size_t, std::string_view text,
                      Colour colour) override {
    if (pane != PaneId::kRxScreen || !(colour == kDirectedBlue)) return;
    lastWasStore = false;
    if (text.size() < 2 || text[0] != '\n') return;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return;
    // An acknowledgement: "\n" CALL ":ack", then the trailer or whatever followed it.
    if (text.substr(colon + 1, 3) == "ack" &&
        (text.size() == colon + 4 || text[colon + 4] == ' ')) {
      acks.emplace_back(text.substr(1, colon - 1));
    }
    // A store frame is shown from its "[".
    if (text.substr(colon + 1, 1) == "[") {
      stores.push_back({std::string(text), false});
      lastWasStore = true;
    }
  }
  void OnPicture(int control, PictureState state) override {
    if (control == kIdActive && state == PictureState::kGreen) ++headers;
    // The file service lights the message lamp right after showing a store it wrote.
    if (control == kIdMsgRx && state == PictureState::kOn) {
      if (lastWasStore) {
        stores.back().stored = true;
      } else {
        ++lampsWithoutStore;
      }
      lastWasStore = false;
    }
  }

  std::vector<StoreShown> stores;
  std::vector<std::string> acks;
  bool lastWasStore = false;
  long headers = 0;
  long lampsWithoutStore = 0;
};

struct Figures {
  long operatorFrames = 0;
  long automaticFrames = 0;
  long repliesQueued = 0;
  long repliesSent = 0;
  long givenUp = 0;
  long operatorDropped = 0;  // typed text that met a busy channel until the busy rule gave up
  long emptyGiveUps = 0;     // the busy rule with nothing in the box
  long headers = 0;
  long storesWritten = 0;
  long storesVerified = 0;
  long acksHeard = 0;
  long acksIntact = 0;
  long acksGarbled = 0;  // the store arrived damaged on the air: stored as received
  long acksNoName = 0;   // its "]" was lost on the air: acknowledged, nothing stored
  long acksUnmatched = 0;
  long alerts = 0;
  std::vector<std::string> violations;
};

// A line sent to be stored at another station, not yet acknowledged.
struct Outstanding {
  std::string name;
  std::string line;
  std::int64_t at = 0;
};

class Ledger {
 public:
  // `folder` gives station i's folder; `violation` is told each check that fails.
  Ledger(std::function<std::filesystem::path(int)> folder,
         std::function<void(const std::string&)> violation)
      : folder_(std::move(folder)), violation_(std::move(violation)) {}

  void NoteStores(int i, const std::string& sent, std::int64_t now);
  void CheckStore(int i, const std::string& shown, std::int64_t now);
  void CheckAck(int i, const std::string& from, std::int64_t now);
  // Checks what station i's watch saw since the last call, and clears it.
  void TakeWatch(int i, Watch& watch, std::int64_t now);

  Figures figures;
  std::map<std::pair<int, int>, Outstanding> outstanding;  // (sender, receiver)
  std::vector<std::pair<int, StoredLine>> stored;
  std::vector<std::pair<int, StoredLine>> unstored;  // store frames shown, nothing written

 private:
  std::function<std::filesystem::path(int)> folder_;
  std::function<void(const std::string&)> violation_;
};

}  // namespace dalmire::soak
