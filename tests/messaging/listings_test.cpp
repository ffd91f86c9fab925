/*
 * Checks the listings of a shared folder: a short one with names, a long one with date, size and
 * name, and one of the images folder. The tests build a folder tree, run WriteListings on it, and
 * compare the files it writes with a nested description of the tree. That comparison walks the
 * lines recursively and accepts any order within a folder. Other cases cover the UTC creation
 * time, listings that list themselves, folders that cannot be read, and symbolic links.
 */
#include "messaging/listings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "common/test_files.h"

namespace dalmire {
namespace {

namespace fs = std::filesystem;
using test_files::ReadFile;
using test_files::TempFolder;
using test_files::WriteFile;

// Each line has to end in a line feed. A tail without one is reported and left out of the result,
// but the caller carries on with the lines before it. Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "last line has no newline: " << text.substr(start);
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// What a folder should list: file names with their sizes, and subfolders.
struct Folder {
  // Signed, because the long listing prints sizes from 2 GiB up as negative numbers.
  std::map<std::string, std::int64_t> files;
  std::map<std::string, Folder> folders;
};

struct LongFields {
  int day, month, year, hour, minute;
  std::int64_t size;
  std::string name;
};

// Accepts a file line of the long listing only: day-month-year, time, two tabs, a size that may be
// negative, one tab, and a name without tabs. A folder line starts with tabs and gives nullopt.
// The expression is static so that it is compiled once.
std::optional<LongFields> ParseLongLine(const std::string& line) {
  static const std::regex kLong(R"(^(\d\d)-(\d\d)-(\d{4}) (\d\d):(\d\d)\t\t(-?\d+)\t([^\t]+)$)");
  std::smatch m;
  if (!std::regex_match(line, m, kLong)) return std::nullopt;
  return LongFields{std::stoi(m[1]),
                    std::stoi(m[2]),
                    std::stoi(m[3]),
                    std::stoi(m[4]),
                    std::stoi(m[5]),
                    std::stoll(m[6]),
                    m[7]};
}

// Directory order is the file system's, so each folder's entries may come in any order, but
// every entry appears once and a folder line is followed directly by that folder's entries.
void ExpectFolderBlock(const std::vector<std::string>& lines, std::size_t& pos,
                       const Folder& expected, bool longForm, const std::string& where) {
  SCOPED_TRACE("in " + where);
  // Working copies: each entry found is erased, so a name listed twice fails on its second search.
  // As the loop takes exactly as many entries as are expected, a missing name shows up as an
  // unexpected line or as an early end.
  auto files = expected.files;
  auto folders = expected.folders;
  const std::size_t entries = files.size() + folders.size();
  const std::string folderPrefix = longForm ? "\t\t\t\tFolder: " : "Folder: ";
  for (std::size_t i = 0; i < entries; ++i) {
    ASSERT_LT(pos, lines.size()) << "listing ends early";
    const std::string line = lines[pos++];
    if (line.starts_with(folderPrefix)) {
      const std::string name = line.substr(folderPrefix.size());
      auto it = folders.find(name);
      ASSERT_NE(it, folders.end()) << "unexpected folder line: " << line;
      // Copied before the erase, which destroys the map's own element.
      const Folder child = it->second;
      folders.erase(it);
      // `pos` is shared by reference, so on return it stands behind the subfolder's whole block
      // and the loop goes on with the parent's next entry. A fatal failure inside ends that level
      // only.
      ExpectFolderBlock(lines, pos, child, longForm, where + "/" + name);
    } else if (longForm) {
      auto fields = ParseLongLine(line);
      ASSERT_TRUE(fields) << "not a long line: " << line;
      auto it = files.find(fields->name);
      ASSERT_NE(it, files.end()) << "unexpected file line: " << line;
      EXPECT_EQ(fields->size, it->second) << line;
      files.erase(it);
    } else {
      // Short lines carry no size, so the expected size is not looked at in this form.
      auto it = files.find(line);
      ASSERT_NE(it, files.end()) << "unexpected file line: " << line;
      files.erase(it);
    }
  }
}

void ExpectListing(const fs::path& listing, const Folder& expected, bool longForm) {
  SCOPED_TRACE(listing.string());
  const auto lines = Lines(ReadFile(listing));
  std::size_t pos = 0;
  ExpectFolderBlock(lines, pos, expected, longForm, ".");
  // Counting entries cannot notice lines after the last expected one, hence this check on the
  // final position.
  EXPECT_EQ(pos, lines.size()) << "extra lines";
}

// The order is the shared folder, its images folder, then the short, long and images listings.
// Passing the same folder twice puts the listings inside the tree they describe.
ListingTargets TargetsIn(const fs::path& shared, const fs::path& out) {
  return {shared, shared / "Images", out / "Short.K1ABC", out / "Long.K1ABC", out / "Images.K1ABC"};
}

TEST(Listings, FormatLongLine) {
  struct Case {
    int day, month, year, hour, minute;
    std::uint64_t size;
    const char* name;
    const char* line;
  };
  // Sizes are printed as signed 32-bit numbers and wrap: 2147483647 still prints as it is,
  // 2147483648 turns negative, 3000000000 less 4294967296 gives -1294967296, and 4294967301 comes
  // out as 5.
  const Case cases[] = {
      {9, 6, 2021, 14, 7, 6000, "notes.txt", "09-06-2021 14:07\t\t6000\tnotes.txt\n"},
      {1, 1, 1999, 0, 0, 0, "empty", "01-01-1999 00:00\t\t0\tempty\n"},
      {31, 12, 2020, 23, 59, 2147483647, "a b.jpg", "31-12-2020 23:59\t\t2147483647\ta b.jpg\n"},
      {5, 10, 2022, 8, 30, 2147483648ULL, "x", "05-10-2022 08:30\t\t-2147483648\tx\n"},
      {5, 10, 2022, 8, 30, 3000000000ULL, "x", "05-10-2022 08:30\t\t-1294967296\tx\n"},
      {5, 10, 2022, 8, 30, 4294967295ULL, "x", "05-10-2022 08:30\t\t-1\tx\n"},
      {5, 10, 2022, 8, 30, 4294967296ULL + 5, "x", "05-10-2022 08:30\t\t5\tx\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatLongLine(c.day, c.month, c.year, c.hour, c.minute, c.size, c.name), c.line);
  }
}

// ExpectFolderBlock tells folder lines from file lines by exactly these two prefixes.
TEST(Listings, FormatFolderLine) {
  EXPECT_EQ(FormatFolderLine("Images", false), "Folder: Images\n");
  EXPECT_EQ(FormatFolderLine("Images", true), "\t\t\t\tFolder: Images\n");
}

TEST(Listings, WalksTheTreeInShortAndLongForm) {
  TempFolder tmp;
  const fs::path shared = tmp.path() / "Shared";
  // Beside the shared folder and not in it, so the listings themselves do not turn up in the walk.
  const fs::path out = tmp.path() / "out";
  fs::create_directories(shared / "Images");
  fs::create_directories(shared / "sub" / "deep");
  fs::create_directory(out);
  WriteFile(shared / "notes.txt", std::string(6000, 'n'));
  WriteFile(shared / "b.bin", "abc");
  WriteFile(shared / "empty.txt", "");
  WriteFile(shared / ".hidden", "h");
  WriteFile(shared / "big.bin", "");
  fs::resize_file(shared / "big.bin", 3000000000ULL);  // sparse
  WriteFile(shared / "Images" / "pic.jpg", "JPEG");
  WriteFile(shared / "sub" / "c.txt", "0123456789");
  WriteFile(shared / "sub" / "deep" / "d.txt", "d");

  WriteListings(TargetsIn(shared, out));

  // The hidden file counts like any other, and the 3000000000-byte file appears with its wrapped
  // size. The sizes matter for the long form alone.
  const Folder expected{{{"notes.txt", 6000},
                         {"b.bin", 3},
                         {"empty.txt", 0},
                         {".hidden", 1},
                         {"big.bin", -1294967296}},
                        {{"Images", Folder{{{"pic.jpg", 4}}, {}}},
                         {"sub", Folder{{{"c.txt", 10}}, {{"deep", Folder{{{"d.txt", 1}}, {}}}}}}}};
  ExpectListing(out / "Short.K1ABC", expected, false);
  ExpectListing(out / "Long.K1ABC", expected, true);
  EXPECT_EQ(ReadFile(out / "Images.K1ABC"), "pic.jpg\n");
}

// Dates are creation times in UTC; under a zone five hours off UTC a local conversion would
// show up as a five-hour shift.
TEST(Listings, LongLinesCarryTheUtcCreationTime) {
  const char* oldTz = std::getenv("TZ");
  // Kept as an optional so that an unset variable can be told from an empty one when it is put
  // back.
  const std::optional<std::string> savedTz =
      oldTz ? std::optional<std::string>(oldTz) : std::nullopt;
  // In a POSIX zone string a positive offset lies west of Greenwich, so local time here is five
  // hours behind UTC.
  setenv("TZ", "EST+05", 1);
  tzset();

  TempFolder tmp;
  const fs::path shared = tmp.path() / "Shared";
  fs::create_directory(shared);
  const std::time_t before = std::time(nullptr);
  WriteFile(shared / "fresh.txt", "x");
  WriteListings(TargetsIn(shared, tmp.path()));
  const std::time_t after = std::time(nullptr);

  const auto lines = Lines(ReadFile(tmp.path() / "Long.K1ABC"));
  // The shared folder holds a single file and the listings go to its parent, so one line is
  // expected.
  ASSERT_EQ(lines.size(), 1u);
  auto fields = ParseLongLine(lines[0]);
  ASSERT_TRUE(fields) << lines[0];
  EXPECT_EQ(fields->name, "fresh.txt");
  std::tm printed{};
  // The tm structure counts years from 1900 and months from 0.
  printed.tm_year = fields->year - 1900;
  printed.tm_mon = fields->month - 1;
  printed.tm_mday = fields->day;
  printed.tm_hour = fields->hour;
  printed.tm_min = fields->minute;
  // timegm reads the fields as UTC whatever TZ says; mktime would apply the five hours and spoil
  // the comparison.
  const std::time_t shown = timegm(&printed);
  // The line shows no seconds, so a file made at 14:07:45 reads as 14:07:00, up to a minute before
  // `before`. The further hour on each side is slack, still well short of the five-hour shift the
  // test looks for.
  EXPECT_GE(shown, before - 60 - 3600) << lines[0];
  EXPECT_LE(shown, after + 3600) << lines[0];

  if (savedTz) {
    setenv("TZ", savedTz->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(Listings, ListingFilesAppearInTheirOwnListings) {
  TempFolder tmp;
  const fs::path shared = tmp.path() / "Shared";
  fs::create_directories(shared / "Images");
  WriteFile(shared / "notes.txt", "hello");
  WriteFile(shared / "Images" / "pic.jpg", "JPEG");
  // Output goes into the shared folder itself, which makes the order of work visible: the short
  // listing is finished first, then the long one, then the images one.
  const ListingTargets targets = TargetsIn(shared, shared);

  // First run: only the file being written exists yet when the short walk runs.
  WriteListings(targets);
  ExpectListing(
      shared / "Short.K1ABC",
      Folder{{{"Short.K1ABC", 0}, {"notes.txt", 0}}, {{"Images", {{{"pic.jpg", 0}}, {}}}}}, false);
  // "Short.K1ABC\n" + "notes.txt\n" + "Folder: Images\n" + "pic.jpg\n" is 45 bytes.
  ExpectListing(shared / "Long.K1ABC",
                Folder{{{"Short.K1ABC", 45}, {"Long.K1ABC", 0}, {"notes.txt", 5}},
                       {{"Images", {{{"pic.jpg", 4}}, {}}}}},
                true);
  EXPECT_EQ(ReadFile(shared / "Images.K1ABC"), "pic.jpg\n");

  // Second run: the short listing grows by "Long.K1ABC\n" and "Images.K1ABC\n" to 69 bytes.
  WriteListings(targets);
  // The zeros are fillers, as the short form has no sizes to compare. All three listing names
  // appear now because the first run left the files behind.
  const Folder shortExpected{
      {{"Short.K1ABC", 0}, {"Long.K1ABC", 0}, {"Images.K1ABC", 0}, {"notes.txt", 0}},
      {{"Images", {{{"pic.jpg", 0}}, {}}}}};
  ExpectListing(shared / "Short.K1ABC", shortExpected, false);
  EXPECT_EQ(fs::file_size(shared / "Short.K1ABC"), 69u);
  // The long listing shows itself with 0 bytes although the first run had filled it, so its old
  // text is gone before its size is taken. The images listing shows the 8 bytes of "pic.jpg\n"
  // from the first run, since it is rewritten only afterwards.
  ExpectListing(
      shared / "Long.K1ABC",
      Folder{{{"Short.K1ABC", 69}, {"Long.K1ABC", 0}, {"Images.K1ABC", 8}, {"notes.txt", 5}},
             {{"Images", {{{"pic.jpg", 4}}, {}}}}},
      true);
  EXPECT_EQ(ReadFile(shared / "Images.K1ABC"), "pic.jpg\n");
}

TEST(Listings, UnreadableFolderLeavesAnEmptyListing) {
  TempFolder tmp;
  const fs::path out = tmp.path();
  WriteFile(tmp.path() / "plain", "a file, not a folder");
  struct Case {
    const char* what;
    fs::path shared;
    fs::path images;
    const char* shortText;
    const char* longName;  // the single long line's file, or none
    const char* imagesText;
  };
  fs::create_directory(tmp.path() / "S");
  WriteFile(tmp.path() / "S" / "only.txt", "1");
  // In the first two cases neither folder can be walked. In the third only the images folder is
  // missing, and the other two listings must still come out complete.
  const Case cases[] = {
      {"both missing", tmp.path() / "missing", tmp.path() / "missing" / "Images", "", nullptr, ""},
      {"shared is a file", tmp.path() / "plain", tmp.path() / "plain" / "Images", "", nullptr, ""},
      {"images missing", tmp.path() / "S", tmp.path() / "S" / "Images", "only.txt\n", "only.txt",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"Short.K1ABC", "Long.K1ABC", "Images.K1ABC"}) {
      // Old text is put in first, so an empty result proves that the listing was emptied and not
      // just left alone.
      WriteFile(out / name, "old contents\n");
    }
    WriteListings(
        {c.shared, c.images, out / "Short.K1ABC", out / "Long.K1ABC", out / "Images.K1ABC"});
    EXPECT_EQ(ReadFile(out / "Short.K1ABC"), c.shortText);
    EXPECT_EQ(ReadFile(out / "Images.K1ABC"), c.imagesText);
    const auto longLines = Lines(ReadFile(out / "Long.K1ABC"));
    if (c.longName == nullptr) {
      EXPECT_TRUE(longLines.empty());
    } else {
      ASSERT_EQ(longLines.size(), 1u);
      auto fields = ParseLongLine(longLines[0]);
      ASSERT_TRUE(fields) << longLines[0];
      EXPECT_EQ(fields->name, c.longName);
      EXPECT_EQ(fields->size, 1);
    }
  }
}

TEST(Listings, SymbolicLinksAreListedByNameAndNeverFollowed) {
  TempFolder tmp;
  const fs::path shared = tmp.path() / "Shared";
  const fs::path outside = tmp.path() / "outside";
  const fs::path out = tmp.path() / "out";
  fs::create_directories(shared / "Images");
  fs::create_directories(outside / "inner");
  fs::create_directory(out);
  WriteFile(outside / "secret.txt", "do not list");
  WriteFile(outside / "inner" / "deeper.txt", "nor this");
  WriteFile(shared / "notes.txt", "hello");
  fs::create_directory_symlink(outside, shared / "away");
  // A link to its own folder: a walk that followed it would go round without end.
  fs::create_directory_symlink(".", shared / "loop");
  fs::create_directory_symlink(outside / "inner", shared / "Images" / "inner-link");
  fs::create_symlink("nowhere", shared / "dangling");
  fs::create_symlink(outside / "secret.txt", shared / "secret-link");

  WriteListings(TargetsIn(shared, out));

  // A link's own size is the length of the path it holds.
  const auto outsideLength = static_cast<std::int64_t>(outside.native().size());
  // Links to folders stand among the files, so they must come as plain lines without "Folder: ".
  // Their sizes are lengths of the stored paths: "." is 1, "nowhere" is 7, "/secret.txt" adds 11
  // and "/inner" adds 6 to the length of `outside`.
  const Folder expected{{{"away", outsideLength},
                         {"loop", 1},
                         {"dangling", 7},
                         {"secret-link", outsideLength + 11},
                         {"notes.txt", 5}},
                        {{"Images", Folder{{{"inner-link", outsideLength + 6}}, {}}}}};
  ExpectListing(out / "Short.K1ABC", expected, false);
  ExpectListing(out / "Long.K1ABC", expected, true);
  EXPECT_EQ(ReadFile(out / "Images.K1ABC"), "inner-link\n");
}

}  // namespace
}  // namespace dalmire
