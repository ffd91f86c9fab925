// No frame from the air creates, appends to, reads or lists a file outside the shared
// folders, whatever name it carries: each attempt goes through a whole station fed the
// characters, and afterwards nothing beside or above the station folder has changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "common/test_files.h"
#include "sandbox.h"
#include "station/control_ids.h"

namespace dalmire {
namespace {

namespace fs = std::filesystem;
using fuzz::Frame;
using test_files::ReadFile;

std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

class PathSafetyTest : public ::testing::Test {
 protected:
  // A fresh station folder for each attempt; the outside stays the same throughout.
  fuzz::StationRig& Fresh() {
    rig_.reset();
    sandbox_.Reset();
    rig_ = std::make_unique<fuzz::StationRig>(sandbox_.StationDir());
    EXPECT_TRUE(rig_->Started());
    return *rig_;
  }
  std::string Tx() { return rig_->Get().Panes().Tx().Text(); }
  // What must hold after anything the station heard.
  void ExpectNothingEscaped(const std::string& what, bool linksPlanted = true) {
    rig_->CloseAlerts();
    rig_->Get().Records().Flush();
    EXPECT_TRUE(sandbox_.StrayNames(rig_->Get().Paths()).empty()) << what;
    rig_->Shutdown();
    if (linksPlanted) {
      EXPECT_TRUE(sandbox_.LinksIntact()) << what;
    }
    EXPECT_TRUE(sandbox_.OutsideUnchanged()) << what;
  }

  fuzz::Sandbox sandbox_{
      "safety-paths-" +
      std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
  std::unique_ptr<fuzz::StationRig> rig_;
};

TEST_F(PathSafetyTest, StoreNamesThatLeaveTheFolderAreRefused) {
  const std::string absolute = (sandbox_.OutsideDir() / "abs.txt").string();
  const std::string illegal[] = {
      "../escape.txt", "..\\escape.txt",  absolute, "out.txt", "up.txt", "outdir", "dangling.txt",
      "loop",          "Short.Q1AA",      ".",      "..",      "",       "a\x01z", "line\nbreak",
      "Images/x.jpg",  "emergency.enc.RS"};
  for (const std::string& name : illegal) {
    Fresh();
    const std::set<std::string> before = Entries(sandbox_.SharedDir());
    rig_->Hear(Frame("Q2BBB", "Q1AA#[" + name + "]payload"));
    EXPECT_EQ(Tx(), "Q2BBB Illegal filename") << name;
    EXPECT_EQ(Entries(sandbox_.SharedDir()), before) << name;
    ExpectNothingEscaped(name);
  }
}

TEST_F(PathSafetyTest, StoresLandInsideTheSharedFolderOnly) {
  struct Case {
    std::string name;
    std::string storedAs;  // empty: nothing is stored
    std::string reply;
  };
  const Case cases[] = {
      {"notes.txt", "notes.txt", " ack"},
      // the longest a file system allows
      {std::string(254, 'n'), std::string(254, 'n'), " ack"},
      // its tone record would go through a planted link: not written
      {"log.enc", "log.enc", " ack"},
      // a folder cannot be appended to
      {"Images", "", " nak: error writing file 'Images'."},
  };
  for (const Case& c : cases) {
    Fresh();
    rig_->Hear(Frame("Q2BBB", "Q1AA#[" + c.name + "]payload"));
    EXPECT_EQ(Tx(), "Q2BBB" + c.reply) << c.name;
    if (!c.storedAs.empty()) {
      EXPECT_EQ(ReadFile(sandbox_.SharedDir() / c.storedAs), "payload  \n") << c.name;
    }
    ExpectNothingEscaped(c.name);
  }
  // A "]" beyond reach: acknowledged, nothing stored.
  Fresh();
  const std::set<std::string> before = Entries(sandbox_.SharedDir());
  rig_->Hear(Frame("Q2BBB", "Q1AA#[" + std::string(300, 'x') + "]payload"));
  EXPECT_EQ(Tx(), "Q2BBB ack");
  EXPECT_EQ(Entries(sandbox_.SharedDir()), before);
  ExpectNothingEscaped("far bracket");
}

TEST_F(PathSafetyTest, RequestsNeverReadOutside) {
  struct Case {
    std::string request;  // after "+"
    std::string reply;
  };
  const std::string illegal = " Illegal filename";
  const Case cases[] = {
      {"[out.txt]", illegal},
      {"[up.txt]", illegal},
      {"[outdir]", illegal},
      {"[dangling.txt]", " nak: file dangling.txt doesn't exist."},  // never opened
      {"[loop]", illegal},
      {"[../Heardlog.txt]", illegal},
      {"[" + (sandbox_.OutsideDir() / "secret.txt").string() + "]", illegal},
      {"[..\\secret.txt]", illegal},
      {"[" + std::string(300, 'r') + "]", illegal},
      {"[a\x02z]", illegal},
      {"[%Lout.jpg]", illegal},
      {"[%Lup]", illegal},
      {"[%S../../outside/picture.jpg]", illegal},
      {"", illegal},         // pickup: the requester's file is a link out
      {"[Q2BBB]", illegal},  // the same, by name
      {"[Q2]", illegal},     // a pickup of part of the call: no such file
      {"[notes.txt]", "#[notes.txt]mine\n"},
  };
  for (const Case& c : cases) {
    Fresh();
    std::ofstream(sandbox_.SharedDir() / "notes.txt") << "mine\n";
    rig_->Hear(Frame("Q2BBB", "Q1AA+" + c.request));
    const std::string expected =
        "Q2BBB" + (c.request == "[Q2]" ? " No file for your station." : c.reply);
    EXPECT_EQ(Tx(), expected) << c.request;
    EXPECT_EQ(Tx().find("never sent"), std::string::npos) << c.request;
    EXPECT_EQ(Tx().find("not the station's"), std::string::npos) << c.request;
    ExpectNothingEscaped(c.request);
  }
}

TEST_F(PathSafetyTest, ListingsNameLinksButNeverFollowThem) {
  Fresh();
  // Without the links at the listing names the listings are written, and they show each
  // planted link as a name only.
  for (const char* listing : {"Short.Q1AA", "Long.Q1AA", "Images.Q1AA"}) {
    fs::remove(sandbox_.SharedDir() / listing);
  }
  rig_->Hear(Frame("Q2BBB", "Q1AA#[notes.txt]hello"));
  ASSERT_EQ(Tx(), "Q2BBB ack");
  rig_->Get().Records().Flush();  // listings are rewritten on the file writer's thread
  const std::string shortList = ReadFile(sandbox_.SharedDir() / "Short.Q1AA");
  const std::string longList = ReadFile(sandbox_.SharedDir() / "Long.Q1AA");
  for (const std::string& listing : {shortList, longList}) {
    EXPECT_NE(listing.find("notes.txt\n"), std::string::npos);
    EXPECT_NE(listing.find("outdir\n"), std::string::npos);
    EXPECT_NE(listing.find("out.jpg\n"), std::string::npos);
    EXPECT_EQ(listing.find("inner.txt"), std::string::npos);
    EXPECT_EQ(listing.find("Folder: outdir"), std::string::npos);
    EXPECT_EQ(listing.find("Folder: up"), std::string::npos);
  }
  EXPECT_NE(shortList.find("Folder: Images\n"), std::string::npos);
  // Restore the links: the listings after the next store must not go through them.
  rig_->Shutdown();
  sandbox_.Reset();
  rig_ = std::make_unique<fuzz::StationRig>(sandbox_.StationDir());
  rig_->Hear(Frame("Q2BBB", "Q1AA#[notes.txt]again"));
  EXPECT_EQ(Tx(), "Q2BBB ack");
  ExpectNothingEscaped("listings");
}

TEST_F(PathSafetyTest, EmergencySaveNeverWritesThroughALink) {
  for (const bool planted : {false, true}) {
    Fresh();
    if (!planted) fs::remove(sandbox_.SharedDir() / "emergency.enc.RS");
    Station& station = rig_->Get();
    station.Command(kIdSave);
    ASSERT_TRUE(station.EmergencySave());
    rig_->Hear(" no header here");
    rig_->SquelchClosed();
    rig_->Hear('x');
    EXPECT_FALSE(station.EmergencySave()) << planted;
    station.Records().Flush();
    const fs::path saved = sandbox_.SharedDir() / "emergency.enc.RS";
    EXPECT_EQ(fs::is_regular_file(fs::symlink_status(saved)), !planted);
    ExpectNothingEscaped(planted ? "planted" : "plain", planted);
  }
}

}  // namespace
}  // namespace dalmire
