/*
 * Checks what the receiver writes down about stations and messages it hears: the heard record, the
 * heard log, the message and spot logs, and the rule for the list of heard stations. A fake host
 * supplies the clock and the log paths and records the calls made on it, so the tests compare both
 * file contents and the order of calls. NoteHeard returns the record that LogFrame later uses up
 * as the start of a message or spot entry. LogFailures carries over from call to call whether a
 * log is already failing.
 */
#include "messaging/receive_logs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "fake_service_host.h"
#include "messaging/crc8.h"

namespace dalmire {
namespace {

namespace fs = std::filesystem;
using test_files::ReadFile;

TEST(HeardRecord, FormatsCallTimeAndSnr) {
  struct Case {
    LocalTime now;
    int snr;
    const char* record;
  };
  // Day, month and time are padded to two digits, the S/N is not padded.
  const Case cases[] = {
      {{2021, 3, 7, 9, 5, 3}, 12, "\nQ1AAA, 07/03/2021, 09:05:03, snr=,12,dB"},
      {{2024, 12, 31, 23, 59, 58}, -7, "\nQ1AAA, 31/12/2024, 23:59:58, snr=,-7,dB"},
      {{2022, 1, 1, 0, 0, 0}, 0, "\nQ1AAA, 01/01/2022, 00:00:00, snr=,0,dB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatHeardRecord("Q1AAA", c.now, c.snr), c.record);
  }
}

TEST(HeardRecord, LongRecordIsCut) {
  const std::string call(300, 'Q');
  // The record is cut at 255 characters including its line feed, so a 300-character call leaves no
  // room for the date, time or S/N.
  EXPECT_EQ(FormatHeardRecord(call, {2021, 3, 7, 9, 5, 3}, 12), "\n" + call.substr(0, 254));
}

TEST(NoteHeard, AppendsRecordAndOffersStation) {
  FakeServiceHost host;
  host.SetNow({2021, 3, 7, 9, 5, 3});
  EXPECT_EQ(NoteHeard(host, "Q1AAA", 12), "\nQ1AAA, 07/03/2021, 09:05:03, snr=,12,dB");
  host.SetNow({2021, 3, 7, 9, 6, 0});
  EXPECT_EQ(NoteHeard(host, "Q2BBB", -3), "\nQ2BBB, 07/03/2021, 09:06:00, snr=,-3,dB");
  // Each record brings its line feed in front, so the log grows without a line end after the last
  // one.
  EXPECT_EQ(ReadFile(host.HeardLogPath()),
            "\nQ1AAA, 07/03/2021, 09:05:03, snr=,12,dB"
            "\nQ2BBB, 07/03/2021, 09:06:00, snr=,-3,dB");
  EXPECT_EQ(host.Calls(), (std::vector<std::string>{"OfferHeard(Q1AAA)", "OfferHeard(Q2BBB)"}));
}

// A log that cannot be written is told once when it starts failing, and again only after
// it has been written meanwhile.
TEST(NoteHeard, LogThatCannotBeWrittenIsToldOnce) {
  FakeServiceHost host;
  // A folder at the log's name makes opening it for writing fail whatever rights the test runs
  // with.
  fs::create_directory(host.HeardLogPath());
  LogFailures failures;
  const std::string told = "AppendDirected(\nerror writing file 'heard.log'.)";
  NoteHeard(host, "Q1AAA", 12, failures);
  NoteHeard(host, "Q2BBB", 12, failures);
  fs::remove(host.HeardLogPath());
  // With the folder gone this write succeeds and ends the failing state, which is why the next
  // failure is told again.
  NoteHeard(host, "Q3CCC", 12, failures);
  fs::remove(host.HeardLogPath());
  fs::create_directory(host.HeardLogPath());
  NoteHeard(host, "Q4DDD", 12, failures);
  // The station is offered even when its record could not be logged, and the error text comes
  // before the offer.
  EXPECT_EQ(host.Calls(),
            (std::vector<std::string>{told, "OfferHeard(Q1AAA)", "OfferHeard(Q2BBB)",
                                      "OfferHeard(Q3CCC)", told, "OfferHeard(Q4DDD)"}));

  // The message and spot logs alike.
  host.ClearCalls();
  fs::create_directory(host.MessageLogPath());
  std::string record = "\nQ1AAA, 07/03/2021, 09:05:03, snr=,12,dB";
  // The heard log is still failing at this point, yet the message log's first failure is told, so
  // the state is kept for each log separately.
  char frame[32] = "7Q2BBB hello";
  LogFrame(host, frame, sizeof frame, record, 0, failures);
  EXPECT_EQ(host.Calls(),
            std::vector<std::string>{"AppendDirected(\nerror writing file 'messages.log'.)"});
}

// A pipe planted at a log's name (with or without a reader) is refused at once: the
// receive thread never waits on it and nothing goes into it.
TEST(NoteHeard, APipeAtTheLogsNameIsRefusedWithoutWaiting) {
  FakeServiceHost host;
  ASSERT_EQ(mkfifo(host.HeardLogPath().c_str(), 0600), 0);
  LogFailures failures;
  NoteHeard(host, "Q1AAA", 12, failures);
  // Opened without blocking, because a plain open for reading would wait for a writer. From here
  // on an open for writing would succeed, so the second call must be refused for what the file is,
  // not for want of a reader.
  const int reader = open(host.HeardLogPath().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  NoteHeard(host, "Q2BBB", 12, failures);
  char byte = 0;
  // Zero means end of file: the pipe is empty and nobody holds it open for writing. A byte written
  // earlier would give 1.
  EXPECT_EQ(read(reader, &byte, 1), 0);  // nothing was written into it
  close(reader);
  EXPECT_EQ(host.Calls(),
            (std::vector<std::string>{"AppendDirected(\nerror writing file 'heard.log'.)",
                                      "OfferHeard(Q1AAA)", "OfferHeard(Q2BBB)"}));
}

TEST(HeardListRule, FillsThenDropsOldestStation) {
  std::vector<std::string> entries = {"allcall"};
  std::vector<std::string> expected = {"allcall"};
  for (int i = 0; i < 16; ++i) {
    const std::string call = "Q" + std::to_string(i) + "AA";
    EXPECT_TRUE(OfferToHeardList(entries, call));
    expected.push_back(call);
  }
  EXPECT_EQ(entries, expected);

  // "allcall" and 16 stations fill the list. One more drops Q0AA at index 1, the oldest station,
  // while "allcall" keeps its place in front.
  EXPECT_TRUE(OfferToHeardList(entries, "Q99ZZ"));
  expected.erase(expected.begin() + 1);
  expected.push_back("Q99ZZ");
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(entries.size(), 17u);
  EXPECT_EQ(entries[0], "allcall");
}

// The result tells whether the list changed. Hearing a station again does not move it to the end,
// so the station dropped first is the one added first, not the one silent longest.
TEST(HeardListRule, HeardAgainKeepsItsPlace) {
  std::vector<std::string> entries = {"allcall", "Q1AAA", "Q2BBB"};
  EXPECT_FALSE(OfferToHeardList(entries, "Q1AAA"));
  EXPECT_FALSE(OfferToHeardList(entries, "allcall"));
  EXPECT_EQ(entries, (std::vector<std::string>{"allcall", "Q1AAA", "Q2BBB"}));
  // Case counts: a differently written call is another entry.
  EXPECT_TRUE(OfferToHeardList(entries, "q1aaa"));
  EXPECT_EQ(entries, (std::vector<std::string>{"allcall", "Q1AAA", "Q2BBB", "q1aaa"}));
}

class LogFrameTest : public ::testing::Test {
 protected:
  // `text` from position 0, then NULs.
  void Fill(const std::string& text) {
    // The extra NULs end the text for the std::string comparisons and are included in the size
    // handed to LogFrame.
    buffer_.assign(text.size() + 16, '\0');
    std::memcpy(buffer_.data(), text.data(), text.size());
  }
  void Log(std::uint8_t bodyChecksum) {
    LogFrame(host_, buffer_.data(), buffer_.size(), heardRecord_, bodyChecksum);
  }

  FakeServiceHost host_;
  // Writable, because LogFrame cuts a spot frame in place.
  std::vector<char> buffer_;
  std::string heardRecord_ = "\nQ1AAA, 07/03/2021, 09:05:03, snr=,12,dB";
};

// The log takes the body from position 1, without the leading character. The heard record is
// emptied once used, so it cannot be put before a later message too. The frame does not end in the
// given checksum, so it is no spot and stays uncut.
TEST_F(LogFrameTest, MessageLogGetsHeardRecordAndBody) {
  Fill("7Q2BBB hello there\nsecond line  ");
  Log(0x00);
  EXPECT_EQ(ReadFile(host_.MessageLogPath()),
            "\nQ1AAA, 07/03/2021, 09:05:03, snr=,12,dB,Q2BBB hello there\nsecond line  ");
  EXPECT_FALSE(fs::exists(host_.SpotLogPath()));
  EXPECT_EQ(heardRecord_, "");
  EXPECT_EQ(std::string(buffer_.data()), "7Q2BBB hello there\nsecond line  ");
  EXPECT_TRUE(host_.Calls().empty());
}

TEST_F(LogFrameTest, SpotFrameIsCutAndLogged) {
  const std::uint8_t checksum = Crc8("AA99zz30");
  const std::string frame = "7 AA99zz30" + Crc8Hex("AA99zz30") + "  ";
  Fill(frame);
  Log(checksum);
  // The message log keeps the check digits and trailing blanks; the spot log and the buffer lose
  // them.
  EXPECT_EQ(ReadFile(host_.MessageLogPath()),
            "\nQ1AAA, 07/03/2021, 09:05:03, snr=,12,dB," + frame.substr(1));
  EXPECT_EQ(ReadFile(host_.SpotLogPath()), "\nQ1AAA, 07/03/2021, 09:05:03, snr=,12,dB, AA99zz30");
  EXPECT_EQ(std::string(buffer_.data()), "7 AA99zz30");
  EXPECT_EQ(heardRecord_, "");

  // A second spot with no header heard: no message log record, the spot starts with ",".
  Fill(frame);
  Log(checksum);
  EXPECT_EQ(ReadFile(host_.MessageLogPath()),
            "\nQ1AAA, 07/03/2021, 09:05:03, snr=,12,dB," + frame.substr(1));
  EXPECT_EQ(ReadFile(host_.SpotLogPath()),
            "\nQ1AAA, 07/03/2021, 09:05:03, snr=,12,dB, AA99zz30, AA99zz30");
}

TEST_F(LogFrameTest, ChecksumMustMatchInLowercase) {
  const std::uint8_t checksum = 0xab;
  // Against 0xab these are the right digits in capitals, a wrong second digit, and the two digits
  // swapped.
  for (const char* digits : {"AB", "ac", "ba"}) {
    SCOPED_TRACE(digits);
    // With no heard record the message log is not written either, so at the end neither file may
    // exist.
    heardRecord_.clear();
    const std::string frame = std::string("7 AA99zz30") + digits + "  ";
    Fill(frame);
    Log(checksum);
    EXPECT_EQ(std::string(buffer_.data()), frame);
  }
  EXPECT_FALSE(fs::exists(host_.SpotLogPath()));
  EXPECT_FALSE(fs::exists(host_.MessageLogPath()));
}

}  // namespace
}  // namespace dalmire
