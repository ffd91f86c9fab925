// The records of what was received: the heard log (one line per station header), the
// message log (every directed frame) and the spot log (beacon frames).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/local_time.h"
#include "messaging/service_host.h"

namespace dalmire {

inline constexpr std::size_t kMaxHeardRecordLength = 255;
inline constexpr std::size_t kHeardListLimit = 18;

// "\n" call ", DD/MM/YYYY, hh:mm:ss, snr=,S,dB", cut to kMaxHeardRecordLength.
std::string FormatHeardRecord(std::string_view senderCall, const LocalTime& now, int snrFigure);

// Held around every append to the heard log, and by the GUI thread around moving the log to
// its dated name, so the two never overlap.
std::mutex& HeardLogMutex();

// Which logs failed at their last write. A log that starts failing is told to the
// operator in one line of the receive screen; it is told again only after a good write.
struct LogFailures {
  bool heard = false;
  bool message = false;
  bool spot = false;
};

// A station's header was heard: appends its heard record to the heard log, offers the
// station to the heard list and returns the record, which the caller keeps until the frame
// ends.
std::string NoteHeard(LogHost& host, std::string_view senderCall, int snrFigure,
                      LogFailures& failures);
std::string NoteHeard(LogHost& host, std::string_view senderCall, int snrFigure);

// The frame in `buffer` has ended: writes its message log record (when a header was heard)
// and, when positions 10 and 11 carry the body checksum, its spot record. Cuts the frame at
// position 10 in that case, and empties heardRecord.
void LogFrame(LogHost& host, char* buffer, std::size_t capacity, std::string& heardRecord,
              std::uint8_t bodyChecksum, LogFailures& failures);
void LogFrame(LogHost& host, char* buffer, std::size_t capacity, std::string& heardRecord,
              std::uint8_t bodyChecksum);

// The heard list's rule, entries[0] being "allcall": a call already listed (exact case)
// keeps its place and false is returned; a new one is appended, and when that makes
// kHeardListLimit entries the oldest station (entry 1) leaves.
bool OfferToHeardList(std::vector<std::string>& entries, std::string_view call);

}  // namespace dalmire
