// The heard log as an ADIF 3.1 file, for operators to import the stations they heard into
// their logbooks. Each heard record becomes one ADIF record.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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
  AdifDateTime created;                // the header's time stamp, UTC
  std::optional<std::int64_t> dialHz;  // the radio's dial, when known
};

struct AdifExport {
  std::string text;
  int records = 0;
  int skipped = 0;  // lines that are not heard records
};

AdifExport HeardLogToAdif(std::string_view heardLog, const AdifOptions& options);

// The amateur band of a frequency ("20m"), or empty outside them.
std::string_view AdifBand(std::int64_t hz);

// The machine's local time zone, for AdifOptions::toUtc.
bool LocalToUtc(const AdifDateTime& local, AdifDateTime* utc);

}  // namespace dalmire
