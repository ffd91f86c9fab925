/*
 * Checks the export of the heard-stations log to ADIF, both from a string and from a file to a
 * stream, and the writing and reading back of one heard record. Fixture logs and fixed options go
 * through the converter, and the result is compared whole or split into fields again by a small
 * reader that trusts the declared lengths alone. The file tests work in a temporary folder and
 * cover piecewise reading, a full disk and names that are not regular files. Band, grid square and
 * time conversion are checked on their own with values at their edges.
 */
#include "messaging/heard_adif.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <utility>

#include "common/test_files.h"
#include "dalmire/version.h"
#include "messaging/heard_record.h"
#include "messaging/receive_logs.h"

namespace dalmire {
namespace {

// Binary mode keeps line ends as stored, which the byte-for-byte comparison needs. A fixture that
// cannot be opened comes back as an empty string, so it shows up as a wrong record count rather
// than as an error here.
std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(DALMIRE_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Everything that would otherwise vary by machine or day is pinned: time conversion copies local
// time unchanged, and the creation time and program version are constants. The grid square is in
// mixed case on purpose, since the export has to bring it to logbook form.
AdifOptions FixedOptions() {
  AdifOptions options;
  options.toUtc = [](const AdifDateTime& local, AdifDateTime* utc) {
    *utc = local;
    return true;
  };
  options.created = {2026, 12, 16, 3, 0, 0};
  options.dialHz = 14074000;
  options.stationCall = "q9zz";
  options.gridSquare = "jn48FX";
  options.programVersion = "9.9.9";
  return options;
}

struct Field {
  std::string name;
  std::string value;
};

// A reader of our own: each "<NAME:N>" must be followed by exactly N characters, each record
// must end with "<EOR>", and the header with "<EOH>".
std::vector<std::vector<Field>> ReadRecords(const std::string& text, std::string* error) {
  std::vector<std::vector<Field>> records;
  std::size_t at = text.find("<EOH>");
  if (at == std::string::npos) {
    *error = "no <EOH>";
    return {};
  }
  // Skips the five characters of the tag itself, so the first search for '<' finds the first field
  // of the first record.
  at += 5;
  std::vector<Field> record;
  while ((at = text.find('<', at)) != std::string::npos) {
    const std::size_t close = text.find('>', at);
    const std::string tag = text.substr(at + 1, close - at - 1);
    at = close + 1;
    if (tag == "EOR") {
      records.push_back(std::move(record));
      // A moved-from vector has an unspecified content, so it is cleared before the next record's
      // fields go in.
      record.clear();
      continue;
    }
    const std::size_t colon = tag.find(':');
    const std::size_t length = std::stoul(tag.substr(colon + 1));
    // The value is cut by its declared length, not by looking for the next '<'. For "<CALL:5>Q1AAA
    // " the five characters after '>' are taken and the blank must follow; a length wrong by one
    // puts another character there and sets the error.
    const std::string value = text.substr(at, length);
    at += length;
    if (text.compare(at, 1, " ") != 0) *error = "no blank after " + tag + " " + value;
    record.push_back({tag.substr(0, colon), value});
  }
  // Fields left over here were read after the last "<EOR>". An earlier error is overwritten, which
  // does not matter to a caller that only compares with the empty string.
  if (!record.empty()) *error = "a record without <EOR>";
  return records;
}

TEST(HeardAdifTest, TheFixtureLogGivesTheFixtureFileByteForByte) {
  const AdifExport result = HeardLogToAdif(ReadFixture("Heardlog.txt"), FixedOptions());
  EXPECT_EQ(result.text, ReadFixture("heardlog.adi"));
  EXPECT_EQ(result.records, 5);
  // Free text, days the calendar lacks, a 60th second, hour 24, S/N figures the meter cannot
  // give, a year before ADIF's first.
  EXPECT_EQ(result.skipped, 10);
}

TEST(HeardAdifTest, EveryFieldHasTheLengthItDeclaresAndEveryRecordItsEnd) {
  std::string error;
  const auto records =
      ReadRecords(HeardLogToAdif(ReadFixture("Heardlog.txt"), FixedOptions()).text, &error);
  EXPECT_EQ(error, "");
  // Fatal, because the indexing below would read past the vector if records were lacking.
  ASSERT_EQ(records.size(), 5u);
  const std::vector<std::string> names = {
      "CALL", "QSO_DATE",         "TIME_ON",       "MODE", "RST_SENT", "FREQ",
      "BAND", "STATION_CALLSIGN", "MY_GRIDSQUARE", "SWL",  "COMMENT"};
  for (const auto& r : records) {
    std::vector<std::string> got;
    for (const auto& f : r) got.push_back(f.name);
    EXPECT_EQ(got, names);
  }
  EXPECT_EQ(records[1][0].value, "VK2XYZ/P");
  EXPECT_EQ(records[2][0].value, "Q0BOT");  // call signs in capitals, as logbooks keep them
  EXPECT_EQ(records[0][4].value, "-12");
}

// The expected text runs unbroken from CALL to EOR, so a FREQ, BAND, STATION_CALLSIGN or
// MY_GRIDSQUARE field slipping in between would make the search fail. The date 16/12/2026 turns
// into 20261216, and the comment's declared length of 25 counts its blanks too.
TEST(HeardAdifTest, WithoutADialOrASetupThereIsNoFrequencyBandCallOrSquare) {
  AdifOptions options = FixedOptions();
  options.dialHz.reset();
  options.stationCall = "nocall";  // the setup file's placeholders
  options.gridSquare = "AA99zz";
  const std::string text =
      HeardLogToAdif("\nQ1AAA, 16/12/2026, 02:51:10, snr=,-12,dB", options).text;
  EXPECT_NE(text.find("<CALL:5>Q1AAA <QSO_DATE:8>20261216 <TIME_ON:6>025110 <MODE:4>MFSK "
                      "<RST_SENT:3>-12 <SWL:1>Y <COMMENT:25>VORQ, heard at S/N -12 dB <EOR>\n"),
            std::string::npos)
      << text;
}

// An empty programVersion makes the export fall back to kVersion. The length is worked out from
// the string, so the test holds when the version changes.
TEST(HeardAdifTest, TheProgramVersionIsTheBuilds) {
  AdifOptions options = FixedOptions();
  options.programVersion.clear();
  const std::string version = kVersion;
  EXPECT_NE(
      HeardLogToAdif("", options)
          .text.find("<PROGRAMVERSION:" + std::to_string(version.size()) + ">" + version + " "),
      std::string::npos);
}

TEST(HeardAdifTest, GridSquaresAsLogbooksKeepThem) {
  // Four or six characters are accepted: letters A to R, two digits, then letters a to x, with the
  // first pair put in capitals and the last in small letters. "SA00aa" fails on S, "AA99zz" on z,
  // "J148fx" on a digit in a letter's place, and five or eight characters fail by length.
  const std::pair<std::string, std::string> cases[] = {
      {"jn48FX", "JN48fx"}, {"JN48", "JN48"}, {"RR99xx", "RR99xx"}, {"AA99zz", ""}, {"SA00aa", ""},
      {"JN4", ""},          {"JN48f", ""},    {"JN48fx30", ""},     {"J148fx", ""}, {"", ""}};
  for (const auto& [locator, grid] : cases) EXPECT_EQ(AdifGridSquare(locator), grid) << locator;
}

class HeardLogFileTest : public ::testing::Test {
 protected:
  // The framework builds a new fixture object for each test, so no test sees another's files.
  test_files::TempFolder folder_{"heard_adif"};
};

// A log read in pieces: a record split across pieces is whole, a line longer than any record
// is counted and dropped without being kept, and a last record without its line feed counts.
TEST_F(HeardLogFileTest, TheFileIsReadInPiecesAndAnOverlongLineIsSkipped) {
  const std::string record = "Q1AAA, 16/12/2026, 02:51:10, snr=,-12,dB";
  std::string log;
  // Each turn adds 41 bytes, 123000 in all. 64 KiB is no multiple of 41 (1598 records end at
  // 65518), so the first piece ends inside a record.
  for (int i = 0; i < 3000; ++i) log += "\n" + record;  // past one 64 KiB piece
  log += "\n" + std::string(200000, 'x');
  log += "\n" + record;
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the export reads it.
  std::ofstream(folder_.path() / "Heardlog.txt", std::ios::binary) << log;
  std::ostringstream out;
  const AdifFileExport result =
      ExportHeardLog(folder_.path() / "Heardlog.txt", out, FixedOptions());
  EXPECT_TRUE(result.read);
  EXPECT_TRUE(result.written);
  EXPECT_EQ(result.records, 3001);
  EXPECT_EQ(result.skipped, 1);
  // Reading in pieces must give the same text as converting the whole log in memory.
  EXPECT_EQ(out.str(), HeardLogToAdif(log, FixedOptions()).text);
}

TEST_F(HeardLogFileTest, AFullDiskIsToldAndNotASuccess) {
  std::ofstream(folder_.path() / "Heardlog.txt", std::ios::binary)
      << "\nQ1AAA, 16/12/2026, 02:51:10, snr=,-12,dB";
  // On Linux this device opens normally but fails each write with ENOSPC. A buffered stream may
  // meet that only when flushed, so the export has to learn of it before it reports success.
  std::ofstream full("/dev/full", std::ios::binary);
  ASSERT_TRUE(full.is_open());
  const AdifFileExport result =
      ExportHeardLog(folder_.path() / "Heardlog.txt", full, FixedOptions());
  EXPECT_TRUE(result.read);
  EXPECT_FALSE(result.written);
  EXPECT_EQ(result.error, "No space left on device");
}

TEST_F(HeardLogFileTest, APipeOrAFolderAtTheLogsNameIsRefusedWithoutWaiting) {
  // Nobody opens the pipe for writing, so an ordinary blocking open for reading would hang the
  // test here.
  ASSERT_EQ(::mkfifo((folder_.path() / "pipe").c_str(), 0600), 0);
  std::filesystem::create_directory(folder_.path() / "folder");
  for (const char* name : {"pipe", "folder", "missing"}) {
    std::ostringstream out;
    const AdifFileExport result = ExportHeardLog(folder_.path() / name, out, FixedOptions());
    EXPECT_FALSE(result.read) << name;
    // Not even the ADIF header may be written when the log cannot be read.
    EXPECT_EQ(out.str(), "") << name;
  }
}

TEST(HeardAdifTest, BandsByFrequency) {
  struct Case {
    std::int64_t hz;
    std::string band;
  };
  // 14350000 and 14350001 show that the upper band edge still belongs to the band and the next
  // hertz does not. 12000000 lies between bands and gives an empty name.
  const Case cases[] = {{1838000, "160m"}, {3580000, "80m"},  {7047500, "40m"},
                        {10142000, "30m"}, {14350000, "20m"}, {14350001, ""},
                        {28120000, "10m"}, {144500000, "2m"}, {12000000, ""}};
  for (const auto& c : cases) EXPECT_EQ(AdifBand(c.hz), c.band) << c.hz;
}

TEST(HeardAdifTest, LocalTimeBecomesUtcByTheMachinesZone) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  setenv("TZ", "CET-1", 1);  // one hour east of UTC, no summer time
  tzset();
  AdifDateTime utc;
  // Half past midnight on 1 January, less one hour, is 23:30:05 on 31 December 2026, so the hour,
  // day, month and year all have to carry back.
  ASSERT_TRUE(LocalToUtc({2027, 1, 1, 0, 30, 5}, &utc));
  EXPECT_EQ(utc.year, 2026);
  EXPECT_EQ(utc.month, 12);
  EXPECT_EQ(utc.day, 31);
  EXPECT_EQ(utc.hour, 23);
  EXPECT_EQ(utc.minute, 30);
  EXPECT_EQ(utc.second, 5);
  // An unset TZ and an empty one mean different things to the C library, so an unset variable is
  // removed again instead of being set to "".
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(HeardRecordTest, WhatTheStationWritesIsReadBackAsWritten) {
  // A leap day at midnight and the last second of a year, together with both ends of the S/N
  // range, put the reader's limits to the test.
  const LocalTime times[] = {{2024, 2, 29, 0, 0, 0}, {2026, 12, 31, 23, 59, 59}};
  for (const std::string call : {"Q1AA", "VK2XYZ/P", "Q1AA-7", "q0bot"}) {
    for (const int snr : {kLowestHeardSnr, 0, 7, kHighestHeardSnr}) {
      for (const LocalTime& at : times) {
        const std::string written = FormatHeardRecord(call, at, snr);
        ASSERT_EQ(written[0], '\n');
        std::string_view text(written);
        // The writer starts a record with a line feed, while the reader expects the call first.
        // The view points into `written`, which outlives it.
        text.remove_prefix(1);
        HeardRecord read;
        ASSERT_TRUE(TakeHeardRecord(text, read)) << written;
        EXPECT_EQ(text, "");
        EXPECT_EQ(read.call, call);
        EXPECT_EQ(read.snr, snr);
        EXPECT_EQ(std::tie(read.at.year, read.at.month, read.at.day, read.at.hour, read.at.minute,
                           read.at.second),
                  std::tie(at.year, at.month, at.day, at.hour, at.minute, at.second));
      }
    }
  }
}

// On success the view is moved past the record and the rest, here the locator, is left for the
// caller. On failure the view stays as it was, so the caller can still use the whole text.
TEST(HeardRecordTest, ASpotsFieldsStayAfterTheRecordAndABadRecordTakesNothing) {
  std::string_view spot = "Q1AA, 16/12/2026, 02:51:10, snr=,3,dB, JN48fx30";
  HeardRecord read;
  ASSERT_TRUE(TakeHeardRecord(spot, read));
  EXPECT_EQ(spot, ", JN48fx30");
  std::string_view bad = "Q1 AA, 16/12/2026, 02:51:10, snr=,3,dB";
  EXPECT_FALSE(TakeHeardRecord(bad, read));
  EXPECT_EQ(bad, "Q1 AA, 16/12/2026, 02:51:10, snr=,3,dB");
}

}  // namespace
}  // namespace dalmire
