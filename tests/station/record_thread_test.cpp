// The station's tone-record writer on its own thread: the exact bytes of every file queued,
// in order, and the text a failure shows.
#include "station/record_thread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/test_files.h"

namespace dalmire {
namespace {

namespace fs = std::filesystem;
using test_files::ReadFile;
using test_files::WriteFile;

TEST(RecordThread, EveryQueuedRecordReachesItsFileInOrder) {
  test_files::TempFolder folder("dalmire_records");
  const fs::path& dir = folder.path();
  WriteFile(dir / "old.enc.RS", "an older and longer tone record\n");
  std::vector<std::string> told;
  struct Case {
    std::string name;
    std::vector<std::int32_t> entries;
    std::string bytes;  // the file once everything is written
  };
  const std::vector<Case> cases = {
      {"old.enc.RS", {461, 470}, "461,470,"},
      {"empty.enc.RS", {}, ""},
      {"wide.enc.RS", {0, 7, 1023, 65536}, "0,7,1023,65536,"},
  };
  {
    RecordThread writer([&](std::string_view text) { told.emplace_back(text); });
    for (const Case& c : cases) writer.Write({dir, c.name, c.entries});
    // The same name again: the later record replaces the earlier.
    writer.Write({dir, "twice.enc.RS", {1, 2, 3}});
    writer.Write({dir, "twice.enc.RS", {9}});
    writer.Flush();
    for (const Case& c : cases) EXPECT_EQ(ReadFile(dir / c.name), c.bytes) << c.name;
    EXPECT_EQ(ReadFile(dir / "twice.enc.RS"), "9,");

    // Queued and not waited for: the writer's end still writes it.
    writer.Write({dir, "last.enc.RS", std::vector<std::int32_t>(400000, 12)});
  }
  std::string full;
  for (int i = 0; i < 400000; ++i) full += "12,";
  EXPECT_EQ(ReadFile(dir / "last.enc.RS"), full);
  EXPECT_TRUE(told.empty());
}

TEST(RecordThread, AFileThatCannotBeWrittenIsTold) {
  test_files::TempFolder folder("dalmire_records");
  const fs::path& dir = folder.path();
  fs::create_directory(dir / "taken.enc.RS");  // a folder where the file would go
  std::vector<std::string> told;
  RecordThread writer([&](std::string_view text) { told.emplace_back(text); });
  writer.Write({dir / "missing", "data.enc.RS", {5}});
  writer.Write({dir, "taken.enc.RS", {5}});
  writer.Write({dir, "fine.enc.RS", {5}});
  writer.Flush();
  EXPECT_EQ(told, (std::vector<std::string>{"\nerror writing file 'data.enc.RS'.",
                                            "\nerror writing file 'taken.enc.RS'."}));
  EXPECT_EQ(ReadFile(dir / "fine.enc.RS"), "5,");
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

}  // namespace
}  // namespace dalmire
