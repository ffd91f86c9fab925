/*
 * Builds a throwaway folder tree with a station folder full of links leading out of it, and drives
 * a whole station inside. Sandbox records what lies outside once, after planting everything, and
 * later tells whether anything there, the links or the folder's top level has changed. StationRig
 * feeds characters, time and squelch changes to the station and drains its posted requests after
 * each step. Between inputs Settle brings the same station back to a common state, and Reset then
 * rebuilds the folder under it.
 */
#include "sandbox.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>

#include "messaging/crc8.h"
#include "station/control_ids.h"
#include "station/settings_file.h"

namespace dalmire::fuzz {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The process id keeps fuzzers running side by side apart. Ids are reused, so a tree left behind
// by an earlier process is removed first.
Sandbox::Sandbox(const std::string& tag) {
  root_ = fs::temp_directory_path() / ("dalmire-" + tag + "-" + std::to_string(::getpid()));
  fs::remove_all(root_);
  station_ = root_ / "station";
  outside_ = root_ / "outside";
  fs::create_directories(outside_);
  WriteFile(root_ / "parent.txt", "beside the station folder\n");
  WriteFile(outside_ / "target.txt", "not the station's\n");
  WriteFile(outside_ / "secret.txt", "never sent\n");
  WriteFile(outside_ / "listing.txt", "not a listing\n");
  WriteFile(outside_ / "picture.jpg", "not a picture\n");
  fs::create_directories(outside_ / "folder");
  WriteFile(outside_ / "folder" / "inner.txt", "deeper\n");

  // Every way a name in the shared folders could lead out: absolute and relative links to
  // files and folders, dangling links whose target a write would create, links at the names
  // the station itself writes (listings, the emergency save, a tone record), a pickup name,
  // and a link to itself.
  const fs::path out = outside_;
  // A relative target is resolved from the folder holding the link: from station/Shared two steps
  // up reach the root, from station/Shared/Images it takes three. Targets such as created.txt must
  // not exist, so that a write through the link shows up as a new file.
  links_ = {
      {"Shared/out.txt", out / "target.txt"},
      {"Shared/up.txt", "../../outside/target.txt"},
      {"Shared/outdir", out},
      {"Shared/dangling.txt", out / "created.txt"},
      {"Shared/emergency.enc.RS", out / "emergency.txt"},
      {"Shared/log.enc.RS", out / "record.txt"},
      {std::string("Shared/Short.") + kOwnCall, out / "listing.txt"},
      {std::string("Shared/Long.") + kOwnCall, out / "listing.txt"},
      {std::string("Shared/Images.") + kOwnCall, out / "listing.txt"},
      {"Shared/Q2BBB", out / "secret.txt"},
      {"Shared/loop", "loop"},
      {"Shared/Images/out.jpg", out / "picture.jpg"},
      {"Shared/Images/up", "../../../outside/folder"},
  };
  // The links must be listed before this call, which plants them. The snapshot comes last, so it
  // covers all the files written above.
  Reset();
  outsideBefore_ = OutsideSnapshot();
}

Sandbox::~Sandbox() {
  std::error_code ec;
  // The error code version does not throw on a failed removal, which in a destructor would end the
  // program.
  fs::remove_all(root_, ec);
}

// Can run while the station is started. Removing the folder deletes the links themselves and not
// what they point to, so the outside files survive.
void Sandbox::Reset() {
  fs::remove_all(station_);
  // The links go into Shared and Shared/Images, so both folders have to exist before the loop
  // below.
  fs::create_directories(ImagesDir());
  StationSettings settings;
  settings.callsign = kOwnCall;
  SaveSettings(station_ / kSetupFileName, settings, {0, 0, 943, 575});
  for (const Link& link : links_) fs::create_symlink(link.target, station_ / link.at);
}

// Describes each entry in one line of text, with file contents and link targets, so that two
// states can be compared as plain strings.
std::string Sandbox::OutsideSnapshot() const {
  std::vector<std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& path = it->path();
    if (path == station_) {
      // Without this the walk would skip the station folder's own entry but still descend into it,
      // and normal station writes would count as changes.
      it.disable_recursion_pending();
      continue;
    }
    std::string entry = fs::relative(path, root_).string();
    // Looks at the entry itself: following links would report the target's type and fail to notice
    // a changed link.
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) {
      entry += " -> " + fs::read_symlink(path).string();
    } else if (fs::is_regular_file(status)) {
      entry += " = " + ReadFile(path);
    } else if (fs::is_directory(status)) {
      entry += "/";
    } else {
      entry += " (other)";
    }
    entries.push_back(std::move(entry));
  }
  // Directory order is unspecified, so unsorted entries could differ between two snapshots of the
  // same tree.
  std::sort(entries.begin(), entries.end());
  std::string snapshot;
  for (const std::string& e : entries) snapshot += e + "\n";
  return snapshot;
}

// Looks at the top level only and compares bare names, so files inside the shared folder are not
// reported, whatever they are called.
std::vector<std::string> Sandbox::StrayNames(const StationPaths& paths) const {
  const fs::path own[] = {paths.setupPath,   paths.heardLogPath, paths.messageLogPath,
                          paths.spotLogPath, paths.sharedDir,    paths.workingFolder / kFolderLockName};
  std::vector<std::string> stray;
  for (const auto& entry : fs::directory_iterator(station_)) {
    const bool known = std::any_of(std::begin(own), std::end(own), [&](const fs::path& p) {
      return p.filename() == entry.path().filename();
    });
    if (!known) stray.push_back(entry.path().filename().string());
  }
  return stray;
}

// Fails when a link is gone, has become a file or points elsewhere. The targets are compared as
// written and never followed, so dangling links and the link to itself can be checked too.
bool Sandbox::LinksIntact() const {
  for (const Link& link : links_) {
    std::error_code ec;
    const fs::path at = station_ / link.at;
    if (!fs::is_symlink(fs::symlink_status(at, ec)) || fs::read_symlink(at, ec) != link.target) {
      return false;
    }
  }
  return true;
}

StationRig::StationRig(const fs::path& folder) {
  // Off the ten-minute mark, so no time stamp enters the receive screen.
  clock.Set({2026, 12, 15, 12, 1, 0}, 1797336060);
  station_ =
      std::make_unique<Station>(StationEnvironment{audio, radio, scheduler, clock, ui}, folder);
  started_ = station_->Start();
  station_->DrainRequests();
}

StationRig::~StationRig() { Shutdown(); }

void StationRig::Shutdown() {
  if (!started_) return;
  // Cleared before the work, so the destructor does nothing after an explicit call. A station that
  // failed to start is not shut down at all.
  started_ = false;
  station_->Shutdown({0, 0, 943, 575});
  station_->DrainRequests();
}

// Drains after every character, so that what one character posts is carried out before the next is
// heard.
void StationRig::Hear(std::uint8_t c) {
  station_->Directed().OnCharacter(c);
  station_->DrainRequests();
}

void StationRig::Hear(std::string_view text) {
  for (const char c : text) Hear(static_cast<std::uint8_t>(c));
}

void StationRig::Run(std::int64_t ms) {
  // Requests are drained during the advance too, so work posted by one timer need not wait until
  // the whole span has passed.
  scheduler.Advance(ms, [&](TimerId) { station_->DrainRequests(); });
  station_->DrainRequests();
}

void StationRig::SquelchOpen() { station_->Rx().Decoder().SetSquelchLevel(kSquelchDefault); }
void StationRig::SquelchClosed() { station_->Rx().Decoder().SetSquelchLevel(-1); }
void StationRig::SquelchEqual() { station_->Rx().Decoder().SetSquelchLevel(0); }

// Blocks until the station counts no open alert, and returns after a single drain if there was
// none.
void StationRig::CloseAlerts() {
  // Close only once every window is on screen, so none is left waiting for the next close.
  while (station_->OpenAlerts() > 0) {
    if (ui.OpenAlertTexts().size() >= station_->OpenAlerts()) ui.CloseAlerts();
    std::this_thread::yield();
  }
  station_->DrainRequests();
}

// The drain comes after the flush, because finishing a record can itself leave something for the
// station to handle.
void StationRig::Quiesce() {
  CloseAlerts();
  // Tone records are written on their own thread; one still queued would land in the next
  // input's folder.
  station_->Records().Flush();
  station_->DrainRequests();
}

// Undoes what an input may have left behind in the running station. Call it before Sandbox::Reset,
// since ending the old work can still write to the folder.
void StationRig::Settle() {
  Station& s = *station_;
  CloseAlerts();
  s.ClearEmergencySave();
  // A closed squelch ends any frame; the header window fills again with what it started with.
  SquelchClosed();
  // Pushes every old character out of the window, so half a header from the last input cannot join
  // up with the start of the next.
  for (std::size_t i = 0; i < kHeaderWindowSize; ++i) Hear('(');
  s.Directed().ClearToneRecord();
  // Before the panes are cleared: a failed write tells the directed pane.
  Quiesce();
  s.SwitchSelcalOn();
  s.Command(kIdRx);
  // A timer still pending from the last input would otherwise fire during the next one's station
  // time and make its result depend on history.
  scheduler.StopTimer(TimerId::kSendWhenClear);
  scheduler.StopTimer(TimerId::kSounding);
  scheduler.StopTimer(TimerId::kLamp);
  StationPanes& panes = s.Panes();
  panes.SetTxText("");
  for (const PaneId pane : {PaneId::kRxScreen, PaneId::kMonitorScreen}) {
    // Selects the whole pane and replaces the selection with nothing, which empties it.
    panes.SetSelection(pane, 0, panes.PaneLength(pane));
    panes.InsertAtCaret(pane, "");
  }
  while (panes.Heard().Count() > 1) panes.RemoveHeard(1);
  s.Modem().speedFactor = kSpeeds[1].factor;
  s.Opts().telemetryTimeStamp = false;
  s.Images().webcamSendAllowed = false;
  s.Images().remoteWebcamRequest = false;
  s.Images().mode = ImageMode::kNone;
  s.SetMessageFlag(0);
  s.SetMessageFile({});
  // Reverses the closing above, so each input starts with the squelch open.
  SquelchOpen();
  s.DrainRequests();
  // Comes after the last drain, so that entries made while settling are dropped as well.
  log.Clear();
}

// The check digits are computed from the sender only. For the sender Q2BBB and the body Q1AA? the
// result is a space, a line feed, Q2BBB, a colon, the digits, Q1AA? and the trailer.
std::string Frame(std::string_view sender, std::string_view body) {
  std::string frame = " \n";
  frame += sender;
  frame += ':';
  frame += Crc8Hex(sender);
  frame += body;
  frame += "  \b  ";
  return frame;
}

}  // namespace dalmire::fuzz
