/*
 * Checks how heard and spot logs turn into entries and per-reason skip counts, first by parsing
 * whole strings, then by following a file on disk. Heard builds a record with the station's own
 * formatter and Spot appends a frame to it, so a change to the written format reaches these tests
 * as well. The parser tests account for every record as either an entry or a skip. The follower
 * tests append to a file between calls to Poll, so their expectations depend on what earlier polls
 * consumed.
 */
#include "plot/logs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/test_run.h"
#include "messaging/crc8.h"
#include "messaging/receive_logs.h"

namespace dalmire::plot {
namespace {

// A heard record exactly as the station writes it.
std::string Heard(const char* call, int day, int hour, int minute, int snr) {
  // March 2021 and zero seconds are fixed here, and the expected times further down rely on both.
  return FormatHeardRecord(call, LocalTime{2021, 3, day, hour, minute, 0}, snr);
}

// A spot record as the station writes it: the heard record, a comma, the blank and the eight
// characters before the checksum.
std::string Spot(const char* call, int minute, int snr, const char* body) {
  return Heard(call, 7, 9, minute, snr) + ", " + body;
}

TEST(HeardLogParser, ReadsTheStationsRecordsAndSkipsBadOnes) {
  std::string text = Heard("A1AA", 7, 9, 5, 12) + Heard("B2BB", 7, 9, 6, -4) +
                     "\nC3CC, 07/03/2021, 09:0" +                       // truncated
                     "\nD4DD, 31/02/2021, 09:07:00, snr=,3,dB" +        // no such day
                     "\nE5\xff\xfe, 07/03/2021, 09:08:00, snr=,3,dB" +  // not UTF-8
                     "\nF6FF, 07/03/2021, 09:09:00, snr=,x,dB" +        // no number
                     "\r\n" + Heard("G7GG", 8, 23, 59, 0);
  // Seven records go in: three become entries, C3CC, D4DD and F6FF count as malformed, and the E5
  // record counts as not UTF-8.
  const HeardLog log = ParseHeardLog(text);
  ASSERT_EQ(log.entries.size(), 3u);
  EXPECT_EQ(log.entries[0].call, "A1AA");
  EXPECT_EQ(log.entries[0].snr, 12);
  EXPECT_EQ(log.entries[0].time, CivilSeconds(2021, 3, 7, 9, 5, 0));
  EXPECT_EQ(log.entries[1].snr, -4);
  EXPECT_EQ(log.entries[2].call, "G7GG");
  // From 09:05 on the 7th to 23:59 on the 8th is one day plus 14 hours 54 minutes.
  EXPECT_EQ(log.entries[2].time - log.entries[0].time, 86400 + 14 * 3600 + 54 * 60);
  EXPECT_EQ(log.skipped.malformed, 3u);
  EXPECT_EQ(log.skipped.notUtf8, 1u);
}

TEST(CivilTime, CountsDaysFrom1970) {
  EXPECT_EQ(CivilSeconds(1970, 1, 1, 0, 0, 0), 0);
  // 11017 days of 86400 seconds, plus one second; the total is right only if 29 February 2000 is
  // counted.
  EXPECT_EQ(CivilSeconds(2000, 3, 1, 0, 0, 1), 951868801);
  EXPECT_EQ(CivilSeconds(2021, 3, 7, 9, 5, 3), 1615107903);
}

TEST(SpotLogParser, ReadsSpotsAndSkipsEachKindOfBadRecord) {
  const std::string good = "JN58td30";
  // The G7GG literal is split after \xe9 because a hex escape takes in all hex digits that follow,
  // and would swallow the 30.
  std::string text = Spot("A1AA", 1, 7, "JN58td30") + Spot("B2BB", 2, -3, "FN31pr05") +
                     Spot("C3CC", 3, 1, "AA99zz30") +  // default, no square
                     Spot("D4DD", 4, 1, ("JN58td30" + Crc8Hex(good)).c_str()) +  // checksum kept
                     Spot("E5EE", 5, 1, "JN58td30ff") +                          // wrong checksum
                     Spot("F6FF", 6, 1, "JN58") +                                // truncated
                     Spot("G7GG", 7, 1,
                          "JN58t\xe9"
                          "30") +                      // Latin-1 byte
                     Spot("H8HH", 8, 1, "JN58tdxx") +  // no power
                     ", QF56od20";  // a frame without a heard record, trailing the one before
  const SpotLog log = ParseSpotLog(text);
  // Two spots without a checksum, plus D4DD, whose checksum is computed over the same eight
  // characters it follows.
  ASSERT_EQ(log.entries.size(), 2u + 1u);
  EXPECT_EQ(log.entries[0].call, "A1AA");
  EXPECT_EQ(log.entries[0].locator, "JN58td");
  EXPECT_EQ(log.entries[0].powerDbm, 30);
  EXPECT_EQ(log.entries[0].snr, 7);
  EXPECT_NEAR(log.entries[0].position.lat, 48.1458333, 1e-6);
  EXPECT_EQ(log.entries[1].call, "B2BB");
  EXPECT_EQ(log.entries[1].powerDbm, 5);
  EXPECT_EQ(log.entries[2].call, "D4DD");
  EXPECT_EQ(log.skipped.badLocator, 2u);
  EXPECT_EQ(log.skipped.badChecksum, 1u);
  EXPECT_EQ(log.skipped.malformed, 1u);
  EXPECT_EQ(log.skipped.notUtf8, 1u);
  EXPECT_EQ(log.skipped.noCall, 1u);
}

// The leading frame must not be credited to A1AA, whose heard record comes only after it.
TEST(SpotLogParser, AnUnheardFrameAtTheStartIsNoStation) {
  const SpotLog log = ParseSpotLog(", JN58td30" + Spot("A1AA", 1, 7, "JO62qm20"));
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].locator, "JO62qm");
  EXPECT_EQ(log.skipped.noCall, 1u);
}

class FollowerTest : public ::testing::Test {
 protected:
  // Only the path is set; the file does not exist until the first Append, which the first Poll
  // below depends on.
  void SetUp() override { path_ = dir_ / "Spotlog.txt"; }
  void Append(const std::string& text) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next Poll. Binary mode keeps line ends as given.
    std::ofstream(path_, std::ios::app | std::ios::binary) << text;
  }
  const test_files::TempFolder temp_{test_files::TestFolderPrefix()};
  const std::filesystem::path dir_ = temp_.path();
  std::filesystem::path path_;
};

TEST_F(FollowerTest, TakesOnlyWhatWasAppendedAndWaitsForATornRecord) {
  LogFollower follower(path_, KindOfLogFile(path_));
  EXPECT_FALSE(follower.Poll());  // no file yet
  Append(Spot("A1AA", 1, 7, "JN58td30"));
  EXPECT_TRUE(follower.Poll());
  ASSERT_EQ(follower.Spots().size(), 1u);
  EXPECT_FALSE(follower.Poll());
  // Half a record: held back, not counted, until the rest arrives.
  const std::string next = Spot("B2BB", 2, 3, "FN31pr05");
  Append(next.substr(0, 20));
  EXPECT_FALSE(follower.Poll());
  EXPECT_EQ(follower.Skipped().Total(), 0u);
  Append(next.substr(20));
  EXPECT_TRUE(follower.Poll());
  ASSERT_EQ(follower.Spots().size(), 2u);
  EXPECT_EQ(follower.Spots()[1].call, "B2BB");
  // A bad record is counted once a newer one follows it.
  Append(Spot("C3CC", 3, 1, "AA99zz30") + Spot("D4DD", 4, 1, "JO62qm20"));
  EXPECT_TRUE(follower.Poll());
  EXPECT_EQ(follower.Spots().size(), 3u);
  EXPECT_EQ(follower.Skipped().badLocator, 1u);
}

TEST_F(FollowerTest, StartsAgainWhenTheFileIsReplaced) {
  Append(Spot("A1AA", 1, 7, "JN58td30") + Spot("B2BB", 2, 3, "FN31pr05"));
  LogFollower follower(path_, LogKind::kSpot);
  EXPECT_TRUE(follower.Poll());
  EXPECT_EQ(follower.Spots().size(), 2u);
  // The second file reuses the path but holds one record where the first held two. The earlier
  // spots must be dropped, leaving only C3CC.
  std::filesystem::rename(path_, dir_ / "Spotlog_old.txt");
  Append(Spot("C3CC", 3, 1, "JO62qm20"));
  EXPECT_TRUE(follower.Poll());
  ASSERT_EQ(follower.Spots().size(), 1u);
  EXPECT_EQ(follower.Spots()[0].call, "C3CC");
}

}  // namespace
}  // namespace dalmire::plot
