/*
 * Writes the bytes under a new temporary name, flushes them and renames the result over the
 * target. The variables ok and code carry the first failure through these steps: once ok is false
 * the later ones are passed over, except close. A single failure branch then removes the temporary
 * file and reports the code as text.
 */
#include "base/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace dalmire {

namespace {

bool Fail(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
  return false;
}

std::string SystemText(int code) { return std::strerror(code); }

}  // namespace

bool ReplaceFile(const std::filesystem::path& target, std::string_view bytes,
                 const ReplaceOptions& options, std::string* error) {
  namespace fs = std::filesystem;
  // lstat looks at a link itself, so a symbolic link to a regular file fails S_ISREG and
  // regularOnly refuses it.
  struct stat old {};
  const bool exists = ::lstat(target.c_str(), &old) == 0;
  if (options.regularOnly && exists && !S_ISREG(old.st_mode)) {
    return Fail(error, "cannot write " + target.string() + ": it is not a plain file");
  }
  // A name of our own, made new (O_EXCL, no links followed): nothing left at it before can
  // redirect the write, and two writers never share it.
  static std::atomic<unsigned> counter{0};
  // The name stays in the target's folder, because a rename cannot cross file systems. For
  // setup.ini it could be setup.ini.tmp-4211-0: the process id separates programs, the counter
  // separates calls within one.
  fs::path temporary = target;
  temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  const mode_t mode =
      options.keepMode && exists && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : 0666;
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return Fail(error, "cannot write " + target.string() + ": " + SystemText(errno));
  bool ok = true;
  int code = 0;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      code = errno;
      ok = false;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  // The permissions asked for, whatever the umask took off.
  if (ok && options.keepMode && exists && ::fchmod(fd, mode) != 0) {
    code = errno;
    ok = false;
  }
  // The data must be on the disk before the rename; otherwise a crash could leave the target's
  // name on a file with missing contents.
  if (ok && ::fsync(fd) != 0) {
    code = errno;
    ok = false;
  }
  // close is evaluated before ok, so it runs after an earlier failure too, while that failure
  // keeps its own code.
  if (::close(fd) != 0 && ok) {
    code = errno;
    ok = false;
  }
  std::error_code ec;
  if (ok) {
    fs::rename(temporary, target, ec);
    if (ec) {
      code = ec.value();
      ok = false;
    }
  }
  if (!ok) {
    fs::remove(temporary, ec);
    return Fail(error, "cannot write " + target.string() + ": " + SystemText(code));
  }
  // The rename itself on the disk too.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // A failure here does not change the result, since the target already holds the new bytes.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace dalmire
