#include "messaging/heard_adif.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace dalmire {
namespace {

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(DALMIRE_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

AdifOptions FixedOptions() {
  AdifOptions options;
  options.toUtc = [](const AdifDateTime& local, AdifDateTime* utc) {
    *utc = local;
    return true;
  };
  options.created = {2026, 12, 16, 3, 0, 0};
  options.dialHz = 14074000;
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
  at += 5;
  std::vector<Field> record;
  while ((at = text.find('<', at)) != std::string::npos) {
    const std::size_t close = text.find('>', at);
    const std::string tag = text.substr(at + 1, close - at - 1);
    at = close + 1;
    if (tag == "EOR") {
      records.push_back(std::move(record));
      record.clear();
      continue;
    }
    const std::size_t colon = tag.find(':');
    const std::size_t length = std::stoul(tag.substr(colon + 1));
    const std::string value = text.substr(at, length);
    at += length;
    if (text.compare(at, 1, " ") != 0) *error = "no blank after " + tag + " " + value;
    record.push_back({tag.substr(0, colon), value});
  }
  if (!record.empty()) *error = "a record without <EOR>";
  return records;
}

TEST(HeardAdifTest, TheFixtureLogGivesTheFixtureFileByteForByte) {
  const AdifExport result = HeardLogToAdif(ReadFixture("Heardlog.txt"), FixedOptions());
  EXPECT_EQ(result.text, ReadFixture("heardlog.adi"));
  EXPECT_EQ(result.records, 3);
  // Free text, a 32nd of January and an S/N that is not a number.
  EXPECT_EQ(result.skipped, 3);
}

TEST(HeardAdifTest, EveryFieldHasTheLengthItDeclaresAndEveryRecordItsEnd) {
  std::string error;
  const auto records =
      ReadRecords(HeardLogToAdif(ReadFixture("Heardlog.txt"), FixedOptions()).text, &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(records.size(), 3u);
  const std::vector<std::string> names = {"CALL",     "QSO_DATE", "TIME_ON", "MODE",
                                          "RST_SENT", "FREQ",     "BAND",    "COMMENT"};
  for (const auto& r : records) {
    std::vector<std::string> got;
    for (const auto& f : r) got.push_back(f.name);
    EXPECT_EQ(got, names);
  }
  EXPECT_EQ(records[1][0].value, "VK2XYZ/P");
  EXPECT_EQ(records[2][0].value, "Q0BOT");  // call signs in capitals, as logbooks keep them
  EXPECT_EQ(records[0][4].value, "-12");
}

TEST(HeardAdifTest, WithoutADialThereIsNoFrequencyOrBand) {
  AdifOptions options = FixedOptions();
  options.dialHz.reset();
  const std::string text =
      HeardLogToAdif("\nQ1AAA, 16/12/2026, 02:51:10, snr=,-12,dB", options).text;
  EXPECT_NE(text.find("<CALL:5>Q1AAA <QSO_DATE:8>20261216 <TIME_ON:6>025110 <MODE:4>MFSK "
                      "<RST_SENT:3>-12 <COMMENT:25>VORQ, heard at S/N -12 dB <EOR>\n"),
            std::string::npos);
}

TEST(HeardAdifTest, BandsByFrequency) {
  struct Case {
    std::int64_t hz;
    std::string band;
  };
  const Case cases[] = {{1838000, "160m"}, {3580000, "80m"},  {7047500, "40m"},
                        {10142000, "30m"}, {14350000, "20m"}, {14350001, ""},
                        {28120000, "10m"}, {144500000, "2m"}, {12000000, ""}};
  for (const auto& c : cases) EXPECT_EQ(AdifBand(c.hz), c.band) << c.hz;
}

TEST(HeardAdifTest, LocalTimeBecomesUtcByTheMachinesZone) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "CET-1", 1);  // one hour east of UTC, no summer time
  tzset();
  AdifDateTime utc;
  ASSERT_TRUE(LocalToUtc({2027, 1, 1, 0, 30, 5}, &utc));
  EXPECT_EQ(utc.year, 2026);
  EXPECT_EQ(utc.month, 12);
  EXPECT_EQ(utc.day, 31);
  EXPECT_EQ(utc.hour, 23);
  EXPECT_EQ(utc.minute, 30);
  EXPECT_EQ(utc.second, 5);
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace dalmire
