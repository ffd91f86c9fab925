/*
 * Drives FileService's two entry points, storing a received text and serving a file request,
 * against a recording fake station and real temporary folders. A test builds a frame, hands it to
 * the service, then compares the whole ordered list of host calls and the bytes left on disk. The
 * tone record is shared state: the store helper fills it before the call, and tests check whether
 * the store has emptied it. One test leaves the service out and exercises the append and write
 * helpers directly, including a write that stops part-way.
 */
#include "messaging/file_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "common/test_files.h"
#include "fake_service_host.h"
#include "base/file_io.h"

namespace dalmire {
namespace {

namespace fs = std::filesystem;
using test_files::ReadFile;
using test_files::WriteFile;

// Gives an empty list when the folder cannot be opened, because the error code overload does not
// throw. Directory order is unspecified, so callers expect either nothing or a single name.
std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Takes `a` by value, so the caller's list stays as it was and calls can be nested to build longer
// expectations.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// "Q2BBB#" then `rest` and the frame trailer; the "[" is at position 7.
constexpr std::size_t kStorePos = 7;
// Position 0 is the checksum digit, 1 to 5 the own call, 6 the "#". The two trailing spaces are
// part of the text, which is why stored lines are expected to end in "  \n".
std::string StoreText(const std::string& rest) { return "7Q2BBB#" + rest + "  "; }

// Each test gets a new fixture, and with it a fresh temporary folder, call list and tone record.
// Within one test they persist, so loops clear the calls before each case.
class FileServiceTest : public ::testing::Test {
 protected:
  // The frame's tone record holds two peaks while it is stored.
  void Store(const std::string& rest, int snrFigure = 0) {
    // Recording goes on before the peaks are added, so a later RecordCleared() shows a change made
    // by the store and not the record's initial state.
    record_.SetRecording(true);
    record_.Add(461);
    record_.Add(470);
    TestFrame frame(StoreText(rest), "Q1AAA", snrFigure, 5);
    service_.StoreFile(frame.View(), kStorePos);
  }
  // The text goes in twice, inside the frame after "+" and as an argument. No trailer is added
  // here, so cases that want trailing spaces write them out.
  void Request(const std::string& text, const std::string& requester = "Q3CCC") {
    const std::string frameText = "7Q2BBB+" + text;
    TestFrame frame(frameText, requester, 0, 5);
    service_.ServeRequest(frame.View(), text, requester);
  }
  fs::path Shared(const std::string& name) const { return host_.SharedDir() / name; }

  // Recording off, every entry 0, position 0.
  bool RecordCleared() const {
    // Store() puts the first peak in entry 0, so a 0 there shows that the entries were wiped and
    // not just the position reset.
    return !record_.Recording() && record_.Pos() == 0 && record_.Peaks()[0] == 0;
  }

  FakeServiceHost host_;
  ToneRecord record_;
  // Declared last because it is built from the two members above, and members are constructed in
  // declaration order.
  FileService service_{host_, record_};
};

TEST_F(FileServiceTest, StoreAppendsLineAcknowledgesShowsAndLights) {
  Store("[notes.txt]hello\nsecond line");
  EXPECT_EQ(ReadFile(Shared("notes.txt")), "hello\nsecond line  \n");
  // The order matters as much as the content: the ack is queued first, then the operator's line,
  // the message lamp and the new listings.
  EXPECT_EQ(host_.Calls(),
            Concat(host_.ReplyCalls("Q1AAA", " ack"),
                   {"AppendDirected(\nQ1AAA:[notes.txt]hello\nsecond line  )",
                    "MessageWaiting(" + Shared("notes.txt").string() + ")", "WriteListings"}));
  EXPECT_TRUE(RecordCleared());

  // A second store to the same name must add to the file. The newline after the first line comes
  // from the store itself, since the frame text has none at its end.
  Store("[notes.txt]again");
  EXPECT_EQ(ReadFile(Shared("notes.txt")), "hello\nsecond line  \nagain  \n");
}

TEST_F(FileServiceTest, TelemetryStoresWithoutAckAndStampsWhenAsked) {
  struct Case {
    bool stamp;
    int snr;
    const char* line;
  };
  // The stamp is the fake clock's hour and minute, then the signal figure padded to three
  // characters: 9:05 with 7 gives "09:05" + "  7" + "23.5", and -12 fills the width by itself.
  // With the stamp off, the figure is left out too.
  const Case cases[] = {
      {false, 7, "23.5  \n"},
      {true, 7, "09:05  723.5  \n"},
      {true, -12, "09:05-1223.5  \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::error_code ec;
    // Stores append, so without this removal the second case would find the first case's line
    // still in the file.
    fs::remove(Shared("log-1.txt"), ec);
    host_.ClearCalls();
    host_.SetTelemetryTimeStamp(c.stamp);
    Store("[log-1.txt]23.5", c.snr);
    EXPECT_EQ(ReadFile(Shared("log-1.txt")), c.line);
    EXPECT_EQ(host_.Calls(),
              (std::vector<std::string>{
                  "AppendDirected(\nQ1AAA:[log-1.txt]23.5  )",
                  "MessageWaiting(" + Shared("log-1.txt").string() + ")", "WriteListings"}));
    EXPECT_TRUE(RecordCleared());
  }
}

TEST_F(FileServiceTest, StoreRefusesIllegalNames) {
  // Covers both kinds of slash, the empty name, the two dot names and control characters. The
  // refusal is the entire reaction: no operator line, no lamp and no listings.
  const char* names[] = {"..\\x", "a/b", "", ".", "..", "a\tb", "a\x7f\x01"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    host_.ClearCalls();
    Store(std::string("[") + name + "]text");
    EXPECT_EQ(host_.Calls(), host_.ReplyCalls("Q1AAA", " Illegal filename"));
  }
  EXPECT_TRUE(FolderEntries(host_.SharedDir()).empty());
}

TEST_F(FileServiceTest, StoreNameMustCloseWithinReach) {
  struct Case {
    std::size_t nameLength;
    bool stored;
  };
  // Pins the limit from both sides: with 254 characters the "]" is 255 places after the "[" and is
  // found, with 255 it is one place too far and no file is made.
  const Case cases[] = {{254, true}, {255, false}, {299, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameLength);
    host_.ClearCalls();
    const std::string name(c.nameLength, 'n');
    Store("[" + name + "]x");
    const std::vector<std::string> shown = {"AppendDirected(\nQ1AAA:[" + name + "]x  )"};
    if (c.stored) {
      EXPECT_EQ(ReadFile(Shared(name)), "x  \n");
      EXPECT_EQ(
          host_.Calls(),
          Concat(Concat(host_.ReplyCalls("Q1AAA", " ack"), shown),
                 {"MessageWaiting(" + Shared(name).string() + ")", "WriteListings"}));
      EXPECT_TRUE(RecordCleared());
      // Removed so that the empty-folder check below holds for the stored case as well.
      fs::remove(Shared(name));
    } else {
      EXPECT_EQ(host_.Calls(),
                Concat(Concat(host_.ReplyCalls("Q1AAA", " ack"), shown), {"WriteListings"}));
      EXPECT_FALSE(RecordCleared());
    }
    EXPECT_TRUE(FolderEntries(host_.SharedDir()).empty());
  }
}

TEST_F(FileServiceTest, StoreWithoutBracketDoesNothing) {
  // Built directly because the shared helper would also fill the tone record. Here kStorePos
  // points at the "n" of the name, so there is no opening bracket to start from.
  TestFrame frame(StoreText("notes.txt]text"), "Q1AAA", 0, 5);
  service_.StoreFile(frame.View(), kStorePos);
  EXPECT_TRUE(host_.Calls().empty());
  EXPECT_TRUE(FolderEntries(host_.SharedDir()).empty());
}

TEST_F(FileServiceTest, EncFileGetsToneRecordCompanion) {
  // The old companion is longer than the new one, so leftover bytes would show if the file were
  // appended to or overwritten without being cut. Each peak is written in decimal with a comma
  // after it, the last included.
  WriteFile(Shared("data.enc.RS"), "an older and longer tone record\n");
  Store("[data.enc]payload");
  EXPECT_EQ(ReadFile(Shared("data.enc")), "payload  \n");
  EXPECT_EQ(ReadFile(Shared("data.enc.RS")), "461,470,");
  EXPECT_TRUE(RecordCleared());
}

// A line that cannot be written is not acknowledged, lights no lamp and leaves no tone
// record: the sender hears why, the operator reads it in one line.
TEST_F(FileServiceTest, StoreThatCannotBeWrittenIsRefused) {
  // A directory under the target name makes opening it for writing fail even for a privileged
  // user, which a permission bit would not.
  fs::create_directory(Shared("box.txt"));
  fs::create_directory(Shared("data.enc"));
  fs::create_directory(Shared("log-2.txt"));
  struct Case {
    std::string rest;
    std::vector<std::string> calls;
  };
  const std::string nak = " nak: error writing file 'box.txt'.";
  const Case cases[] = {
      {"[box.txt]hello",
       Concat(host_.ReplyCalls("Q1AAA", nak),
              {"AppendDirected(\nQ1AAA:[box.txt] not stored: error writing file 'box.txt'.)",
               "WriteListings"})},
      {"[data.enc]payload",
       Concat(host_.ReplyCalls("Q1AAA", " nak: error writing file 'data.enc'."),
              {"AppendDirected(\nQ1AAA:[data.enc] not stored: error writing file 'data.enc'.)",
               "WriteListings"})},
      // Telemetry is never answered, not even with a nak.
      {"[log-2.txt]23.5",
       {"AppendDirected(\nQ1AAA:[log-2.txt] not stored: error writing file 'log-2.txt'.)",
        "WriteListings"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rest);
    host_.ClearCalls();
    Store(c.rest);
    EXPECT_EQ(host_.Calls(), c.calls);
    EXPECT_TRUE(RecordCleared());
  }
  // The companion must wait for the data file's success, otherwise a tone record would be left
  // with no payload beside it.
  EXPECT_FALSE(fs::exists(Shared("data.enc.RS")));
  EXPECT_TRUE(FolderEntries(Shared("box.txt")).empty());
}

// A store to a file the station writes or acts on itself is refused like a failed store:
// over the air, Data.txt would go out as this station's telemetry, and a listing would be
// acked and then overwritten. Nothing is written, the operator reads why.
TEST_F(FileServiceTest, StoresToTheStationsOwnFilesAreRefused) {
  WriteFile(Shared("Data.txt"), "23.5\n");
  // The fake host claims only the first four names. It does not claim "data.enc.RS", so that
  // refusal has to come from the service's own rule about tone records.
  for (const std::string name : {"Data.txt", "Short.Q2BBB", "Long.Q2BBB", "Images.Q2BBB",
                                 "data.enc.RS"}) {
    SCOPED_TRACE(name);
    host_.ClearCalls();
    Store("[" + name + "]C3CC|injected alert");
    // The sender gets the same wording as for a failed write, and only the operator reads the real
    // reason. Unlike a failed write, no listings are rewritten.
    EXPECT_EQ(host_.Calls(),
              Concat(host_.ReplyCalls("Q1AAA", " nak: error writing file '" + name + "'."),
                     {"AppendDirected(\nQ1AAA:[" + name +
                      "] not stored: the station keeps this file itself.)"}));
    EXPECT_TRUE(RecordCleared());
  }
  EXPECT_EQ(ReadFile(Shared("Data.txt")), "23.5\n");
  EXPECT_EQ(FolderEntries(host_.SharedDir()), std::vector<std::string>{"Data.txt"});

  // Names that only look alike are files like any other.
  for (const std::string name : {"Short.notes", "data.txt", "plain.RS"}) {
    SCOPED_TRACE(name);
    host_.ClearCalls();
    Store("[" + name + "]hello");
    EXPECT_EQ(ReadFile(Shared(name)), "hello  \n");
  }
}

// A write that fails half-way leaves the file as it was. A file-size limit makes the
// append stop part-way through its bytes.
TEST(FileIo, FailedAppendLeavesNothingAndWritesReportFailure) {
  test_files::TempFolder folder;
  const fs::path file = folder.path() / "f.txt";
  WriteFile(file, "kept\n");
  EXPECT_TRUE(AppendFileAt(AT_FDCWD, file.c_str(), "more\n"));
  EXPECT_EQ(ReadFile(file), "kept\nmore\n");

  // Starts as true so that the check below can pass only if the append really reported failure. It
  // sits outside the block to outlive the limit.
  bool appended = true;
  {
    // The file holds 10 bytes, so 6 of the 23 new ones fit under 16 before the write stops. Those
    // 6 must be taken back for the file to read as before.
    test_files::FileSizeLimit limit(16);
    ASSERT_TRUE(limit.Set());
    appended = AppendFileAt(AT_FDCWD, file.c_str(), "a line too long to fit\n");
  }
  EXPECT_FALSE(appended);
  EXPECT_EQ(ReadFile(file), "kept\nmore\n");

  // Two different failures: a directory cannot be opened for writing at all, while /dev/full opens
  // normally and fails on the write with no space left. Not every platform has that device, hence
  // the check.
  EXPECT_FALSE(WriteFileAt(AT_FDCWD, folder.path().c_str(), "x", O_TRUNC));
  if (fs::exists("/dev/full")) {
    EXPECT_FALSE(WriteFileAt(AT_FDCWD, "/dev/full", "x", 0));
  }
}

TEST_F(FileServiceTest, LinksPlantedInSharedAreNeverFollowedOut) {
  const fs::path outside = host_.Root() / "outside.txt";
  WriteFile(outside, "secret\n");
  // One link leads to a file outside Shared and the other to the folder above it. Both must be
  // refused by where they lead, as their names are legal.
  fs::create_symlink(outside, Shared("leak.txt"));
  fs::create_symlink(host_.Root(), Shared("up"));

  Store("[leak.txt]overwrite");
  EXPECT_EQ(host_.Calls(), host_.ReplyCalls("Q1AAA", " Illegal filename"));

  for (const char* name : {"leak.txt", "up"}) {
    SCOPED_TRACE(name);
    host_.ClearCalls();
    Request(std::string("[") + name + "]");
    EXPECT_EQ(host_.Calls(), host_.ReplyCalls("Q3CCC", " Illegal filename"));
  }
  EXPECT_EQ(ReadFile(outside), "secret\n");
}

TEST_F(FileServiceTest, ToneRecordIsNotWrittenThroughALink) {
  const fs::path outside = host_.Root() / "outside.txt";
  WriteFile(outside, "secret\n");
  // Only the companion's name is a link, so the payload is still stored while the link's target
  // keeps its content.
  fs::create_symlink(outside, Shared("data.enc.RS"));
  Store("[data.enc]payload");
  EXPECT_EQ(ReadFile(Shared("data.enc")), "payload  \n");
  EXPECT_EQ(ReadFile(outside), "secret\n");
}

TEST_F(FileServiceTest, RequestReplies) {
  WriteFile(Shared("Q1AAA"), "for you\n");
  WriteFile(Shared("Q1"), "for Q1\n");
  WriteFile(Shared("notes.txt"), "line 1\nline 2\n");
  // The explicit length keeps the bytes after the NUL in the file, so the expected reply "ab"
  // shows that sending stops at the first NUL.
  WriteFile(Shared("nul.txt"), std::string("ab\0cd", 5));
  WriteFile(Shared("empty.txt"), "");
  fs::create_directory(Shared("sub"));
  // This link stays inside Shared and is served under its own name, so links are judged by their
  // target and not refused outright.
  fs::create_symlink("notes.txt", Shared("alias.txt"));
  struct Case {
    std::string text;
    std::string requester;
    std::string reply;
  };
  // Text without an opening bracket is a message pickup, looked up under the requester's call. A
  // bracketed part of that call counts as pickup too: "Q1" finds its file, while "AAA" gets the
  // pickup refusal and not the "doesn't exist" nak. The missing "]" is reported before the length
  // is judged, as the two 300-character cases show. After "%L" the name is looked up among the
  // pictures, and none exist in this test.
  const Case cases[] = {
      {"[notes.txt]  ", "Q3CCC", "#[notes.txt]line 1\nline 2\n"},
      {"[nul.txt]", "Q3CCC", "#[nul.txt]ab"},
      {"[empty.txt]", "Q3CCC", "#[empty.txt]"},
      {"[alias.txt]", "Q3CCC", "#[alias.txt]line 1\nline 2\n"},
      {"[missing.txt]  ", "Q3CCC", " nak: file missing.txt doesn't exist."},
      {"[sub]", "Q3CCC", " nak: error reading file 'sub'."},
      {"", "Q1AAA", " [Msg Pickup] for you\n"},
      {"  ", "Q1AAA", " [Msg Pickup] for you\n"},
      {"please", "Q3CCC", " No file for your station."},
      {"[Q1]", "Q1AAA", " [Msg Pickup] for Q1\n"},
      {"[AAA]", "Q1AAA", " No file for your station."},
      {"[notes.txt  ", "Q3CCC", " nak: missing ]"},
      {"[]  ", "Q3CCC", ""},
      {"[a/b]", "Q3CCC", " Illegal filename"},
      {"[..\\x]", "Q3CCC", " Illegal filename"},
      {"[..]", "Q3CCC", " Illegal filename"},
      {"[.]", "Q3CCC", " Illegal filename"},
      {"[a\nb]", "Q3CCC", " Illegal filename"},
      {"[" + std::string(300, 'x') + "]", "Q3CCC", " Illegal filename"},
      {"[" + std::string(300, 'x'), "Q3CCC", " nak: missing ]"},
      {"[%Lcat.jpg]", "Q3CCC", " nak: file cat.jpg doesn't exist."},
      {"[%L]", "Q3CCC", " nak: file  doesn't exist."},
      {"[%L..]", "Q3CCC", " Illegal filename"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    host_.ClearCalls();
    Request(c.text, c.requester);
    EXPECT_EQ(host_.Calls(), host_.ReplyCalls(c.requester, c.reply));
  }
}

TEST_F(FileServiceTest, RequestSendsAtMost4000Bytes) {
  std::string big;
  for (int i = 0; i < 6000; ++i) big += static_cast<char>('a' + i % 26);
  WriteFile(Shared("big.txt"), big);
  Request("[big.txt]");
  // The limit counts file bytes only; the "#[big.txt]" in front comes on top. The repeating
  // alphabet makes a shifted or miscut piece visible: the last byte sent is number 3999, and 3999
  // % 26 = 21, a "v".
  EXPECT_EQ(host_.Calls(), host_.ReplyCalls("Q3CCC", "#[big.txt]" + big.substr(0, 4000)));

  WriteFile(Shared("Q3CCC"), big);
  host_.ClearCalls();
  Request("");
  EXPECT_EQ(host_.Calls(), host_.ReplyCalls("Q3CCC", " [Msg Pickup] " + big.substr(0, 4000)));
}

TEST_F(FileServiceTest, PictureRequestStartsImageSendWithoutTimer) {
  WriteFile(host_.ImagesDir() / "cat.jpg", "jpeg");
  struct Case {
    const char* text;
    const char* mode;
    const char* inserted;
  };
  // The letter after "%" picks the mode and is echoed in the announcement, while the file name
  // goes only to the image request. The send command is issued directly, so no ArmSendWhenClear
  // appears in the list.
  const Case cases[] = {
      {"[%Scat.jpg]", "LoRes", "% S"},
      {"[%Lcat.jpg]  ", "HiRes", "% L"},
      {"[%Vcat.jpg]", "HD", "% V"},
      {"[%Fcat.jpg]", "Fax", "% F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    host_.ClearCalls();
    Request(c.text, "Q1AAA");
    EXPECT_EQ(
        host_.Calls(),
        (std::vector<std::string>{
            std::string("RequestImageSend(") + c.mode + ",cat.jpg)", "InsertTx(Q1AAA)",
            "TxCaretToEnd", std::string("InsertTx(") + c.inserted + ")", "SendCommand(3214)"}));
  }
}

TEST_F(FileServiceTest, PictureLinkLeavingImagesIsRefused) {
  WriteFile(host_.Root() / "private.jpg", "jpeg");
  // The picture folder is a boundary of its own: the target lies in the temporary root, outside
  // Images, so no image send may start.
  fs::create_symlink(host_.Root() / "private.jpg", host_.ImagesDir() / "cat.jpg");
  Request("[%Lcat.jpg]", "Q1AAA");
  EXPECT_EQ(host_.Calls(), host_.ReplyCalls("Q1AAA", " Illegal filename"));
}

}  // namespace
}  // namespace dalmire
