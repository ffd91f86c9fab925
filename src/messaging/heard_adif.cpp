#include "messaging/heard_adif.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace dalmire {

namespace {

struct Band {
  std::int64_t low, high;
  const char* name;
};

constexpr Band kBands[] = {
    {135700, 137800, "2190m"},       {472000, 479000, "630m"},       {1800000, 2000000, "160m"},
    {3500000, 4000000, "80m"},       {5060000, 5450000, "60m"},      {7000000, 7300000, "40m"},
    {10100000, 10150000, "30m"},     {14000000, 14350000, "20m"},    {18068000, 18168000, "17m"},
    {21000000, 21450000, "15m"},     {24890000, 24990000, "12m"},    {28000000, 29700000, "10m"},
    {50000000, 54000000, "6m"},      {70000000, 71000000, "4m"},     {144000000, 148000000, "2m"},
    {222000000, 225000000, "1.25m"}, {420000000, 450000000, "70cm"},
};

std::string Field(std::string_view name, std::string_view value) {
  return "<" + std::string(name) + ":" + std::to_string(value.size()) + ">" + std::string(value) +
         " ";
}

bool Number(std::string_view text, int* out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "DD/MM/YYYY" and "HH:MM:SS" as the heard log writes them.
bool ParseDateTime(std::string_view date, std::string_view time, AdifDateTime* at) {
  if (date.size() != 10 || date[2] != '/' || date[5] != '/') return false;
  if (time.size() != 8 || time[2] != ':' || time[5] != ':') return false;
  if (!Number(date.substr(0, 2), &at->day) || !Number(date.substr(3, 2), &at->month) ||
      !Number(date.substr(6, 4), &at->year) || !Number(time.substr(0, 2), &at->hour) ||
      !Number(time.substr(3, 2), &at->minute) || !Number(time.substr(6, 2), &at->second)) {
    return false;
  }
  return at->month >= 1 && at->month <= 12 && at->day >= 1 && at->day <= 31 && at->year >= 1930 &&
         at->hour <= 23 && at->minute <= 59 && at->second <= 60;
}

// A call sign as ADIF takes it: letters, digits and "/", nothing that could end a field.
bool PlainCall(std::string_view call) {
  if (call.empty() || call.size() > 20) return false;
  for (const char c : call) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/';
    if (!ok) return false;
  }
  return true;
}

std::string Upper(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string Digits(const char* format, int a, int b, int c) {
  char text[32];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// One heard record: "CALL, DD/MM/YYYY, HH:MM:SS, snr=,N,dB".
struct Heard {
  std::string call;
  AdifDateTime at;
  int snr = 0;
};

std::optional<Heard> ParseHeard(std::string_view line) {
  constexpr std::string_view kSeparator = ", ";
  Heard heard;
  std::string_view parts[4];
  for (int i = 0; i < 3; ++i) {
    const std::size_t at = line.find(kSeparator);
    if (at == std::string_view::npos) return std::nullopt;
    parts[i] = line.substr(0, at);
    line.remove_prefix(at + kSeparator.size());
  }
  parts[3] = line;
  constexpr std::string_view kSnr = "snr=,";
  constexpr std::string_view kDb = ",dB";
  std::string_view snr = parts[3];
  if (snr.substr(0, kSnr.size()) != kSnr || snr.size() < kSnr.size() + kDb.size() ||
      snr.substr(snr.size() - kDb.size()) != kDb) {
    return std::nullopt;
  }
  snr = snr.substr(kSnr.size(), snr.size() - kSnr.size() - kDb.size());
  if (!PlainCall(parts[0]) || !ParseDateTime(parts[1], parts[2], &heard.at) ||
      !Number(snr, &heard.snr)) {
    return std::nullopt;
  }
  heard.call = Upper(parts[0]);
  return heard;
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
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return false;
  std::tm out{};
  if (gmtime_r(&t, &out) == nullptr) return false;
  *utc = {out.tm_year + 1900, out.tm_mon + 1, out.tm_mday, out.tm_hour, out.tm_min, out.tm_sec};
  return true;
}

AdifExport HeardLogToAdif(std::string_view log, const AdifOptions& options) {
  AdifExport result;
  const AdifDateTime& c = options.created;
  result.text = "DALMIRE heard log\n" + Field("ADIF_VER", "3.1.4") + Field("PROGRAMID", "DALMIRE") +
                Field("PROGRAMVERSION", "0.42") +
                Field("CREATED_TIMESTAMP", Digits("%04d%02d%02d", c.year, c.month, c.day) + " " +
                                               Digits("%02d%02d%02d", c.hour, c.minute, c.second)) +
                "<EOH>\n";
  std::string freq;
  std::string_view band;
  if (options.dialHz && *options.dialHz > 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%06lld",
                  static_cast<long long>(*options.dialHz / 1000000),
                  static_cast<long long>(*options.dialHz % 1000000));
    freq = text;
    band = AdifBand(*options.dialHz);
  }
  while (!log.empty()) {
    const std::size_t end = log.find('\n');
    std::string_view line = log.substr(0, end);
    log = end == std::string_view::npos ? std::string_view() : log.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::optional<Heard> heard = ParseHeard(line);
    AdifDateTime utc;
    const bool timeOk =
        heard && (options.toUtc ? options.toUtc(heard->at, &utc) : LocalToUtc(heard->at, &utc));
    if (!timeOk) {
      ++result.skipped;
      continue;
    }
    const std::string snr = std::to_string(heard->snr);
    std::string record =
        Field("CALL", heard->call) +
        Field("QSO_DATE", Digits("%04d%02d%02d", utc.year, utc.month, utc.day)) +
        Field("TIME_ON", Digits("%02d%02d%02d", utc.hour, utc.minute, utc.second)) +
        Field("MODE", "MFSK") + Field("RST_SENT", snr);
    if (!freq.empty()) record += Field("FREQ", freq);
    if (!band.empty()) record += Field("BAND", band);
    record += Field("COMMENT", "VORQ, heard at S/N " + snr + " dB");
    result.text += record + "<EOR>\n";
    ++result.records;
  }
  return result;
}

}  // namespace dalmire
