/*
 * Lets one station at a time use a folder, by holding an flock on a file in it for as long as the
 * FolderLock lives. Take opens, checks and locks the file, then writes the process number into it.
 * The system drops the lock when the process ends, so a leftover file blocks nobody.
 */
#include "station/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace dalmire {

FolderLock::~FolderLock() {
  // Closing the descriptor releases the lock; the file itself stays.
  if (fd_ >= 0) close(fd_);
}

// The source is left with -1, so just one object closes the descriptor.
FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

std::optional<FolderLock> FolderLock::Take(const std::filesystem::path& folder,
                                           std::string* error) {
  const std::filesystem::path path = folder / kFolderLockName;
  auto fail = [&](const std::string& why) -> std::optional<FolderLock> {
    if (error) *error = why;
    return std::nullopt;
  };
  // Never through a link, never held by a pipe planted at the name.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    return fail("cannot open the lock file " + path.string() + ": " + std::strerror(errno));
  }
  // Owns the descriptor from here on, so each failing return below closes it.
  FolderLock lock(fd);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return fail(path.string() + " is not a regular file; remove it to run a station here");
  }
  // LOCK_NB makes a held lock fail at once instead of waiting.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      return fail("cannot lock " + path.string() + ": " + std::strerror(errno));
    }
    char owner[32] = {};
    const ssize_t n = pread(fd, owner, sizeof owner - 1, 0);
    std::string pid = n > 0 ? std::string(owner, static_cast<std::size_t>(n)) : std::string();
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    const bool number = !pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos;
    return fail("another station" + (number ? " (process " + pid + ")" : std::string()) +
                " is running in " + folder.string() + "; one station per folder");
  }
  // Written only once the lock is held, so a refused station never overwrites the owner's number.
  const std::string pid = std::to_string(getpid()) + "\n";
  // The number is for the message above only; the lock holds without it.
  if (ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = pwrite(fd, pid.data(), pid.size(), 0);
  }
  return lock;
}

}  // namespace dalmire
