// Readers of the heard log and the spot log as the station writes them. Both are outside
// input: a record that does not parse is skipped and counted, never returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "plot/geo.h"

namespace dalmire::plot {

// Local date and time of a record as seconds of a calendar that counts from 1 January
// 1970 without time zones (the log carries local time, no zone).
using LogTime = std::int64_t;

LogTime CivilSeconds(int year, int month, int day, int hour, int minute, int second);

// Local time now, on the same calendar.
LogTime LocalNow();

struct HeardEntry {
  std::string call;
  LogTime time = 0;
  int snr = 0;
};

struct SpotEntry {
  std::string call;
  LogTime time = 0;
  int snr = 0;
  std::string locator;  // six characters as sent
  int powerDbm = 0;
  LatLon position;
};

// Why records were skipped.
struct SkipCounts {
  std::size_t malformed = 0;    // truncated, wrong fields, bad date
  std::size_t notUtf8 = 0;      // bytes that are not UTF-8
  std::size_t badLocator = 0;   // not a Maidenhead square
  std::size_t badChecksum = 0;  // two hex digits after the locator that do not match it
  std::size_t noCall = 0;       // a spot with no heard record before it
  std::size_t Total() const { return malformed + notUtf8 + badLocator + badChecksum + noCall; }
};

// One record's text, without its leading line feed. Return false (and count) when skipped.
bool ParseHeardRecord(std::string_view record, HeardEntry& out, SkipCounts& skipped);
bool ParseSpotRecord(std::string_view record, SpotEntry& out, SkipCounts& skipped);

struct HeardLog {
  std::vector<HeardEntry> entries;
  SkipCounts skipped;
};

struct SpotLog {
  std::vector<SpotEntry> entries;
  SkipCounts skipped;
};

// Whole log texts; records start at each line feed.
HeardLog ParseHeardLog(std::string_view text);
SpotLog ParseSpotLog(std::string_view text);

enum class LogKind { kHeard, kSpot };

// Guesses the kind of a log file from its name ("Spotlog" anywhere in it means spots).
LogKind KindOfLogFile(const std::filesystem::path& path);

// Follows a log file as it grows: each Poll() parses only the bytes appended since the last
// one. The last record is taken once it parses; one that does not is held back (a write may
// be under way) until a newer record follows it. A file that shrinks or is replaced (the
// heard log moved to its dated name) is read again from its start.
class LogFollower {
 public:
  LogFollower(std::filesystem::path path, LogKind kind);

  // True when something changed (records added or the file restarted).
  bool Poll();

  const std::vector<HeardEntry>& Heard() const { return heard_.entries; }
  const std::vector<SpotEntry>& Spots() const { return spots_.entries; }
  const SkipCounts& Skipped() const {
    return kind_ == LogKind::kHeard ? heard_.skipped : spots_.skipped;
  }
  LogKind Kind() const { return kind_; }
  const std::filesystem::path& Path() const { return path_; }

 private:
  void Reset();
  void ParseComplete(std::string_view record);
  bool TryParse(std::string_view record);

  std::filesystem::path path_;
  LogKind kind_;
  std::uintmax_t offset_ = 0;
  std::uintmax_t fileId_ = 0;
  std::string pending_;
  HeardLog heard_;
  SpotLog spots_;
};

}  // namespace dalmire::plot
