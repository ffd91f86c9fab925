// One station per folder: two stations on one folder would clobber each other's logs,
// listings and setup file, and both would key the radio.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace dalmire {

inline constexpr const char* kFolderLockName = "dalmire.lock";

// An exclusive flock on kFolderLockName in the folder, holding the owner's process number.
// The system lets go of it when the process ends, however it ends, so a station that was
// killed never blocks the next.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // The lock, or nullopt and a message naming the folder and, where it is known, the
  // process that holds it.
  static std::optional<FolderLock> Take(const std::filesystem::path& folder, std::string* error);
  bool Held() const { return fd_ >= 0; }

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace dalmire
