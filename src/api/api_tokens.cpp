/*
 * Loads the two access tokens from their files, makes those that are missing, and tells which
 * access a presented token earns. Load opens the folder once and passes its descriptor to LoadOne
 * for the watch file, then the operate file; each is either created with a fresh NewToken or read
 * back after checks on its type, owner, mode and content. The pair is stored only when both
 * succeed and differ. Check then compares a client's token with the stored pair through
 * SameSecret, so until a Load has succeeded it grants nothing.
 */
#include "api/api_tokens.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "base/file_io.h"

namespace dalmire::api {
namespace {

namespace fs = std::filesystem;

// True for empty text too, so LoadOne tests the length beside it.
bool HexDigits(std::string_view text) {
  for (const char c : text) {
    const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit) return false;
  }
  return true;
}

std::string Failed(std::string_view name, std::string_view why) {
  std::string text = "API token file ";
  text += name;
  text += ": ";
  text += why;
  return text;
}

// The token in `name` under `dir`, made when missing; an error text in `error` otherwise.
std::string LoadOne(int dir, std::string_view name, std::string& error) {
  const std::string file(name);
  // O_EXCL: a file that appears meanwhile (another station starting) is read, not replaced.
  FileDescriptor made(
      openat(dir, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (made.ok()) {
    const std::string token = NewToken();
    // The umask may have taken bits away, never added any; 0600 whatever it was.
    const bool written = !token.empty() && fchmod(made.get(), 0600) == 0 &&
                         WriteAll(made.get(), token) && made.Close();
    // A half-written file left behind would be found by the next start and refused for its length,
    // so it is removed and that start can make a new one.
    if (!written) {
      unlinkat(dir, file.c_str(), 0);
      error = Failed(name, "cannot be written");
      return {};
    }
    return token;
  }
  if (errno != EEXIST) {
    error = Failed(name, std::string("cannot be made: ") + std::strerror(errno));
    return {};
  }

  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the type check below then
  // refuses it.
  FileDescriptor existing(
      openat(dir, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!existing.ok()) {
    error = Failed(name, errno == ELOOP ? "is a symbolic link, not a regular file"
                                        : std::string("cannot be read: ") + std::strerror(errno));
    return {};
  }
  struct stat info {};
  // Asked of the open descriptor, not the name, so the checks hold for the very file that is read
  // below.
  if (fstat(existing.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = Failed(name, "is not a regular file");
    return {};
  }
  if (info.st_uid != geteuid()) {
    error = Failed(name, "belongs to another user");
    return {};
  }
  // The mask takes in the setuid, setgid and sticky bits, and the match is exact: 0640 and 04600
  // are refused, and so is 0400.
  if ((info.st_mode & 07777) != 0600) {
    error = Failed(name, "must have mode 0600 (readable and writable by its owner only)");
    return {};
  }
  // One byte more than a token and its line break: a longer file is refused, not cut.
  std::array<char, ApiTokens::kTokenLength + 3> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(existing.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = Failed(name, std::string("cannot be read: ") + std::strerror(errno));
      return {};
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  std::string_view token(bytes.data(), got);
  // A line break that an editor added is allowed.
  if (token.ends_with('\n')) token.remove_suffix(1);
  // After the line feed, so that "\r\n" goes whole. Only one of each is taken: 64 digits and
  // "\n\n" leave 65 characters, which are refused.
  if (token.ends_with('\r')) token.remove_suffix(1);
  if (token.size() != ApiTokens::kTokenLength || !HexDigits(token)) {
    error = Failed(name, "must hold 64 hex digits");
    return {};
  }
  return std::string(token);
}

}  // namespace

std::string NewToken() {
  std::array<unsigned char, 32> random{};
  std::size_t got = 0;
  while (got < random.size()) {
    const ssize_t n = getrandom(random.data() + got, random.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    // An incomplete draw is thrown away; LoadOne takes the empty result as a failed write.
    if (n <= 0) return {};
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(2 * random.size());
  for (const unsigned char b : random) {
    // High half first: 0xA7 gives 'a' (10), then '7'.
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

bool SameSecret(std::string_view given, std::string_view secret) {
  // Unequal lengths set a bit that nothing clears later, so "abc" against "ab" fails though both
  // bytes compared match.
  unsigned difference = given.size() == secret.size() ? 0 : 1;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    difference |= g ^ static_cast<unsigned char>(secret[i]);
  }
  return difference == 0 && !secret.empty();
}

std::optional<std::string> ApiTokens::Load(const fs::path& folder) {
  FileDescriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.ok()) {
    return "API token folder " + folder.string() + ": " + std::strerror(errno);
  }
  std::string error;
  std::string watch = LoadOne(dir.get(), kWatchFile, error);
  if (watch.empty()) return error;
  std::string operate = LoadOne(dir.get(), kOperateFile, error);
  if (operate.empty()) return error;
  // Check tests operate first, so a shared token would let every watching client operate.
  if (SameSecret(watch, operate)) {
    return "API token files " + std::string(kWatchFile) + " and " + std::string(kOperateFile) +
           " hold the same token";
  }
  watch_ = std::move(watch);
  operate_ = std::move(operate);
  return std::nullopt;
}

Access ApiTokens::Check(std::string_view token) const {
  // Both compared every time, so the time taken does not tell which one was near.
  const bool operate = SameSecret(token, operate_);
  const bool watch = SameSecret(token, watch_);
  if (operate) return Access::kOperate;
  if (watch) return Access::kWatch;
  return Access::kNone;
}

}  // namespace dalmire::api
