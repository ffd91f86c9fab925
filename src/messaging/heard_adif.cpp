/*
 * Turns heard log lines into ADIF records. HeardLogToAdif splits a text held in memory, while
 * ExportHeardLog reads the file in chunks and rebuilds the lines across them; both feed a
 * HeardAdifWriter. The writer puts out the header and prepares the fields common to all records
 * when constructed, then Line() parses a line, converts its time and writes one record. Lines it
 * cannot parse or convert are counted as skipped, and the export goes on.
 */
#include "messaging/heard_adif.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sstream>
#include <vector>

#include "base/civil_time.h"
#include "dalmire/version.h"
#include "messaging/heard_record.h"
#include "messaging/receive_logs.h"

namespace dalmire {

namespace {

struct Band {
  std::int64_t low, high;
  const char* name;
};

// Both edges belong to the band and no two ranges overlap, so the first match in AdifBand is the
// sole one.
constexpr Band kBands[] = {
    {135700, 137800, "2190m"},       {472000, 479000, "630m"},       {1800000, 2000000, "160m"},
    {3500000, 4000000, "80m"},       {5060000, 5450000, "60m"},      {7000000, 7300000, "40m"},
    {10100000, 10150000, "30m"},     {14000000, 14350000, "20m"},    {18068000, 18168000, "17m"},
    {21000000, 21450000, "15m"},     {24890000, 24990000, "12m"},    {28000000, 29700000, "10m"},
    {50000000, 54000000, "6m"},      {70000000, 71000000, "4m"},     {144000000, 148000000, "2m"},
    {222000000, 225000000, "1.25m"}, {420000000, 450000000, "70cm"},
};

// The length counts the bytes of the value alone, not the space after it: BAND with "20m" gives
// "<BAND:3>20m ".
std::string Field(std::string_view name, std::string_view value) {
  return "<" + std::string(name) + ":" + std::to_string(value.size()) + ">" + std::string(value) +
         " ";
}

// ASCII letters only, whatever the locale; other bytes pass through unchanged.
std::string Upper(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Digits(const char* format, int a, int b, int c) {
  char text[32];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// The header's fields before <EOH>.
std::string Header(const AdifOptions& options) {
  const AdifDateTime& c = options.created;
  const std::string version = options.programVersion.empty() ? kVersion : options.programVersion;
  // The free text has to come first: ADIF readers take a file that begins with "<" as having no
  // header.
  return "DALMIRE heard log\n" + Field("ADIF_VER", "3.1.4") + Field("PROGRAMID", "DALMIRE") +
         Field("PROGRAMVERSION", version) +
         Field("CREATED_TIMESTAMP", Digits("%04d%02d%02d", c.year, c.month, c.day) + " " +
                                        Digits("%02d%02d%02d", c.hour, c.minute, c.second)) +
         "<EOH>\n";
}

// The fields every record carries alike.
std::string FixedFields(const AdifOptions& options) {
  std::string fields;
  if (options.dialHz && *options.dialHz > 0) {
    char text[32];
    // Megahertz from whole numbers, without rounding. The zero padding matters: 7074000 splits
    // into 7 and 74000 and must read "7.074000", not "7.74000".
    std::snprintf(text, sizeof text, "%lld.%06lld",
                  static_cast<long long>(*options.dialHz / 1000000),
                  static_cast<long long>(*options.dialHz % 1000000));
    fields += Field("FREQ", text);
    const std::string_view band = AdifBand(*options.dialHz);
    // A dial outside the table still exports FREQ, just without BAND.
    if (!band.empty()) fields += Field("BAND", band);
  }
  // The setup file's "nocall" placeholder is no call sign.
  const std::string call = Upper(options.stationCall);
  if (IsHeardCall(call) && call.find("NOCALL") == std::string::npos) {
    fields += Field("STATION_CALLSIGN", call);
  }
  const std::string grid = AdifGridSquare(options.gridSquare);
  if (!grid.empty()) fields += Field("MY_GRIDSQUARE", grid);
  return fields;
}

}  // namespace

std::string_view AdifBand(std::int64_t hz) {
  for (const Band& b : kBands) {
    if (hz >= b.low && hz <= b.high) return b.name;
  }
  return {};
}

bool LocalToUtc(const AdifDateTime& local, AdifDateTime* utc) {
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  // Negative lets mktime work out for itself whether summer time applied at that moment.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // On failure *utc is left untouched and Line() counts the record as skipped.
  if (t == static_cast<std::time_t>(-1)) return false;
  const LocalTime out = LocalTimeOf(t);
  *utc = {out.year, out.month, out.day, out.hour, out.minute, out.second};
  return true;
}

// Normalises case by position: "jn48FX" becomes "JN48fx". One bad character empties the whole
// result instead of shortening it, so "AA99zz" fails at its first "z", past "x", and does not come
// back as "AA99".
std::string AdifGridSquare(std::string_view locator) {
  if (locator.size() != 4 && locator.size() != 6) return {};
  std::string grid;
  for (std::size_t i = 0; i < locator.size(); ++i) {
    const char c = locator[i];
    if (i < 2) {
      const char u = Upper(std::string_view(&c, 1))[0];
      if (u < 'A' || u > 'R') return {};
      grid += u;
    } else if (i < 4) {
      if (c < '0' || c > '9') return {};
      grid += c;
    } else {
      const char l = Lower(c);
      if (l < 'a' || l > 'x') return {};
      grid += l;
    }
  }
  return grid;
}

// Keeps references to the stream and the options, so both must outlive the writer.
HeardAdifWriter::HeardAdifWriter(std::ostream& out, const AdifOptions& options)
    : out_(out), options_(options), fixed_(FixedFields(options)) {
  out_ << Header(options);
}

void HeardAdifWriter::Line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Blank lines are neither records nor skipped; ExportHeardLog relies on this when the log ends
  // with a line feed.
  if (line.empty()) return;
  HeardRecord heard;
  std::string_view rest = line;
  // The record must use up the whole line; anything left over after it makes the line skipped.
  const bool parsed = TakeHeardRecord(rest, heard) && rest.empty();
  const AdifDateTime local{heard.at.year, heard.at.month,  heard.at.day,
                           heard.at.hour, heard.at.minute, heard.at.second};
  AdifDateTime utc;
  // Conversion runs only on a parsed line, as `local` holds nothing useful otherwise.
  const bool timeOk =
      parsed && (options_.toUtc ? options_.toUtc(local, &utc) : LocalToUtc(local, &utc));
  if (!timeOk) {
    ++skipped_;
    return;
  }
  const std::string snr = std::to_string(heard.snr);
  out_ << Field("CALL", Upper(heard.call))
       << Field("QSO_DATE", Digits("%04d%02d%02d", utc.year, utc.month, utc.day))
       << Field("TIME_ON", Digits("%02d%02d%02d", utc.hour, utc.minute, utc.second))
       << Field("MODE", "MFSK") << Field("RST_SENT", snr) << fixed_ << Field("SWL", "Y")
       << Field("COMMENT", "VORQ, heard at S/N " + snr + " dB") << "<EOR>\n";
  ++records_;
}

AdifExport HeardLogToAdif(std::string_view log, const AdifOptions& options) {
  std::ostringstream out;
  HeardAdifWriter writer(out, options);
  while (!log.empty()) {
    const std::size_t end = log.find('\n');
    writer.Line(log.substr(0, end));
    // The last line may lack its line feed. Without the npos test, end + 1 would wrap to 0 and the
    // same line would come round for ever.
    log = end == std::string_view::npos ? std::string_view() : log.substr(end + 1);
  }
  return {out.str(), writer.Records(), writer.Skipped()};
}

AdifFileExport ExportHeardLog(const std::filesystem::path& heardLog, std::ostream& out,
                              const AdifOptions& options) {
  AdifFileExport result;
  // Non-blocking, so a pipe or device at the name is refused instead of waited on.
  const int fd = ::open(heardLog.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result.error = fd < 0 ? std::strerror(errno) : "not a plain file";
    if (fd >= 0) ::close(fd);
    return result;
  }
  result.read = true;
  off_t length = 0;
  {
    // Appends are whole records under this lock, so its length here ends a record.
    std::lock_guard lock(HeardLogMutex());
    struct stat now {};
    // If the length cannot be read it counts as 0, and the export is a header without records.
    length = ::fstat(fd, &now) == 0 ? now.st_size : 0;
  }
  HeardAdifWriter writer(out, options);
  // Records are at most kMaxHeardRecordLength; a longer line is damage, counted and dropped
  // without being kept.
  constexpr std::size_t kLongestLine = 4096;
  // Both outlive a chunk, because a line may begin in one and end in the next.
  std::string line;
  bool overlong = false;
  // errno is read right after the write that failed, before anything else can set it.
  std::string writeError;
  const auto emit = [&](std::string_view text) {
    // Cleared so that an old error is not taken for this write's; only the first failure's text is
    // kept.
    errno = 0;
    writer.Line(text);
    if (!out && writeError.empty())
      writeError = errno != 0 ? std::strerror(errno) : "a write failed";
  };
  std::vector<char> chunk(1 << 16);
  off_t done = 0;
  while (done < length && out) {
    // Stops at the length taken under the lock: 100000 bytes are read as 65536 and then 34464, and
    // later appends stay out.
    const std::size_t want =
        static_cast<std::size_t>(std::min<off_t>(length - done, static_cast<off_t>(chunk.size())));
    const ssize_t got = ::pread(fd, chunk.data(), want, done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the log was cut short under us: what was read is exported
    done += got;
    std::string_view piece(chunk.data(), static_cast<std::size_t>(got));
    while (!piece.empty()) {
      const std::size_t end = piece.find('\n');
      const std::string_view part = piece.substr(0, end);
      if (!overlong) {
        // Tested before appending, so `line` stays within the limit: 4000 bytes held and 97 more
        // make 4097, and the line is dropped. Its remaining parts are then passed over up to the
        // line feed.
        if (line.size() + part.size() > kLongestLine) {
          overlong = true;
          line.clear();
        } else {
          line.append(part);
        }
      }
      // No line feed left in this chunk: the part just taken waits for the next one.
      if (end == std::string_view::npos) break;
      piece.remove_prefix(end + 1);
      if (overlong) {
        writer.CountSkipped();
      } else {
        emit(line);
      }
      line.clear();
      overlong = false;
    }
  }
  // Handles a last line without a line feed; after a complete one `line` is empty and Line()
  // ignores it.
  if (overlong) {
    writer.CountSkipped();
  } else {
    emit(line);
  }
  ::close(fd);
  errno = 0;
  // Buffered output may fail only here, so `written` is judged after the flush. An earlier error
  // text is not overwritten.
  out.flush();
  if (!out && writeError.empty()) writeError = errno != 0 ? std::strerror(errno) : "a write failed";
  result.written = static_cast<bool>(out);
  result.error = writeError;
  result.records = writer.Records();
  result.skipped = writer.Skipped();
  return result;
}

}  // namespace dalmire
