/*
 * Checks that a line sent to be stored at another station ends up in that station's file.
 * NoteStores records the sent line under sender and receiver, and TakeWatch goes through what a
 * station's window showed, handing written stores to CheckStore and acknowledgements to CheckAck.
 * For a line that arrived damaged, CheckAck looks among the receiver's recorded stores, so the
 * receiver's watch has to be taken before the sender's acknowledgement is checked. Counts go to
 * figures, failed checks to violation_.
 */
#include "tools/soak_checker.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace dalmire::soak {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty, so a search for a line in it fails.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The parts of a transmission that store a line at another station: CALL "#[" name "]"
// text, the text running to the end mark.
void Ledger::NoteStores(int i, const std::string& sent, std::int64_t now) {
  const std::size_t end = sent.rfind('\b');
  for (std::size_t at = sent.find("#["); at != std::string::npos; at = sent.find("#[", at + 2)) {
    const std::size_t close = sent.find(']', at);
    if (close == std::string::npos || close > end) break;
    const std::string name = sent.substr(at + 2, close - at - 2);
    // In "B2BB#[log]hi\b" at is 4, close is 9 and end is 12, which gives the name "log" and the
    // line "hi". Without an end mark the line runs to the end of the string.
    const std::string line = sent.substr(close + 1, end - close - 1);
    for (int j = 0; j < kStations; ++j) {
      if (j == i) continue;
      const std::string call = kCalls[j];
      const bool toAll = at >= 7 && sent.compare(at - 7, 7, "allcall") == 0;
      if (toAll || (at >= call.size() && sent.compare(at - call.size(), call.size(), call) == 0)) {
        // One entry per sender and receiver: a new store replaces one still waiting, and "allcall"
        // makes an entry for each other station.
        outstanding[{i, j}] = {name, line, now};
      }
    }
  }
}

// A store shown with the message lamp: the line must be in the file.
void Ledger::CheckStore(int i, const std::string& shown, std::int64_t now) {
  const std::size_t colon = shown.find(':');
  const std::size_t close = shown.find(']', colon);
  StoredLine s;
  s.from = shown.substr(1, colon - 1);
  s.at = now;
  if (close == std::string::npos) {
    violation_(std::string(kCalls[i]) + " lit the message lamp for a store without a name");
    return;
  }
  s.name = shown.substr(colon + 2, close - colon - 2);
  s.text = shown.substr(close + 1);
  ++figures.storesWritten;
  const std::string content = ReadFile(folder_(i) / "Shared" / s.name);
  // The line feed ties the match to the end of a line, so "hel" is not found in "hello". The store
  // is recorded below even when this fails, and CheckAck will count it.
  if (content.find(s.text + "\n") == std::string::npos) {
    violation_(std::string(kCalls[i]) + " showed a store to " + s.name + " that is not in it");
  }
  stored.emplace_back(i, std::move(s));
}

// An acknowledgement heard by station i from `from`: it stands for the line last sent there.
void Ledger::CheckAck(int i, const std::string& from, std::int64_t now) {
  ++figures.acksHeard;
  int j = -1;
  for (int k = 0; k < kStations; ++k) {
    if (from == kCalls[k]) j = k;
  }
  const auto it = outstanding.find({i, j});
  if (j < 0 || it == outstanding.end() || now - it->second.at > 20 * kMinute) {
    ++figures.acksUnmatched;
    return;
  }
  // Copied because erase destroys the entry; a second acknowledgement of the same line then counts
  // as unmatched.
  const Outstanding sent = it->second;
  outstanding.erase(it);
  const fs::path file = folder_(j) / "Shared" / sent.name;
  if (ReadFile(file).find(sent.line + "\n") != std::string::npos) {
    ++figures.acksIntact;
    return;
  }
  // Not as sent: the receiver must have stored what it decoded from i since then.
  const bool storedSomething = std::any_of(stored.begin(), stored.end(), [&](const auto& entry) {
    return entry.first == j && entry.second.from == kCalls[i] && entry.second.at >= sent.at;
  });
  const bool shownUnstored = std::any_of(unstored.begin(), unstored.end(), [&](const auto& entry) {
    return entry.first == j && entry.second.from == kCalls[i] && entry.second.at >= sent.at;
  });
  if (storedSomething) {
    ++figures.acksGarbled;
  } else if (shownUnstored) {
    ++figures.acksNoName;
  } else {
    violation_(std::string(kCalls[i]) + " heard an ack from " + from + " for " + sent.name +
               ", which holds no line of it");
  }
}

void Ledger::TakeWatch(int i, Watch& watch, std::int64_t now) {
  for (const Watch::StoreShown& shown : watch.stores) {
    if (shown.stored) {
      CheckStore(i, shown.text, now);
    } else {
      // Only sender and time are filled in, which is all CheckAck asks of these.
      StoredLine s;
      s.from = shown.text.substr(1, shown.text.find(':') - 1);
      s.at = now;
      unstored.emplace_back(i, std::move(s));
    }
  }
  watch.stores.clear();
  if (watch.lampsWithoutStore > 0) {
    violation_(std::string(kCalls[i]) + " lit the message lamp after showing no store");
    watch.lampsWithoutStore = 0;
  }
  for (const std::string& from : watch.acks) CheckAck(i, from, now);
  watch.acks.clear();
}

}  // namespace dalmire::soak
