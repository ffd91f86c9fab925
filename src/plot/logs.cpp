/*
 * Turns log text into heard and spot entries, either a whole text at once or piece by piece as a
 * file grows. Both ways end in ParseHeardRecord and ParseSpotRecord, which count the reason
 * whenever they refuse a record. LogFollower keeps the file offset, the unparsed tail and the
 * entries so far between calls of Poll. It must not count a tail that may still be growing, so
 * that tail is first tried with throwaway counters.
 */
#include "plot/logs.h"

#include <sys/stat.h>

#include <ctime>
#include <fstream>

#include "base/civil_time.h"
#include "messaging/crc8.h"
#include "messaging/heard_record.h"

namespace dalmire::plot {
namespace {

// The lead byte sets how many bytes follow and the smallest code point that needs that length.
bool ValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    unsigned min = 0;
    unsigned cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    // i + extra is the index of the sequence's last byte, so a sequence cut off by the end of the
    // text fails here.
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses overlong forms, values beyond Unicode and surrogates. C0 80, for instance, decodes
    // to 0, which is below the 0x80 that two bytes require.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// "CALL, DD/MM/YYYY, hh:mm:ss, snr=,S,dB", read by the station's own rules; leaves the rest
// in `s`.
bool ParseHeardPart(std::string_view& s, HeardEntry& out) {
  HeardRecord record;
  if (!TakeHeardRecord(s, record)) return false;
  out.call = std::move(record.call);
  out.snr = record.snr;
  const LocalTime& t = record.at;
  out.time = CivilSeconds(t.year, t.month, t.day, t.hour, t.minute, t.second);
  return true;
}

std::string_view StripCr(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

bool HexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Splits at line feeds and lets `parse` either fill an entry or count a skip. Empty lines, such as
// the one before a leading line feed, are passed over uncounted.
template <typename Entry, typename Log, typename Parser>
Log ParseAll(std::string_view text, Parser parse) {
  Log log;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view record = StripCr(text.substr(start, end - start));
    if (!record.empty()) {
      Entry e;
      if (parse(record, e, log.skipped)) log.entries.push_back(std::move(e));
    }
    start = end + 1;
  }
  return log;
}

}  // namespace

LogTime CivilSeconds(int year, int month, int day, int hour, int minute, int second) {
  return CalendarSecondsOf({year, month, day, hour, minute, second});
}

LogTime LocalNow() {
  const std::time_t now = std::time(nullptr);
  // localtime_r fills this local struct, so threads do not share a static buffer.
  std::tm tm{};
  localtime_r(&now, &tm);
  return CivilSeconds(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                      tm.tm_sec);
}

bool ParseHeardRecord(std::string_view record, HeardEntry& out, SkipCounts& skipped) {
  if (!ValidUtf8(record)) {
    ++skipped.notUtf8;
    return false;
  }
  std::string_view s = record;
  // Text left after the heard part makes the record malformed. `out` may already be filled by
  // then, so it counts only when the result is true.
  if (!ParseHeardPart(s, out) || !s.empty()) {
    ++skipped.malformed;
    return false;
  }
  return true;
}

bool ParseSpotRecord(std::string_view record, SpotEntry& out, SkipCounts& skipped) {
  if (!ValidUtf8(record)) {
    ++skipped.notUtf8;
    return false;
  }
  std::string_view s = record;
  // A spot of a frame without a heard record starts with the comma (and, having no line
  // feed of its own, may trail the record before it).
  if (!s.empty() && s[0] == ',') {
    ++skipped.noCall;
    return false;
  }
  HeardEntry heard;
  if (!ParseHeardPart(s, heard) || !TakePrefix(s, ", ") || s.size() < 8) {
    ++skipped.malformed;
    return false;
  }
  // Six characters of locator and two of power: "JO62qm37" is JO62qm at 37 dBm.
  const std::string_view body = s.substr(0, 8);
  s.remove_prefix(8);
  // The station writes the eight characters alone; a copy that still carries the two
  // checksum digits is checked against them.
  if (s.size() >= 2 && HexDigit(s[0]) && HexDigit(s[1]) && (s.size() == 2 || s[2] == ',')) {
    if (s.substr(0, 2) != Crc8Hex(body)) {
      ++skipped.badChecksum;
      return false;
    }
    s.remove_prefix(2);
  }
  // Spots without a heard record that followed this one on the same line.
  while (!s.empty()) {
    if (s[0] != ',') {
      ++skipped.malformed;
      return false;
    }
    // Each comma starts one such spot: a rest of ",AB,CD" adds two. They are counted even if this
    // record's own locator then proves bad.
    ++skipped.noCall;
    const std::size_t next = s.find(',', 1);
    s = next == std::string_view::npos ? std::string_view{} : s.substr(next);
  }
  const std::string_view locator = body.substr(0, 6);
  const std::optional<LatLon> position = LocatorToLatLon(locator);
  int power = 0;
  std::string_view powerText = body.substr(6, 2);
  if (!position || !TakeDigits(powerText, 2, power)) {
    ++skipped.badLocator;
    return false;
  }
  // The entry is written only after every check, so a refused record leaves `out` untouched.
  out.call = std::move(heard.call);
  out.time = heard.time;
  out.snr = heard.snr;
  out.locator.assign(locator);
  out.powerDbm = power;
  out.position = *position;
  return true;
}

HeardLog ParseHeardLog(std::string_view text) {
  return ParseAll<HeardEntry, HeardLog>(text, ParseHeardRecord);
}

SpotLog ParseSpotLog(std::string_view text) {
  return ParseAll<SpotEntry, SpotLog>(text, ParseSpotRecord);
}

// Looks at the file name without its directories, in either case of ASCII letters.
LogKind KindOfLogFile(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name.find("spotlog") != std::string::npos ? LogKind::kSpot : LogKind::kHeard;
}

LogFollower::LogFollower(std::filesystem::path path, LogKind kind)
    : path_(std::move(path)), kind_(kind) {}

// Forgets all that was read, skip counts included, but not fileId_, which Poll sets itself.
void LogFollower::Reset() {
  offset_ = 0;
  pending_.clear();
  heard_ = {};
  spots_ = {};
}

// Tries the tail of the file. A failure leaves the counts alone, because the same text comes back
// longer or goes through ParseComplete later and would be counted twice.
bool LogFollower::TryParse(std::string_view record) {
  if (kind_ == LogKind::kHeard) {
    HeardEntry e;
    SkipCounts scratch;
    if (!ParseHeardRecord(record, e, scratch)) return false;
    heard_.entries.push_back(std::move(e));
  } else {
    SpotEntry e;
    SkipCounts scratch;
    if (!ParseSpotRecord(record, e, scratch)) return false;
    // The record is accepted and will not be parsed again, so the spots without a call that
    // trailed it must be counted now.
    spots_.skipped.noCall += scratch.noCall;
    spots_.entries.push_back(std::move(e));
  }
  return true;
}

// Takes a record that a newer one has followed. It can grow no further, so a failure is final and
// is counted.
void LogFollower::ParseComplete(std::string_view record) {
  if (!record.empty() && record[0] == '\n') record.remove_prefix(1);
  record = StripCr(record);
  if (record.empty()) return;
  if (kind_ == LogKind::kHeard) {
    HeardEntry e;
    if (ParseHeardRecord(record, e, heard_.skipped)) heard_.entries.push_back(std::move(e));
  } else {
    SpotEntry e;
    if (ParseSpotRecord(record, e, spots_.skipped)) spots_.entries.push_back(std::move(e));
  }
}

bool LogFollower::Poll() {
  struct stat st {};
  bool restarted = false;
  if (stat(path_.c_str(), &st) != 0) {
    // A file that is missing and has given nothing so far is no change; one that vanished after
    // being read is.
    if (offset_ == 0 && pending_.empty() && heard_.entries.empty() && spots_.entries.empty())
      return false;
    Reset();
    fileId_ = 0;
    return true;
  }
  const auto id = static_cast<std::uintmax_t>(st.st_ino);
  const auto size = static_cast<std::uintmax_t>(st.st_size);
  // Another inode means the file was replaced, a smaller size that it was cut. Zero stands for no
  // file seen yet.
  if ((fileId_ != 0 && id != fileId_) || size < offset_) {
    Reset();
    restarted = true;
  }
  fileId_ = id;
  if (size == offset_) return restarted;
  std::ifstream in(path_, std::ios::binary);
  if (!in) return restarted;
  in.seekg(static_cast<std::streamoff>(offset_));
  std::string chunk(static_cast<std::size_t>(size - offset_), '\0');
  in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  // A read may return less than asked. The offset moves only by what arrived, so the next call
  // fetches the rest.
  chunk.resize(static_cast<std::size_t>(in.gcount()));
  offset_ += chunk.size();
  const std::size_t before = heard_.entries.size() + spots_.entries.size();
  pending_ += chunk;
  // Every record but the last is complete: a newer one starts after it.
  std::size_t start = 0;
  // The search starts at 1 because a record's own line feed stands in front of it. With "\nA\nB"
  // pending, "\nA" is complete and "\nB" stays as the tail.
  std::size_t next = pending_.find('\n', 1);
  while (next != std::string::npos) {
    ParseComplete(std::string_view(pending_).substr(start, next - start));
    start = next;
    next = pending_.find('\n', start + 1);
  }
  pending_.erase(0, start);
  std::string_view last = StripCr(pending_);
  if (!last.empty() && last[0] == '\n') last.remove_prefix(1);
  // Once taken, the tail is dropped, or the next call would add the same entry again. One that
  // fails stays and is joined by the bytes that come next.
  if (!last.empty() && TryParse(last)) pending_.clear();
  return restarted || heard_.entries.size() + spots_.entries.size() != before;
}

}  // namespace dalmire::plot
