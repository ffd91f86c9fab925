// A file written whole or not at all.
#include "base/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/test_files.h"

namespace dalmire {
namespace {

namespace fs = std::filesystem;
using test_files::FolderNames;
using test_files::ReadFile;
using test_files::TempFolder;

TEST(ReplaceFile, WritesAndReplacesLeavingNothingElse) {
  TempFolder folder;
  const fs::path file = folder.path() / "setup.txt";
  ASSERT_TRUE(ReplaceFile(file, "first\n"));
  // The length is given because a plain C string would end at the zero byte. It counts 6 letters,
  // the zero, 4 letters and the line feed, 12 in all.
  ASSERT_TRUE(ReplaceFile(file, std::string("second\0line\n", 12)));
  EXPECT_EQ(ReadFile(file), std::string("second\0line\n", 12));
  // The folder listing would show any working file left beside the target.
  EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"setup.txt"});
}

TEST(ReplaceFile, KeepsTheOperatorsModeWhenAsked) {
  TempFolder folder;
  const fs::path file = folder.path() / "setup.txt";
  ASSERT_TRUE(ReplaceFile(file, "a"));
  // Narrows the file to its owner, so that a replacement made with ordinary default permissions
  // would be noticed.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(ReplaceFile(file, "b", {.keepMode = true}));
  // The mask keeps the nine read, write and execute bits and drops special ones such as
  // set-group-id.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// Whatever stops the write, the target keeps what it had and no partial file is left.
TEST(ReplaceFile, AFailureLeavesTheTargetAndNoPartialFile) {
  TempFolder folder;
  const fs::path file = folder.path() / "setup.txt";
  ASSERT_TRUE(ReplaceFile(file, "kept\n"));
  // The link leads to the real setup.txt, so a write that followed it would change the contents
  // checked at the end.
  fs::create_symlink(file, folder.path() / "link.txt");
  fs::create_directory(folder.path() / "folder.txt");
  struct Case {
    fs::path target;
    ReplaceOptions options;
  };
  const Case cases[] = {
      {folder.path() / "link.txt", {.regularOnly = true}},    // a link the operator made
      {folder.path() / "folder.txt", {}},                     // a folder at the name
      {folder.path() / "missing" / "setup.txt", {}},          // no such folder
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ReplaceFile(c.target, "lost\n", c.options, &error)) << c.target;
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the system's own reason after it open.
    EXPECT_EQ(error.rfind("cannot write " + c.target.string() + ": ", 0), 0u) << error;
  }
  EXPECT_EQ(ReadFile(file), "kept\n");
  EXPECT_TRUE(fs::is_symlink(folder.path() / "link.txt"));
  EXPECT_EQ(FolderNames(folder.path()),
            (std::vector<std::string>{"folder.txt", "link.txt", "setup.txt"}));
}

}  // namespace
}  // namespace dalmire
