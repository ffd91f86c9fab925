// The token files: made private at first use, kept afterwards, refused when anyone else could
// have read or planted them; and what a token presented by a client allows.
#include "api/api_tokens.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/test_files.h"

namespace dalmire::api {
namespace {

namespace fs = std::filesystem;
using test_files::ReadFile;
using test_files::TempFolder;
using test_files::WriteFile;

// Runs token loading against real files in temporary folders, then asks the loaded object what
// access a presented string gets. Load comes first and returns nullopt on success or the error
// text; after that Check answers watch, operate or none. The two fixed tokens here are well formed
// and differ from one another, so a case can write them as an operator would and know which access
// to expect. The refusal cases also compare the folder before and after Load, because a refused
// file has to stay as it was found.
const std::string kWatch(64, 'a');
// 63 zeros and an f make the required 64 digits. The near-miss test relies on digit 10 being '0'.
const std::string kOperate = std::string(63, '0') + "f";

// lstat describes a link itself, not its target. The mask drops the file type but keeps the
// setuid, setgid and sticky bits, so one of those would also fail a comparison with 0600.
unsigned Mode(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

// An empty string passes, so callers check the length as well. Capitals fail.
bool LowerHex(const std::string& text) {
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The mode is replaced after writing, so the file ends at 0600 whatever the umask was.
void WritePrivate(const fs::path& path, const std::string& bytes) {
  WriteFile(path, bytes);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(ApiTokens, MadePrivateAtFirstUseAndKeptAfterwards) {
  TempFolder folder;
  const mode_t old = umask(0);  // a careless umask does not make them readable to others
  ApiTokens tokens;
  const auto error = tokens.Load(folder.path());
  // The umask belongs to the whole process. It is put back before the assertion, which may leave
  // the test early and would otherwise pass a zero umask on to later tests.
  umask(old);
  ASSERT_EQ(error, std::nullopt);

  const fs::path watchFile = folder.path() / "api-watch.token";
  const fs::path operateFile = folder.path() / "api-operate.token";
  const std::string watch = ReadFile(watchFile);
  const std::string operate = ReadFile(operateFile);
  for (const auto& [path, token] : {std::pair{watchFile, watch}, std::pair{operateFile, operate}}) {
    SCOPED_TRACE(path.filename().string());
    EXPECT_EQ(Mode(path), 0600u);
    EXPECT_EQ(token.size(), 64u);
    EXPECT_TRUE(LowerHex(token));
  }
  EXPECT_NE(watch, operate);
  EXPECT_EQ(tokens.Check(watch), Access::kWatch);
  EXPECT_EQ(tokens.Check(operate), Access::kOperate);

  // A second start reads the same files and changes nothing.
  ApiTokens again;
  ASSERT_EQ(again.Load(folder.path()), std::nullopt);
  EXPECT_EQ(ReadFile(watchFile), watch);
  EXPECT_EQ(ReadFile(operateFile), operate);
  EXPECT_EQ(again.Check(watch), Access::kWatch);
  EXPECT_EQ(again.Check(operate), Access::kOperate);
}

TEST(ApiTokens, KeepsTokensTheOperatorWrote) {
  TempFolder folder;
  // A line break, as an editor or echo leaves, is not part of the token.
  WritePrivate(folder.path() / "api-watch.token", kWatch + "\n");
  // No line break here, so both endings are covered by one Load.
  WritePrivate(folder.path() / "api-operate.token", kOperate);
  ApiTokens tokens;
  ASSERT_EQ(tokens.Load(folder.path()), std::nullopt);
  EXPECT_EQ(tokens.Check(kWatch), Access::kWatch);
  EXPECT_EQ(tokens.Check(kOperate), Access::kOperate);
  // Load may ignore the line break when reading, but must not rewrite the file to remove it.
  EXPECT_EQ(ReadFile(folder.path() / "api-watch.token"), kWatch + "\n");
}

// One bad state of the watch file: plant creates it at the given path, and error is the complete
// text Load must return.
struct Refusal {
  const char* what;
  std::function<void(const fs::path& file)> plant;
  const char* error;
};

TEST(ApiTokens, RefusesFilesOthersCouldReadOrPlant) {
  const Refusal cases[] = {
      {"readable by all",
       [](const fs::path& f) {
         WriteFile(f, kWatch);
         // Gives 0604: private except for the read bit for others.
         fs::permissions(f,
                         fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
       },
       "API token file api-watch.token: must have mode 0600 (readable and writable by its owner "
       "only)"},
      {"read-only to its owner",
       [](const fs::path& f) {
         WriteFile(f, kWatch);
         // 0400 is stricter than 0600 and still refused: the mode has to match exactly.
         fs::permissions(f, fs::perms::owner_read);
       },
       "API token file api-watch.token: must have mode 0600 (readable and writable by its owner "
       "only)"},
      {"a link to a private file",
       [](const fs::path& f) {
         // The target is private and holds a good token, so the link alone is the reason for
         // refusal.
         WritePrivate(f.parent_path() / "elsewhere", kWatch);
         fs::create_symlink(f.parent_path() / "elsewhere", f);
       },
       "API token file api-watch.token: is a symbolic link, not a regular file"},
      {"a folder", [](const fs::path& f) { fs::create_directory(f); },
       "API token file api-watch.token: is not a regular file"},
      {"a pipe", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
       "API token file api-watch.token: is not a regular file"},
      {"empty", [](const fs::path& f) { WritePrivate(f, ""); },
       "API token file api-watch.token: must hold 64 hex digits"},
      {"too short", [](const fs::path& f) { WritePrivate(f, kWatch.substr(1)); },
       "API token file api-watch.token: must hold 64 hex digits"},
      {"too long", [](const fs::path& f) { WritePrivate(f, kWatch + "a"); },
       "API token file api-watch.token: must hold 64 hex digits"},
      {"not hex", [](const fs::path& f) { WritePrivate(f, std::string(64, 'g')); },
       "API token file api-watch.token: must hold 64 hex digits"},
      {"the operate token", [](const fs::path& f) { WritePrivate(f, kOperate); },
       "API token files api-watch.token and api-operate.token hold the same token"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const fs::path file = folder.path() / "api-watch.token";
    c.plant(file);
    // The operate file is good in each case, so the refusal comes from the watch file, or in the
    // last case from both holding the same token.
    WritePrivate(folder.path() / "api-operate.token", kOperate);
    // symlink_status does not follow links, so the link case is recorded as a link and not as the
    // file behind it.
    const fs::file_status before = fs::symlink_status(file);
    // Restricted to regular files because opening a pipe that has no writer would block the test.
    const std::string bytes = fs::is_regular_file(before) ? ReadFile(file) : "";

    ApiTokens tokens;
    EXPECT_EQ(tokens.Load(folder.path()), std::optional<std::string>(c.error));
    EXPECT_FALSE(tokens.Loaded());
    // A good operate file gives no access by itself: one refused file leaves the whole pair
    // unloaded.
    EXPECT_EQ(tokens.Check(kOperate), Access::kNone);
    // Never replaced or mended behind the operator's back.
    EXPECT_EQ(fs::symlink_status(file).type(), before.type());
    EXPECT_EQ(fs::symlink_status(file).permissions(), before.permissions());
    if (fs::is_regular_file(before)) {
      EXPECT_EQ(ReadFile(file), bytes);
    }
  }
}

TEST(ApiTokens, AMissingFolderIsAnError) {
  TempFolder folder;
  ApiTokens tokens;
  const auto error = tokens.Load(folder.path() / "none");
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("API token folder"), std::string::npos);
  // Load makes missing token files, but not a missing folder.
  EXPECT_FALSE(fs::exists(folder.path() / "none"));
}

TEST(ApiTokens, OnlyTheExactTokenIsAccepted) {
  TempFolder folder;
  WritePrivate(folder.path() / "api-watch.token", kWatch);
  WritePrivate(folder.path() / "api-operate.token", kOperate);
  ApiTokens tokens;
  ASSERT_EQ(tokens.Load(folder.path()), std::nullopt);
  // Still 64 lower-case hex digits, so its value is the one thing that can get it refused.
  std::string oneOff = kOperate;
  oneOff[10] = '1';
  // The near misses include lengths 63 and 65. The one with '\0' added is also 65 long, as
  // std::string keeps the byte; a comparison that stopped at the NUL would accept it.
  const std::pair<std::string, Access> cases[] = {
      {kWatch, Access::kWatch},
      {kOperate, Access::kOperate},
      {"", Access::kNone},
      {kOperate.substr(0, 63), Access::kNone},
      {kOperate + "0", Access::kNone},
      {kOperate + '\0', Access::kNone},
      {oneOff, Access::kNone},
      {std::string(64, 'A'), Access::kNone},  // the watch token in capitals
      {kWatch + kOperate, Access::kNone},
  };
  for (const auto& [token, access] : cases) {
    SCOPED_TRACE(token);
    EXPECT_EQ(tokens.Check(token), access);
  }
  EXPECT_EQ(ApiTokens().Check(""), Access::kNone);  // nothing loaded: nothing allowed
}

// Two calls show that the token is not a constant; they do not measure how random it is.
TEST(ApiTokens, NewTokensDiffer) {
  const std::string a = NewToken();
  const std::string b = NewToken();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_TRUE(LowerHex(a));
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace dalmire::api
