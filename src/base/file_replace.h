// A file written whole or not at all: the bytes go to a new file beside the target, are
// flushed to the disk, and the new file is renamed over the target. On any failure the new
// file is removed and the target stays as it was: a full disk or a crash never leaves a
// truncated setup file, log export or picture behind.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace dalmire {

struct ReplaceOptions {
  // Refuse a target that is a symbolic link or not a regular file (a file the operator
  // linked there is not ours to replace).
  bool regularOnly = false;
  // A target that exists keeps its permissions.
  bool keepMode = false;
};

// True when `target` now holds exactly `bytes`; otherwise false and, when given, why in
// `error` (the system's text).
bool ReplaceFile(const std::filesystem::path& target, std::string_view bytes,
                 const ReplaceOptions& options = {}, std::string* error = nullptr);

}  // namespace dalmire
