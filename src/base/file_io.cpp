/*
 * Opens, reads and writes files through descriptors held by FileDescriptor, whose destructor
 * closes one that is still open. File opens pass through OnlyRegular, which closes an unsuitable
 * descriptor and returns -1, so a single ok() check covers both a failed open and a wrong file
 * type. The functions that write by name call Close themselves, because the destructor drops the
 * result of close.
 */
#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

namespace dalmire {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) close(fd_);
}

bool FileDescriptor::Close() {
  if (fd_ < 0) return false;
  const int fd = fd_;
  // Cleared before the call, so the destructor cannot close the same number again, even when close
  // reports an error.
  fd_ = -1;
  return close(fd) == 0;
}

FileDescriptor OpenFolder(const char* folder) {
  return FileDescriptor(open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

namespace {

// Only regular files: a pipe, device or socket at the name is refused, not written to.
int OnlyRegular(int fd) {
  struct stat info {};
  if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

FileDescriptor OpenForWriting(int dirFd, const char* name, int flags) {
  return FileDescriptor(OnlyRegular(
      openat(dirFd, name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | flags, 0666)));
}

std::optional<std::string> ReadRegularFile(const char* path, std::size_t limit) {
  FileDescriptor file(OnlyRegular(open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC)));
  if (!file.ok()) return std::nullopt;
  // The string has its full size first so that read can fill it in place; a 30-byte file with a
  // limit of 100 is cut to 30 at the end.
  std::string bytes(limit, '\0');
  std::size_t got = 0;
  while (got < limit) {
    const ssize_t n = read(file.get(), bytes.data() + got, limit - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that takes nothing would leave the view unchanged and repeat the loop forever.
    if (n == 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool WriteFileAt(int dirFd, const char* name, std::string_view bytes, int flags) {
  FileDescriptor file = OpenForWriting(dirFd, name, flags);
  if (!file.ok()) return false;
  const bool written = WriteAll(file.get(), bytes);
  // Close stands first so that a failed write cannot make && skip it.
  return file.Close() && written;
}

bool AppendFileAt(int dirFd, const char* name, std::string_view bytes) {
  FileDescriptor file = OpenForWriting(dirFd, name, O_APPEND);
  if (!file.ok()) return false;
  struct stat before {};
  if (fstat(file.get(), &before) != 0) return false;
  if (WriteAll(file.get(), bytes) && file.Close()) return true;
  if (file.ok()) {
    [[maybe_unused]] const int cut = ftruncate(file.get(), before.st_size);
  }
  return false;
}

}  // namespace dalmire
