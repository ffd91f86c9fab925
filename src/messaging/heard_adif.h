// The heard log as an ADIF 3.1 file, for operators to import the stations they heard into
// their logbooks. Each heard record becomes one listening record (SWL): the heard log
// says a station was heard, never that anything was sent to it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace dalmire {

struct AdifDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct AdifOptions {
  // The heard log keeps local time; ADIF wants UTC. False when the time does not exist
  // there (skipped in a clock change). Without it, the machine's own time zone is used.
  std::function<bool(const AdifDateTime& local, AdifDateTime* utc)> toUtc;
  AdifDateTime created;  // the header's time stamp, UTC
  // The dial for every record, when the operator gives it for the whole export; the log
  // does not record one, and today's dial says nothing of yesterday's records.
  std::optional<std::int64_t> dialHz;
  std::string stationCall;     // the setup file's call sign; left out when it is not one
  std::string gridSquare;      // the setup file's locator; left out when it is not one
  std::string programVersion;  // empty: this build's version
};

// Writes the header on construction and one record for each heard record given to Line();
// keeps nothing of the log, so its memory does not grow with the log's size.
class HeardAdifWriter {
 public:
  HeardAdifWriter(std::ostream& out, const AdifOptions& options);
  void Line(std::string_view line);  // one line of the heard log, without its line feed
  long Records() const { return records_; }
  long Skipped() const { return skipped_; }  // lines that are not heard records
  void CountSkipped() { ++skipped_; }

 private:
  std::ostream& out_;
  const AdifOptions& options_;
  std::string fixed_;  // FREQ, BAND, STATION_CALLSIGN, MY_GRIDSQUARE
  long records_ = 0;
  long skipped_ = 0;
};

struct AdifExport {
  std::string text;
  long records = 0;
  long skipped = 0;
};

// A whole log text at once.
AdifExport HeardLogToAdif(std::string_view heardLog, const AdifOptions& options);

struct AdifFileExport {
  bool read = false;     // false: the log could not be opened or is not a plain file
  bool written = false;  // false: `out` failed (a full disk); what was written is cut
  long records = 0;
  long skipped = 0;
  std::string error;  // why, when !read or !written
};

// The heard log file as ADIF on `out`, in pieces. Only the records complete when the
// export starts are taken: the log's length is read under HeardLogMutex(), so a record the
// station is appending at that moment is never cut, and the station is never held up.
AdifFileExport ExportHeardLog(const std::filesystem::path& heardLog, std::ostream& out,
                              const AdifOptions& options);

// The amateur band of a frequency ("20m"), or empty outside them.
std::string_view AdifBand(std::int64_t hz);

// The machine's local time zone, for AdifOptions::toUtc.
bool LocalToUtc(const AdifDateTime& local, AdifDateTime* utc);

// "JN48fx" from a locator of 4 or 6 characters as operators type it; empty when it is not a
// Maidenhead square (the setup file's placeholder "AA99zz" is not one).
std::string AdifGridSquare(std::string_view locator);

}  // namespace dalmire
