#include "messaging/listings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "base/file_io.h"

namespace dalmire {
namespace {

struct EntryInfo {
  bool isFolder = false;
  std::int64_t createdSeconds = 0;
  std::uint64_t size = 0;
};

// Describes the entry itself: a symbolic link is never followed.
bool DescribeEntry(int dirFd, const char* name, EntryInfo* info) {
  struct statx sx;
  if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
            STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &sx) != 0) {
    return false;
  }
  info->isFolder = S_ISDIR(sx.stx_mode);
  // Not every file system keeps a creation (birth) time; the modification time is the
  // closest it has.
  info->createdSeconds = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
  info->size = sx.stx_size;
  return true;
}

// Lists the folder open on dirFd, and closes it.
void ListFolder(int dirFd, bool longForm, std::string& out) {
  DIR* dir = fdopendir(dirFd);
  if (dir == nullptr) {
    close(dirFd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    EntryInfo info;
    if (!DescribeEntry(dirfd(dir), name, &info)) continue;  // removed since readdir
    if (info.isFolder) {
      out += FormatFolderLine(name, longForm);
      // O_NOFOLLOW: had the folder been swapped for a link meanwhile, this fails instead of
      // leaving the shared folder.
      const int subFd = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (subFd >= 0) ListFolder(subFd, longForm, out);
    } else if (longForm) {
      const std::time_t seconds = static_cast<std::time_t>(info.createdSeconds);
      std::tm utc{};
      gmtime_r(&seconds, &utc);
      out += FormatLongLine(utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900, utc.tm_hour,
                            utc.tm_min, info.size, name);
    } else {
      out += name;
      out += '\n';
    }
  }
  closedir(dir);
}

// A listing that cannot be written whole is left empty, as for a folder that cannot be
// read: another station must never take a cut listing for the folder's contents.
void WriteListing(const std::filesystem::path& folder, const std::filesystem::path& listing,
                  bool longForm) {
  // Opened (and emptied) before the walk, so the listing sees itself as an empty file.
  FileDescriptor file = OpenForWriting(AT_FDCWD, listing.c_str(), O_TRUNC);
  if (!file.ok()) return;
  std::string text;
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) ListFolder(dirFd, longForm, text);
  if (!WriteAll(file.get(), text)) {
    [[maybe_unused]] const int emptied = ftruncate(file.get(), 0);
  }
}

}  // namespace

std::string FormatFolderLine(std::string_view name, bool longForm) {
  std::string line = longForm ? "\t\t\t\tFolder: " : "Folder: ";
  line += name;
  line += '\n';
  return line;
}

std::string FormatLongLine(int day, int month, int year, int hour, int minute, std::uint64_t size,
                           std::string_view name) {
  const auto low32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(size));
  char head[96];
  std::snprintf(head, sizeof head, "%02d-%02d-%d %02d:%02d\t\t%d\t", day, month, year, hour, minute,
                static_cast<int>(low32));
  std::string line = head;
  line += name;
  line += '\n';
  return line;
}

void WriteListings(const ListingTargets& targets) {
  // Both the receive audio thread and the GUI thread rewrite the same files.
  static std::mutex listingMutex;
  std::lock_guard<std::mutex> lock(listingMutex);
  WriteListing(targets.sharedDir, targets.shortList, false);
  WriteListing(targets.sharedDir, targets.longList, true);
  WriteListing(targets.imagesDir, targets.imagesList, false);
}

}  // namespace dalmire
