// The two secrets of the network interface, one file each in the station folder:
// api-watch.token lets a client watch, api-operate.token lets it operate. Made at first use
// from the kernel's random source; a file that others could read or swap is refused.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_access.h"

namespace dalmire::api {

class ApiTokens {
 public:
  static constexpr std::string_view kWatchFile = "api-watch.token";
  static constexpr std::string_view kOperateFile = "api-operate.token";
  // 32 random bytes as lowercase hex digits.
  static constexpr std::size_t kTokenLength = 64;

  // Reads both files in `folder`, making each that is missing (mode 0600, no line break).
  // An error text naming the file when one cannot be made or read, is not a regular file of
  // this user with mode 0600, or does not hold 64 hex digits; the object is then unchanged.
  [[nodiscard]] std::optional<std::string> Load(const std::filesystem::path& folder);

  bool Loaded() const { return !watch_.empty(); }

  // What `token` allows; kNone for anything but one of the two secrets. Takes the same time
  // whatever the bytes of a token of the right length.
  Access Check(std::string_view token) const;

 private:
  std::string watch_;
  std::string operate_;
};

// A new token: 32 bytes from getrandom(2) as hex; empty when the system gave none.
std::string NewToken();

// True when `given` equals `secret`, comparing every byte of `secret` whatever they hold.
bool SameSecret(std::string_view given, std::string_view secret);

}  // namespace dalmire::api
