// A station folder with a sibling folder beside it under one private root, symbolic links in
// the shared folders that lead out of it, and a record of everything outside the station
// folder: whatever the station is fed, that record must not change.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "station/station.h"
#include "station/virtual_env.h"

namespace dalmire::fuzz {

inline constexpr char kOwnCall[] = "Q1AA";

class Sandbox {
 public:
  // A fresh root in the temporary folder; `tag` keeps concurrent users apart.
  explicit Sandbox(const std::string& tag);
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  const std::filesystem::path& StationDir() const { return station_; }
  const std::filesystem::path& OutsideDir() const { return outside_; }
  std::filesystem::path SharedDir() const { return station_ / "Shared"; }
  std::filesystem::path ImagesDir() const { return station_ / "Shared" / "Images"; }

  // Empties the station folder and lays it out again: a setup file with kOwnCall and the
  // shared folders holding the planted links.
  void Reset();

  // Everything under the root except the station folder: each entry's path, kind, content
  // and link target.
  std::string OutsideSnapshot() const;
  bool OutsideUnchanged() const { return OutsideSnapshot() == outsideBefore_; }

  // Entries of the station folder that are none of the station's own files (setup file,
  // logs, shared folder).
  std::vector<std::string> StrayNames(const StationPaths& paths) const;

  // The planted links, relative to the station folder, each with the target it must keep.
  struct Link {
    std::filesystem::path at;
    std::filesystem::path target;
  };
  const std::vector<Link>& Links() const { return links_; }
  // True when every planted link is still a link to its own target.
  bool LinksIntact() const;

 private:
  std::filesystem::path root_;
  std::filesystem::path station_;
  std::filesystem::path outside_;
  std::vector<Link> links_;
  std::string outsideBefore_;
};

// A whole station on virtual time with recording stand-ins, started in `folder`.
class StationRig {
 public:
  explicit StationRig(const std::filesystem::path& folder);
  ~StationRig();
  StationRig(const StationRig&) = delete;
  StationRig& operator=(const StationRig&) = delete;

  Station& Get() { return *station_; }
  bool Started() const { return started_; }

  // Each character through the directed-messaging layer as the decoder hands it on, the
  // GUI thread draining its requests between characters.
  void Hear(std::string_view text);
  void Hear(std::uint8_t c);
  // Station time moves on: timer ticks, then what they and other threads posted.
  void Run(std::int64_t ms);

  // The receiver has heard nothing yet, so its signal level stays 0; the squelch is set
  // around it.
  void SquelchOpen();
  void SquelchClosed();
  void SquelchEqual();

  // Alert windows answered with OK, and their acknowledgements queued.
  void CloseAlerts();
  // Alerts closed and every tone record queued so far written: the station folder stays as
  // it is until the next character.
  void Quiesce();
  // Back to how the station stood after starting, as far as anything on the air can tell:
  // no frame being collected, receiving, Active mode on, empty panes and heard list, no reply
  // waiting, the start-up speed and options. Only the busy count and the clock go on.
  void Settle();
  void Shutdown();

  EventLog log;
  RecordingAudio audio{log};
  RecordingRadio radio{log};
  RecordingUi ui{log};
  VirtualScheduler scheduler;
  SettableClock clock;

 private:
  std::unique_ptr<Station> station_;
  bool started_ = false;
};

// A frame as an Active-mode station sends it: lead-in, call, ":", check digits, body,
// trailer.
std::string Frame(std::string_view sender, std::string_view body);

}  // namespace dalmire::fuzz
