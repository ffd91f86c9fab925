/*
 * Checks how the station derives its file and folder names from a working folder, a start time and
 * a call sign. BuildStationPaths yields a set of paths, or no value if the longest would exceed
 * the limit; CreateSharedFolders then makes the shared folders on disk, and SetListingNames
 * changes the three listing paths in the same set. Path tests compare literal strings under
 * made-up folders, while tests that touch the disk work in a TempFolder.
 */
#include "station/station_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>

#include "common/test_files.h"

namespace dalmire {
namespace {

namespace fs = std::filesystem;
using test_files::ReadFile;
using test_files::TempFolder;
using test_files::WriteFile;

// The fields run from year to second. Month, day, minute and second have one digit here, so the
// expected name also shows the padding: 09_06_2021_14_07_09, with the day first.
const LocalTime kStart{2021, 6, 9, 14, 7, 9};

// A set makes the comparison independent of the order in which the directory is listed. Only
// direct children are named, so subfolders need a call of their own.
std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(StationPaths, MessageLogNameIsStartStamp) {
  struct Case {
    LocalTime start;
    const char* name;
  };
  const Case cases[] = {
      {kStart, "09_06_2021_14_07_09_Messagelog.txt"},
      {{1999, 12, 31, 23, 59, 58}, "31_12_1999_23_59_58_Messagelog.txt"},
      {{2024, 1, 1, 0, 0, 0}, "01_01_2024_00_00_00_Messagelog.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageLogName(c.start), c.name);
    auto paths = BuildStationPaths("/home/op/radio", c.start, nullptr);
    ASSERT_TRUE(paths);
    EXPECT_EQ(paths->messageLogPath.string(), std::string("/home/op/radio/") + c.name);
  }
}

// The stamp goes down to the second and no further, so two starts within one second get the same
// log name. The other cases change one field each: second, minute, then day.
TEST(StationPaths, MessageLogNameChangesOnlyWithTheSecond) {
  struct Case {
    LocalTime a;
    LocalTime b;
    bool same;
  };
  const Case cases[] = {
      {kStart, {2021, 6, 9, 14, 7, 9}, true},
      {kStart, {2021, 6, 9, 14, 7, 10}, false},
      {kStart, {2021, 6, 9, 14, 8, 9}, false},
      {kStart, {2021, 6, 10, 14, 7, 9}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageLogName(c.a) == MessageLogName(c.b), c.same)
        << MessageLogName(c.a) << " vs " << MessageLogName(c.b);
  }
}

TEST(StationPaths, EveryPathLiesInTheWorkingFolder) {
  std::string error;
  auto paths = BuildStationPaths("/home/op/radio", kStart, &error);
  ASSERT_TRUE(paths) << error;
  struct Case {
    const fs::path* path;
    const char* full;
  };
  // The pointers lead into the set held by paths, so it must not be reassigned or destroyed while
  // this table is in use. The three listing names end in a dot because no call sign has been set
  // yet.
  const Case cases[] = {
      {&paths->workingFolder, "/home/op/radio"},
      {&paths->setupPath, "/home/op/radio/DALMIREv042_setup.txt"},
      {&paths->heardLogPath, "/home/op/radio/Heardlog.txt"},
      {&paths->spotLogPath, "/home/op/radio/Spotlog.txt"},
      {&paths->sharedDir, "/home/op/radio/Shared"},
      {&paths->imagesDir, "/home/op/radio/Shared/Images"},
      {&paths->telemetryPath, "/home/op/radio/Shared/Data.txt"},
      {&paths->plotterPath, "/home/op/radio/Zanthor"},
      {&paths->plotterExePath, "/home/op/radio/Zanthor.exe"},
      {&paths->helpIntro, "/home/op/radio/Help/VORQhelp.htm"},
      {&paths->helpTour, "/home/op/radio/Help/Tour.htm"},
      {&paths->helpTelemetry, "/home/op/radio/Help/Telemhelp.htm"},
      {&paths->helpImages, "/home/op/radio/Help/IMAGEhelp.htm"},
      {&paths->helpSyntax, "/home/op/radio/Help/Syntax.htm"},
      {&paths->helpRules, "/home/op/radio/Help/Rules.htm"},
      {&paths->shortListPath, "/home/op/radio/Shared/Short."},
      {&paths->longListPath, "/home/op/radio/Shared/Long."},
      {&paths->imagesListPath, "/home/op/radio/Shared/Images."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.path->string(), c.full);
}

TEST(StationPaths, CurrentFolderIsUsedNotTheExecutablesFolder) {
  TempFolder work;
  std::error_code ec;
  // On Linux this link names the running test program, which gives the folder that must not be
  // used.
  const fs::path exeFolder = fs::read_symlink("/proc/self/exe", ec).parent_path();
  ASSERT_FALSE(ec);
  // If both folders were the same, the checks below could not tell which one was taken.
  ASSERT_NE(fs::canonical(work.path()), exeFolder);
  const fs::path before = fs::current_path();
  fs::current_path(work.path());
  std::string error;
  auto paths = BuildStationPathsInCurrentFolder(kStart, &error);
  // The current folder belongs to the whole process. It is put back before the first assertion on
  // the result, because a failed ASSERT returns at once and would leave later tests in the
  // temporary folder.
  fs::current_path(before);

  ASSERT_TRUE(paths) << error;
  // The system reports the current folder with links resolved, so the expected path has to be
  // resolved too in case the temporary folder lies behind a link.
  const fs::path here = fs::canonical(work.path());
  EXPECT_EQ(paths->workingFolder, here);
  EXPECT_EQ(paths->setupPath, here / "DALMIREv042_setup.txt");
  EXPECT_EQ(paths->sharedDir, here / "Shared");
  EXPECT_NE(paths->setupPath, exeFolder / "DALMIREv042_setup.txt");
}

TEST(StationPaths, CreateSharedFoldersMakesBothFolders) {
  TempFolder work;
  auto paths = BuildStationPaths(work.path(), kStart, nullptr);
  ASSERT_TRUE(paths);
  CreateSharedFolders(*paths);
  EXPECT_TRUE(fs::is_directory(work.path() / "Shared"));
  EXPECT_TRUE(fs::is_directory(work.path() / "Shared" / "Images"));
  EXPECT_EQ(Names(work.path()), std::set<std::string>{"Shared"});
  EXPECT_EQ(Names(work.path() / "Shared"), std::set<std::string>{"Images"});
}

TEST(StationPaths, ExistingSharedFolderKeepsItsContents) {
  TempFolder work;
  const fs::path shared = work.path() / "Shared";
  fs::create_directories(shared / "Images");
  fs::create_directory(shared / "Old");
  WriteFile(shared / "notes.txt", "seventy-three\n");
  WriteFile(shared / "Short.DL1ABC", "notes.txt\n");
  // The length is passed because the bytes include a NUL; without it the string would end after
  // three bytes.
  WriteFile(shared / "Images" / "pic.jpg", std::string("\xff\xd8\xff\x00\x01", 5));
  WriteFile(shared / "Old" / "a.txt", "a");

  auto paths = BuildStationPaths(work.path(), kStart, nullptr);
  ASSERT_TRUE(paths);
  CreateSharedFolders(*paths);
  // The second call shows that repeating the step on existing folders changes nothing, as happens
  // when a station starts again in the same place.
  CreateSharedFolders(*paths);

  EXPECT_EQ(Names(shared), (std::set<std::string>{"Images", "Old", "notes.txt", "Short.DL1ABC"}));
  EXPECT_EQ(Names(shared / "Images"), std::set<std::string>{"pic.jpg"});
  EXPECT_EQ(ReadFile(shared / "notes.txt"), "seventy-three\n");
  EXPECT_EQ(ReadFile(shared / "Short.DL1ABC"), "notes.txt\n");
  EXPECT_EQ(ReadFile(shared / "Images" / "pic.jpg"), std::string("\xff\xd8\xff\x00\x01", 5));
  EXPECT_EQ(ReadFile(shared / "Old" / "a.txt"), "a");
}

TEST(StationPaths, CreateSharedFoldersIgnoresFailures) {
  TempFolder work;
  // A plain file under the folder's name makes creation impossible. The call must return without
  // throwing and leave the file's contents alone.
  WriteFile(work.path() / "Shared", "not a folder");
  auto paths = BuildStationPaths(work.path(), kStart, nullptr);
  ASSERT_TRUE(paths);
  CreateSharedFolders(*paths);
  EXPECT_EQ(ReadFile(work.path() / "Shared"), "not a folder");
}

// The message log name is the longest: 1 + 34 characters after the folder.
TEST(StationPaths, TooLongWorkingFolderIsRefused) {
  struct Case {
    std::size_t folderLength;
    bool accepted;
  };
  // 224 + 35 = 259 characters is exactly kMaxPathLength and passes; 225 + 35 = 260 is refused.
  const Case cases[] = {{224, true}, {225, false}, {400, false}};
  for (const auto& c : cases) {
    // The leading slash counts towards the length, hence one letter fewer.
    const std::string folder = "/" + std::string(c.folderLength - 1, 'a');
    std::string error;
    auto paths = BuildStationPaths(folder, kStart, &error);
    EXPECT_EQ(paths.has_value(), c.accepted) << c.folderLength;
    if (c.accepted) {
      ASSERT_TRUE(paths);
      EXPECT_EQ(paths->messageLogPath.native().size(), kMaxPathLength);
      EXPECT_EQ(error, "");
    } else {
      // The message must quote the folder and state the full length the log path would have had,
      // such as "260 characters" for a folder of 225.
      EXPECT_NE(error.find("\"" + folder + "\""), std::string::npos) << error;
      EXPECT_NE(error.find(std::to_string(c.folderLength + 35) + " characters"), std::string::npos)
          << error;
    }
  }
  // The error pointer is optional, so a refusal must also work when there is nowhere to put the
  // message.
  EXPECT_FALSE(BuildStationPaths("/" + std::string(300, 'a'), kStart, nullptr));
}

TEST(StationPaths, ListingNamesWithAndWithoutCallSign) {
  struct Case {
    const char* callsign;
    bool withCall;
    const char* shortList;
    const char* longList;
    const char* imagesList;
  };
  // A slash in the call sign becomes an underscore while dots stay, so "../../etc" turns into
  // ".._.._etc" and remains part of one file name. When the flag is false the call sign is
  // ignored, even a real one.
  const Case cases[] = {
      {"DL1ABC", true, "/w/Shared/Short.DL1ABC", "/w/Shared/Long.DL1ABC",
       "/w/Shared/Images.DL1ABC"},
      {"nocall", false, "/w/Shared/Short.", "/w/Shared/Long.", "/w/Shared/Images."},
      {"DL1ABC", false, "/w/Shared/Short.", "/w/Shared/Long.", "/w/Shared/Images."},
      {"DL1ABC/P", true, "/w/Shared/Short.DL1ABC_P", "/w/Shared/Long.DL1ABC_P",
       "/w/Shared/Images.DL1ABC_P"},
      {"../../etc", true, "/w/Shared/Short..._.._etc", "/w/Shared/Long..._.._etc",
       "/w/Shared/Images..._.._etc"},
  };
  auto paths = BuildStationPaths("/w", kStart, nullptr);
  ASSERT_TRUE(paths);
  for (const auto& c : cases) {
    // The same set is used for each case, so a call has to replace the earlier names and not
    // append to them.
    SetListingNames(*paths, c.callsign, c.withCall);
    EXPECT_EQ(paths->shortListPath.string(), c.shortList) << c.callsign;
    EXPECT_EQ(paths->longListPath.string(), c.longList) << c.callsign;
    EXPECT_EQ(paths->imagesListPath.string(), c.imagesList) << c.callsign;
    EXPECT_EQ(paths->shortListPath.parent_path(), paths->sharedDir) << c.callsign;
  }
}

// A 224-character folder leaves room for "/Shared/Images." and 20 characters of call sign.
TEST(StationPaths, ListingNamesFitLimitsTheCallSign) {
  auto paths = BuildStationPaths("/" + std::string(223, 'a'), kStart, nullptr);
  ASSERT_TRUE(paths);
  struct Case {
    std::size_t callLength;
    bool fits;
  };
  // "/Shared/Images." is the longest of the three listing prefixes with 15 characters. 224 + 15 +
  // 20 = 259 just fits, and one more character of call sign makes 260.
  const Case cases[] = {{0, true}, {6, true}, {20, true}, {21, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(ListingNamesFit(*paths, std::string(c.callLength, 'K')), c.fits) << c.callLength;
  }
}

}  // namespace
}  // namespace dalmire
