// dalmire-soak: hours of station time on the simulated band. Three whole stations, their
// operators sending every command at random to each other and to all, while the S/N, the
// fading and who hears whom change every twenty minutes.
//
//   dalmire-soak [--hours H] [--seed N] [--dir DIR]
//
// Checks, and prints as figures: no crash; memory flat after the warm-up; every line a
// station stored is in its file, and every acknowledgement heard stands for a line stored
// (as sent, or as damaged on the air) or for a store frame whose "]" the air took, which
// is acknowledged without storing; every automatic transmission queued is sent or given up
// by the busy rule, never left waiting. Exits 0 when all hold, 1 when one does not, 2 for
// bad arguments.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/option_table.h"
#include "dalmire/version.h"
#include "sim/ether.h"
#include "sim/scenario.h"
#include "station/control_ids.h"
#include "tools/soak_checker.h"

namespace dalmire {
namespace {

namespace fs = std::filesystem;
using namespace soak;

struct Options {
  double hours = 24.0;
  std::uint64_t seed = 1;
  // Empty means a temporary folder that is removed at the end; a folder given by the user is kept.
  fs::path dir;
};

// Resident and peak memory of this process, in kB, from /proc/self/status.
std::pair<long, long> Memory() {
  std::ifstream status("/proc/self/status");
  std::string line;
  long rss = 0, peak = 0;
  while (std::getline(status, line)) {
    // The search from position 0 is a "starts with" test, and 6 is the length of either label. The
    // conversion skips the blanks and stops before the unit, so "VmRSS:  5120 kB" gives 5120.
    // Without the file, both figures stay 0.
    if (line.rfind("VmRSS:", 0) == 0) rss = std::atol(line.c_str() + 6);
    if (line.rfind("VmHWM:", 0) == 0) peak = std::atol(line.c_str() + 6);
  }
  return {rss, peak};
}

// Drives the run and keeps its books. SetUp must succeed before Run, since it creates the band and
// the stations. Then each step of the band is followed by Inspect, which turns changes in a
// station's state into figures, and once a second by Operate, which makes traffic. The closing
// checks compare those figures with the files and the memory samples.
class Soak {
 public:
  explicit Soak(const Options& options) : options_(options), random_(options.seed) {}
  // Each view is detached before its station goes, because the station holds a plain pointer to
  // the watch beside it. A node may have no station when SetUp stopped early. The temporary folder
  // is removed last, once no station is using it.
  ~Soak() {
    for (Node& node : nodes_) {
      if (!node.sim) continue;
      node.sim->Get().Panes().SetView(nullptr);
      node.sim.reset();
    }
    if (temporary_) {
      std::error_code ec;
      fs::remove_all(root_, ec);
    }
  }

  bool SetUp();
  int Run();

 private:
  // One station with what the previous steps showed of it, so that Inspect can detect changes.
  struct Node {
    std::unique_ptr<SimStation> sim;
    Watch watch;
    bool wasTransmitting = false;
    // The count at the previous step; a fall from it marks a give-up.
    int busyCount = 0;
    // Text was typed and has not yet been seen to go out or be given up.
    bool operatorPending = false;
    // Text that no operator typed is waiting in the transmit box.
    bool replyPending = false;
    std::int64_t nextAction = 0;
    // Band time at which an open alert was first noticed, or -1 for none.
    std::int64_t alertSince = -1;
    // Goes up with each action, stores or not, so that a tag is used once per station.
    int storeSerial = 0;
  };

  Station& StationOf(int i) { return nodes_[static_cast<std::size_t>(i)].sim->Get(); }
  // Levels get smaller as signals get stronger, so the channel is clear when the level lies above
  // the squelch. With the squelch at 420, a level of 440 is clear and 400 is busy.
  bool ChannelClear(int i) {
    const auto& d = StationOf(i).Rx().Decoder();
    return d.SignalLevel() > d.SquelchLevel();
  }
  // Keeps the first 50 messages and one closing note, so a fault that repeats at each step cannot
  // fill memory and upset the memory check. A single entry is enough to fail the run.
  void Violation(const std::string& what) {
    if (figures_.violations.size() < 50) {
      figures_.violations.push_back(Clock() + " " + what);
    } else if (figures_.violations.size() == 50) {
      figures_.violations.push_back("(more left out)");
    }
  }
  // Band time, not wall time. The hours do not wrap at 24: 90061 seconds print as 25:01:01. It
  // needs the band to exist, so Violation must not be called before SetUp has made it.
  std::string Clock() const {
    const std::int64_t s = ether_->Now() / kSecond;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return text;
  }
  // A number from 0 to n - 1; n must be above 0. Each call uses up one draw, so adding, dropping
  // or moving a call changes what a given seed replays from there on.
  int Pick(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }
  // A station other than i: for i = 2 of three, the draws 0 and 1 give stations 0 and 1.
  int Other(int i) { return (i + 1 + Pick(kStations - 1)) % kStations; }

  void ChangeConditions();
  void Inspect(int i);
  void Operate(int i);
  void Act(int i);
  void Sample(bool print);
  void Simulate(std::int64_t total);
  void CheckStores();
  long CheckReplies();
  struct MemoryFigures {
    long warm = 0, last = 0, peak = 0;  // kB
    std::size_t screens = 0;            // bytes of receive screen and monitor text
  };
  MemoryFigures CheckMemory();
  void Report(long pendingAtEnd, const MemoryFigures& memory) const;

  Options options_;
  // Shared by the operators and the changing conditions, so draws made for one shift those of the
  // other.
  std::mt19937_64 random_;
  fs::path root_;
  bool temporary_ = false;
  std::unique_ptr<Ether> ether_;
  // Sized once and not grown afterwards: each station keeps a pointer to the watch in its node,
  // which a reallocation would leave dangling.
  std::vector<Node> nodes_{kStations};
  // Both functions look at the nodes only when called, so the ledger can be built before the
  // stations exist.
  soak::Ledger ledger_{[this](int i) { return nodes_[static_cast<std::size_t>(i)].sim->Folder(); },
                       [this](const std::string& what) { Violation(what); }};
  // Refers into the ledger and must therefore be declared after it.
  soak::Figures& figures_ = ledger_.figures;
  std::vector<std::pair<double, long>> rssSamples_;  // (hours, kB)
};

bool Soak::SetUp() {
  if (options_.dir.empty()) {
    // The process number keeps runs that go on at the same time out of each other's folders.
    root_ = fs::temp_directory_path() / ("dalmire-soak-" + std::to_string(::getpid()));
    temporary_ = true;
  } else {
    root_ = options_.dir;
  }
  std::error_code ec;
  // Whatever the folder held is deleted, also when the user named it, so that lines stored by an
  // earlier run cannot mix with this one's.
  fs::remove_all(root_, ec);
  ChannelSettings channel;
  channel.snrDb = 10;
  channel.seed = options_.seed;
  ether_ = std::make_unique<Ether>(channel);
  for (int i = 0; i < kStations; ++i) {
    const fs::path folder = root_ / kCalls[i];
    fs::create_directories(folder, ec);
    StationSettings settings;
    settings.callsign = kCalls[i];
    settings.qthText = std::string("somewhere near ") + kCalls[i];
    // The settings must be on disk before the station is created on this folder.
    if (!SaveSettings(folder / kSetupFileName, settings, {0, 0, 943, 575})) {
      std::cerr << "dalmire-soak: cannot write in " << folder << "\n";
      return false;
    }
    Node& node = nodes_[static_cast<std::size_t>(i)];
    node.sim = std::make_unique<SimStation>(folder, kDefaultSimStart);
    if (!node.sim->Start()) {
      std::cerr << "dalmire-soak: station " << kCalls[i]
                << " did not start: " << node.sim->StartError() << "\n";
      return false;
    }
    node.sim->Get().Panes().SetView(&node.watch);
    ether_->Add(*node.sim);
    // The first action comes 10 to 69 seconds in, drawn per station so that they don't all begin
    // together.
    node.nextAction = static_cast<std::int64_t>(10 + Pick(60)) * kSecond;
  }
  ChangeConditions();
  return true;
}

void Soak::ChangeConditions() {
  static constexpr Fading kFadings[] = {Fading::kNone, Fading::kGood, Fading::kModerate,
                                        Fading::kPoor};
  // Visits each pair once: 0-1, 0-2 and 1-2.
  for (int a = 0; a < kStations; ++a) {
    for (int b = a + 1; b < kStations; ++b) {
      PathOverride path;
      // One draw in ten, the 0, cuts the pair off until the next change.
      path.heard = Pick(10) != 0;  // now and then a station is out of another's reach
      // From 2.0 to 21.9 dB in tenths: a draw of 57 gives 7.7 dB.
      path.snrDb = 2.0 + static_cast<double>(Pick(200)) / 10.0;
      path.fading = kFadings[Pick(4)];
      ether_->SetPath(static_cast<std::size_t>(a), static_cast<std::size_t>(b), path);
    }
  }
}

// Runs for each station after each step of the band. The order matters: a frame that starts clears
// the pending flags first, then a give-up is booked against what is still pending, and only then
// is text left in the box taken for a new reply.
void Soak::Inspect(int i) {
  Node& node = nodes_[static_cast<std::size_t>(i)];
  Station& station = node.sim->Get();
  const bool transmitting = station.State() == LinkState::kTransmitting;
  // Only the step in which sending starts counts, so a frame lasting many steps is one frame.
  if (transmitting && !node.wasTransmitting) {
    if (node.operatorPending) {
      ++figures_.operatorFrames;
      node.operatorPending = false;
    } else {
      ++figures_.automaticFrames;
    }
    // Tested apart from the operator's flag, since the reply counts as sent whichever kind of
    // frame this was booked as.
    if (node.replyPending) {
      ++figures_.repliesSent;
      node.replyPending = false;
    }
    // The stores are noted from the transmit box as the frame begins, before an acknowledgement
    // for them can be heard.
    ledger_.NoteStores(i, station.Panes().Tx().Text(), ether_->Now());
  }
  node.wasTransmitting = transmitting;

  // The busy rule gave up: the only thing that sets the busy count back.
  const int busy = station.BusyCount();
  // A reply takes precedence over typed text when both are pending; with neither, the give-up
  // concerned an empty box.
  if (busy < node.busyCount) {
    if (node.replyPending) {
      ++figures_.givenUp;
    } else if (node.operatorPending) {
      ++figures_.operatorDropped;
    } else {
      ++figures_.emptyGiveUps;
    }
    node.replyPending = false;
    node.operatorPending = false;
  }
  node.busyCount = busy;

  const std::size_t waiting = station.Panes().Tx().Length();
  // Text that neither flag explains was put there by the station itself. Setting the flag keeps
  // the same reply from being counted again at the next step.
  if (!transmitting && waiting > 0 && !node.operatorPending && !node.replyPending) {
    node.replyPending = true;
    ++figures_.repliesQueued;
  }
  // A waiting reply goes out only through this timer, so without it the reply is stuck. Clearing
  // the flag also leaves it out of the sum in CheckReplies, which then reports the mismatch too.
  if (node.replyPending && !transmitting &&
      !station.Env().scheduler.TimerRunning(TimerId::kSendWhenClear)) {
    Violation(std::string(kCalls[i]) + " holds a reply that is neither sent nor given up");
    node.replyPending = false;
  }

  ledger_.TakeWatch(i, node.watch, ether_->Now());
}

// Once a second of station time: the operator at station i.
void Soak::Operate(int i) {
  Node& node = nodes_[static_cast<std::size_t>(i)];
  Station& station = node.sim->Get();
  const std::int64_t now = ether_->Now();
  if (station.OpenAlerts() > 0) {
    if (node.alertSince < 0) node.alertSince = now;
    // The waiting time is drawn anew each second. At 30 seconds the draws 0 to 9 of 40 close the
    // alerts; past 59 seconds any draw does.
    if (now - node.alertSince > static_cast<std::int64_t>(20 + Pick(40)) * kSecond) {
      figures_.alerts += static_cast<long>(station.OpenAlerts());
      node.sim->CloseAlerts();
      node.alertSince = -1;
    }
  }
  const bool receiving = station.State() == LinkState::kReceiving;
  if (node.operatorPending && receiving && ChannelClear(i)) {
    node.sim->Click(kIdTx);  // Enter again: the first press met a busy channel
    return;
  }
  if (now < node.nextAction) return;
  // The operator doesn't type over waiting text or into a busy channel, and looks again 5 to 14
  // seconds later.
  if (!receiving || node.operatorPending || station.Panes().Tx().Length() > 0 || !ChannelClear(i)) {
    node.nextAction = now + static_cast<std::int64_t>(5 + Pick(10)) * kSecond;
    return;
  }
  Act(i);
  // About one action a minute per station, so the band is busy but not jammed.
  std::exponential_distribution<double> gap(1.0 / 60.0);
  // At least 5 seconds plus a random gap averaging 60: a gap of 42.3 gives 47.3 seconds. The
  // spread keeps the stations from falling into step.
  node.nextAction = now + static_cast<std::int64_t>((5.0 + gap(random_)) * kSecond);
}

// One flat switch: each case is one kind of traffic in a line or two, and the draws from the
// seeded generator happen in this order, which is what a seed replays.
void Soak::Act(int i) {
  Node& node = nodes_[static_cast<std::size_t>(i)];
  const int j = Other(i);
  const std::string to = kCalls[j];
  // The indexes 0, 1 and 2 add up to 3, so the one left over is 3 - i - j: for 0 and 2 it is 1.
  // This holds for exactly three stations.
  const std::string third = kCalls[3 - i - j];
  const std::string me = kCalls[i];
  const int serial = ++node.storeSerial;
  const std::string tag = me + "-" + std::to_string(serial);
  // The flag must accompany the text, or Inspect would take what is in the box for an automatic
  // reply.
  auto type = [&](const std::string& text) {
    node.operatorPending = true;
    node.sim->Type(text);
  };
  // One store at a time per pair, so that an acknowledgement can be matched to its line; after 20
  // minutes without one a new store is allowed. The lookup by index happens only when the entry
  // exists, so it doesn't insert an empty one.
  const bool storeFree = !ledger_.outstanding.contains({i, j}) ||
                         ether_->Now() - ledger_.outstanding[{i, j}].at > 20 * kMinute;
  // The repeated cases set the odds: the S/N query has 2 chances in 24 and the named store 3. Only
  // 23 reaches the default.
  switch (Pick(24)) {
    case 0:
    case 1:
      type(to + "?");
      return;
    case 2:
      type(to + "$");
      return;
    case 3:
      type(to + "@");
      return;
    case 4:
      type(to + "&");
      return;
    case 5:
      type(to + "^");
      return;
    case 6:
      type(to + "_");
      return;
    case 7:
      type(to + (Pick(2) ? "<" : ">"));
      return;
    case 8:
      type(to + "*");
      return;
    case 9:
      type(to + (Pick(2) ? "% L" : "% w"));  // a picture announced, or a webcam asked for
      return;
    case 10:
    case 11:
    case 12:
      // Leaving the switch leads to the plain query at the end, so the turn still makes traffic.
      if (!storeFree) break;
      type(to + "#[n" + std::to_string(serial) + me + ".txt]note " + tag + " for " + to);
      return;
    case 13:
      if (!storeFree) break;
      type(to + "#[" + me + "]message " + tag);  // picked up later with a bare "+"
      return;
    case 14:
      // A store to all needs both other stations free, and here the 20 minutes don't lift the
      // wait.
      if (ledger_.outstanding.contains({i, (i + 1) % 3}) ||
          ledger_.outstanding.contains({i, (i + 2) % 3})) {
        break;
      }
      type("allcall#[bulletin.txt]bulletin " + tag);
      return;
    case 15: {
      // A file this station knows the other one holds, or one it does not.
      std::vector<std::string> names;
      for (const auto& entry : ledger_.stored) {
        // Names with a hyphen, such as the telemetry files from case 22, are passed over.
        if (entry.first == j && entry.second.name.find('-') == std::string::npos) {
          names.push_back(entry.second.name);
        }
      }
      // With names known, one draw in four still asks for a missing file. With none, that draw
      // isn't made at all, so the ledger's contents affect the sequence too.
      const std::string name =
          names.empty() || Pick(4) == 0
              ? "none" + std::to_string(serial) + ".txt"
              : names[static_cast<std::size_t>(Pick(static_cast<int>(names.size())))];
      type(to + "+[" + name + "]");
      return;
    }
    case 16:
      type(to + "+");
      return;
    case 17:
      type(to + "+[%Lnone.jpg]");
      return;
    case 18:
      type(to + "!" + third + (Pick(2) ? "?" : " relayed hello " + tag));
      return;
    case 19:
      type(to + "~" + third + "^");
      return;
    case 20:
      type(to + "|alert " + tag);
      return;
    case 21:
      type(Pick(2) ? "cqcqcq de " + me : "allcall news " + tag);
      return;
    case 22: {
      // Another program drops telemetry for this station to send.
      std::ofstream drop(node.sim->Folder() / "Shared" / "Data.txt", std::ios::binary);
      // A reading from 0.0 to 39.9. It replaces any earlier content of the file. The operator's
      // flag stays unset, so a frame that results counts as automatic.
      drop << to << "#[t-" << me << ".txt]" << (Pick(400) / 10.0) << "\n";
      return;
    }
    default:
      // One time in four the save button, one in eight the mode button, otherwise plain text. The
      // clicks type nothing, so they set no flag.
      if (Pick(4) == 0) {
        node.sim->Click(kIdSave);  // the next unknown transmission goes to a tone record
      } else if (Pick(6) == 0) {
        node.sim->Click(kIdActive);  // Active mode off until someone sends "*"
      } else {
        type(to + " hello from " + me);
      }
      return;
  }
  // Reached only when a store had to wait for an earlier one.
  type(to + "?");
}

void Soak::Sample(bool print) {
  const auto [rss, peak] = Memory();
  const double hours = static_cast<double>(ether_->Now()) / kHour;
  // Recorded even when nothing is printed, as CheckMemory works from these samples.
  rssSamples_.emplace_back(hours, rss);
  if (!print) return;
  std::size_t screens = 0;
  for (const Node& node : nodes_) screens += node.sim->Get().Panes().ReceiveScreen().Length();
  std::fprintf(stderr,
               "%6.2f h  rss %ld kB  peak %ld kB  frames %ld+%ld  replies %ld sent %ld given up "
               "%ld  stores %ld  receive screens %zu B\n",
               hours, rss, peak, figures_.operatorFrames, figures_.automaticFrames,
               figures_.repliesQueued, figures_.repliesSent, figures_.givenUp,
               figures_.storesWritten, screens);
}

// The three checks add violations, so they must come before the report and the verdict. The sample
// taken right after the simulation is the end figure CheckMemory reads.
int Soak::Run() {
  Simulate(static_cast<std::int64_t>(options_.hours * static_cast<double>(kHour)));
  Sample(true);
  CheckStores();
  const long pendingAtEnd = CheckReplies();
  const MemoryFigures memory = CheckMemory();
  Report(pendingAtEnd, memory);
  if (!figures_.violations.empty()) {
    std::printf("FAILED:\n");
    for (const std::string& v : figures_.violations) std::printf("  %s\n", v.c_str());
    return 1;
  }
  std::printf("passed\n");
  return 0;
}

void Soak::Simulate(std::int64_t total) {
  // A 24-hour run is sampled hourly; for one hour the share would be 2.5 minutes and is raised to
  // 5.
  const std::int64_t sampleEvery = std::max<std::int64_t>(total / 24, 5 * kMinute);
  std::int64_t nextSecond = kSecond;
  std::int64_t nextConditions = 20 * kMinute;
  std::int64_t nextSample = 0;
  while (ether_->Now() < total) {
    ether_->Step();
    // All stations are inspected before an operator acts, so that the flags Operate reads match
    // this step.
    for (int i = 0; i < kStations; ++i) Inspect(i);
    const std::int64_t now = ether_->Now();
    if (now >= nextSecond) {
      nextSecond += kSecond;
      for (int i = 0; i < kStations; ++i) Operate(i);
    }
    if (now >= nextConditions) {
      nextConditions += 20 * kMinute;
      ChangeConditions();
    }
    if (now >= nextSample) {
      nextSample += sampleEvery;
      Sample(true);
      // The logs are emptied so that their growth doesn't count as a leak.
      for (Node& node : nodes_) node.sim->Log().Clear();
    }
  }
}

// Every line stored is still there at the end.
void Soak::CheckStores() {
  for (const auto& [i, s] : ledger_.stored) {
    const std::string content =
        ReadFile(nodes_[static_cast<std::size_t>(i)].sim->Folder() / "Shared" / s.name);
    // The newline is part of the search, so a line ending in "-1" is not found in one ending in
    // "-12".
    if (content.find(s.text + "\n") != std::string::npos) {
      ++figures_.storesVerified;
    } else {
      Violation(std::string(kCalls[i]) + " lost a stored line of " + s.name);
    }
  }
}

// Every reply queued was sent, given up or is still waiting; the replies waiting.
long Soak::CheckReplies() {
  long pendingAtEnd = 0;
  for (Node& node : nodes_) {
    figures_.headers += node.watch.headers;
    pendingAtEnd += node.replyPending ? 1 : 0;
    const std::uint64_t dropped = node.sim->Get().Panes().Requests().Dropped();
    if (dropped > 0) Violation("requests to the GUI thread dropped: " + std::to_string(dropped));
  }
  // Each queued reply must have exactly one outcome; 40 queued against 35 sent, 3 given up and 1
  // waiting is a violation.
  if (figures_.repliesQueued != figures_.repliesSent + figures_.givenUp + pendingAtEnd) {
    Violation("replies unaccounted for");
  }
  return pendingAtEnd;
}

// Memory after the warm-up (the first quarter of the run) may grow by the receive screens'
// text and little else.
Soak::MemoryFigures Soak::CheckMemory() {
  MemoryFigures m;
  m.last = rssSamples_.back().second;
  m.peak = Memory().second;
  for (const auto& [hours, rss] : rssSamples_) {
    // Takes the first sample at or past the quarter mark, which is 6 hours into a 24-hour run.
    // Zero stands for "not found yet", and the check below is skipped if it stays so.
    if (hours >= options_.hours / 4 && m.warm == 0) m.warm = rss;
  }
  for (Node& node : nodes_) {
    m.screens += node.sim->Get().Panes().ReceiveScreen().Length() +
                 node.sim->Get().Panes().Monitor().Length();
  }
  // In kB: 16 MB plus eight times the text on the screens. With 2048000 bytes of text that is
  // 16384 + 16000 = 32384.
  const long allowed = 16 * 1024 + static_cast<long>(m.screens * 8 / 1024);
  if (m.warm > 0 && m.last - m.warm > allowed) {
    Violation("memory grew by " + std::to_string(m.last - m.warm) + " kB after the warm-up");
  }
  return m;
}

void Soak::Report(long pendingAtEnd, const MemoryFigures& memory) const {
  std::printf("station time        %.2f h, seed %llu, 3 stations\n", options_.hours,
              static_cast<unsigned long long>(options_.seed));
  std::printf("frames sent         %ld (operators %ld, automatic %ld)\n",
              figures_.operatorFrames + figures_.automaticFrames, figures_.operatorFrames,
              figures_.automaticFrames);
  std::printf("headers heard       %ld\n", figures_.headers);
  std::printf("replies queued      %ld: sent %ld, given up %ld, waiting at the end %ld\n",
              figures_.repliesQueued, figures_.repliesSent, figures_.givenUp, pendingAtEnd);
  std::printf("busy rule also gave up %ld typed texts and %ld empty boxes\n",
              figures_.operatorDropped, figures_.emptyGiveUps);
  // This only prints; a lost line fails the run through the violation CheckStores made.
  std::printf("lines stored        %ld, all in their files: %s\n", figures_.storesWritten,
              figures_.storesVerified == figures_.storesWritten ? "yes" : "NO");
  std::printf(
      "acks heard          %ld: line as sent %ld, damaged on the air %ld, name lost on the air "
      "%ld, unmatched %ld\n",
      figures_.acksHeard, figures_.acksIntact, figures_.acksGarbled, figures_.acksNoName,
      figures_.acksUnmatched);
  std::printf("alerts answered     %ld\n", figures_.alerts);
  std::printf("memory              rss %ld kB after warm-up, %ld kB at the end, peak %ld kB\n",
              memory.warm, memory.last, memory.peak);
  std::printf("receive screens     %zu bytes\n", memory.screens);
}

const OptionSpec kOptions[] = {
    {"--hours", "H", "hours of station time (default 24)"},
    {"--seed", "N", "the operators' and the band's seed"},
    {"--dir", "DIR", "the stations' folders (default: a temporary folder)"},
    {"--help", "", "show this and exit"},
    {"--version", "", "show the program's name and version and exit"},
};

std::string Usage() {
  return "usage: dalmire-soak [OPTIONS]\n"
         "Hours of station time on the simulated band, checked as it runs.\n"
         "\n"
         "Options:\n" +
         OptionLines(kOptions);
}

int Main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::cout << Usage();
      return 0;
    }
    if (arg == "--version") {
      std::cout << "dalmire-soak " << kVersion << "\n";
      return 0;
    }
    if (!FindOption(kOptions, arg)) {
      std::cerr << "dalmire-soak: unknown option " << arg << "\n" << Usage();
      return 2;
    }
    if (i + 1 >= argc) {
      std::cerr << "dalmire-soak: " << arg << " needs a value\n" << Usage();
      return 2;
    }
    const std::string value = argv[++i];
    char* end = nullptr;
    if (arg == "--hours") {
      options.hours = std::strtod(value.c_str(), &end);
      // Written as "not above 0" so that NaN is refused as well; an empty value converts to 0 and
      // fails the same test.
      if (*end != '\0' || !(options.hours > 0.0) || options.hours > 1000.0) {
        std::cerr << "dalmire-soak: --hours takes a number of hours above 0\n";
        return 2;
      }
    } else if (arg == "--seed") {
      options.seed = std::strtoull(value.c_str(), &end, 10);
      // An empty value leaves end at the terminating zero and would pass as seed 0, hence the
      // second test.
      if (*end != '\0' || value.empty()) {
        std::cerr << "dalmire-soak: --seed takes a whole number\n";
        return 2;
      }
    } else {
      // Only --dir is left, since the table admitted the option and the others are dealt with
      // above.
      options.dir = value;
    }
  }
  Soak soak(options);
  // Returning here still runs the destructor, which closes the stations already started and
  // removes the temporary folder.
  if (!soak.SetUp()) return 1;
  return soak.Run();
}

}  // namespace
}  // namespace dalmire

int main(int argc, char** argv) {
  if (dalmire::AnswerVersion(argc, argv, "dalmire-soak")) return 0;
  return dalmire::Main(argc, argv);
}
