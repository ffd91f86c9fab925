/*
 * Opens, writes and closes files by descriptor; WriteFileAt and AppendFileAt chain OpenForWriting,
 * WriteAll and Close, and report success when the close succeeded too.
 */
#include "messaging/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dalmire {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) close(fd_);
}

bool FileDescriptor::Close() {
  if (fd_ < 0) return false;
  const int fd = fd_;
  // Cleared before close() runs, so the destructor cannot close the same number again, even when
  // close() fails.
  fd_ = -1;
  return close(fd) == 0;
}

FileDescriptor OpenFolder(const char* folder) {
  return FileDescriptor(open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FileDescriptor OpenForWriting(int dirFd, const char* name, int flags) {
  return FileDescriptor(
      openat(dirFd, name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | flags, 0666));
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // No progress counts as failure; retrying could loop for ever.
    if (n == 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool WriteFileAt(int dirFd, const char* name, std::string_view bytes, int flags) {
  FileDescriptor file = OpenForWriting(dirFd, name, flags);
  if (!file.ok()) return false;
  const bool written = WriteAll(file.get(), bytes);
  // Close() stands first so that it runs even after a failed write.
  return file.Close() && written;
}

bool AppendFileAt(int dirFd, const char* name, std::string_view bytes) {
  FileDescriptor file = OpenForWriting(dirFd, name, O_APPEND);
  if (!file.ok()) return false;
  struct stat before {};
  if (fstat(file.get(), &before) != 0) return false;
  if (WriteAll(file.get(), bytes) && file.Close()) return true;
  // Still open means WriteAll failed, so a cut back to the earlier length is tried; after a failed
  // Close() no descriptor is left for it.
  if (file.ok()) {
    [[maybe_unused]] const int cut = ftruncate(file.get(), before.st_size);
  }
  return false;
}

}  // namespace dalmire
