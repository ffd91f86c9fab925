// Small POSIX file helpers for files whose names other stations can reach.
#pragma once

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

 private:
  int fd_;
};

// Opens `name` under `dirFd` (AT_FDCWD for a plain path) for writing, creating it, with
// `flags` added (O_TRUNC, O_APPEND). O_NOFOLLOW so a link planted at the name is never
// written through; O_NONBLOCK so a planted pipe cannot hold the caller.
FileDescriptor OpenForWriting(int dirFd, const char* name, int flags);

// Every byte, across short writes and interruptions; false on an error.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace dalmire
