/*
 * Turns a heard station and the frame that follows it into log lines. NoteHeard builds the heard
 * record, appends it and returns it; LogFrame later puts that same record at the head of the
 * frame's message and spot lines, then empties it. The result of an append goes through Appended,
 * which compares it with that log's flag in LogFailures, so a caller must keep one LogFailures
 * across frames for a lasting failure to be told once.
 */
#include "messaging/receive_logs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file_io.h"
#include "messaging/file_service.h"
#include "messaging/heard_record.h"

namespace dalmire {
namespace {

// One write per record, so a line of one log is never split by another writer; a record the
// disk cannot take whole is cut back out, so none is left half-written.
bool AppendRecord(const std::filesystem::path& log, std::string_view record) {
  return AppendFileAt(AT_FDCWD, log.c_str(), record);
}

// The operator hears of a log that cannot be written when it starts failing, not at every
// frame after that.
void Appended(LogHost& host, const std::filesystem::path& log, bool written, bool& failing) {
  // Bad, bad, good, bad tells the operator twice: at the first write and at the last.
  if (!written && !failing) host.AppendDirected("\n" + WriteErrorText(log.filename().string()));
  failing = !written;
}

// The text from position `from` up to its NUL, never past the buffer.
std::string_view TextFrom(const char* buffer, std::size_t capacity, std::size_t from) {
  if (buffer == nullptr || from >= capacity) return {};
  const char* start = buffer + from;
  const void* nul = std::memchr(start, '\0', capacity - from);
  // Without a NUL the text runs to the end of the buffer.
  return {start, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - start)
                                : capacity - from};
}

std::string Record(std::string_view heardRecord, std::string_view text) {
  std::string record(heardRecord);
  record += ',';
  record += text;
  return record;
}

}  // namespace

std::string FormatHeardRecord(std::string_view senderCall, const LocalTime& now, int snrFigure) {
  // The line feed leads, so a record starts its own line and the message and spot lines built on
  // it do too.
  std::string record = "\n" + HeardRecordText(senderCall, now, snrFigure);
  if (record.size() > kMaxHeardRecordLength) record.resize(kMaxHeardRecordLength);
  return record;
}

std::mutex& HeardLogMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string NoteHeard(LogHost& host, std::string_view senderCall, int snrFigure,
                      LogFailures& failures) {
  std::string record = FormatHeardRecord(senderCall, host.Now(), snrFigure);
  bool written = false;
  {
    // The lock covers only the append; the calls to the host below run after it is released.
    std::lock_guard lock(HeardLogMutex());
    written = AppendRecord(host.HeardLogPath(), record);
  }
  Appended(host, host.HeardLogPath(), written, failures.heard);
  host.OfferHeard(senderCall);
  return record;
}

std::string NoteHeard(LogHost& host, std::string_view senderCall, int snrFigure) {
  // Fresh flags on each call, so a failure is told every time here.
  LogFailures failures;
  return NoteHeard(host, senderCall, snrFigure, failures);
}

void LogFrame(LogHost& host, char* buffer, std::size_t capacity, std::string& heardRecord,
              std::uint8_t bodyChecksum, LogFailures& failures) {
  if (!heardRecord.empty()) {
    const bool written =
        AppendRecord(host.MessageLogPath(), Record(heardRecord, TextFrom(buffer, capacity, 1)));
    Appended(host, host.MessageLogPath(), written, failures.message);
  }
  char hex[3];
  // Two lower-case digits and the NUL fill hex: 10 becomes "0a", which "0A" in the frame does not
  // match.
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(bodyChecksum));
  if (buffer != nullptr && capacity > 11 && buffer[10] == hex[0] && buffer[11] == hex[1]) {
    // This must follow the message log's append, which needs the uncut text. The spot record keeps
    // positions 1 to 9 at most.
    buffer[10] = '\0';
    const bool written =
        AppendRecord(host.SpotLogPath(), Record(heardRecord, TextFrom(buffer, capacity, 1)));
    Appended(host, host.SpotLogPath(), written, failures.spot);
  }
  // Emptied even after a failed write, so a later frame without a header is not logged under this
  // station.
  heardRecord.clear();
}

void LogFrame(LogHost& host, char* buffer, std::size_t capacity, std::string& heardRecord,
              std::uint8_t bodyChecksum) {
  LogFailures failures;
  LogFrame(host, buffer, capacity, heardRecord, bodyChecksum, failures);
}

bool OfferToHeardList(std::vector<std::string>& entries, std::string_view call) {
  if (std::find(entries.begin(), entries.end(), call) != entries.end()) return false;
  entries.emplace_back(call);
  // A 17-entry list grows to 18 and drops back to 17; entry 0 stays.
  if (entries.size() == kHeardListLimit) entries.erase(entries.begin() + 1);
  return true;
}

}  // namespace dalmire
