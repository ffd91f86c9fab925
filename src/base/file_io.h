// Small POSIX file helpers for files whose names other stations can reach. Every failure
// is returned: a caller must never report a write that did not happen.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dalmire {

// Owns one descriptor.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now; false when the system reports a late write error (or nothing was open).
  [[nodiscard]] bool Close();

 private:
  int fd_;
};

// Opens a folder to name files under it (following links, as a path would).
[[nodiscard]] FileDescriptor OpenFolder(const char* folder);

// Opens `name` under `dirFd` (AT_FDCWD for a plain path) for writing, creating it, with
// `flags` added (O_TRUNC, O_APPEND). O_NOFOLLOW so a link planted at the name is never
// written through; O_NONBLOCK so a planted pipe cannot hold the caller. Anything but a
// regular file at the name is refused (not ok).
[[nodiscard]] FileDescriptor OpenForWriting(int dirFd, const char* name, int flags);

// Up to `limit` bytes of the file at `path` (links followed), opened without waiting; nullopt
// when it cannot be read or is not a regular file (a pipe planted there would hang a plain
// open).
[[nodiscard]] std::optional<std::string> ReadRegularFile(const char* path, std::size_t limit);

// Every byte, across short writes and interruptions; false on an error.
[[nodiscard]] bool WriteAll(int fd, std::string_view bytes);

// Opens as OpenForWriting does, writes every byte and closes; true only when all of it
// reached the file.
[[nodiscard]] bool WriteFileAt(int dirFd, const char* name, std::string_view bytes, int flags);

// Appends `bytes` to `name` under `dirFd` (opened as OpenForWriting does). On a failure the
// file is cut back to its old length, so no part of the bytes stays behind.
[[nodiscard]] bool AppendFileAt(int dirFd, const char* name, std::string_view bytes);

}  // namespace dalmire
