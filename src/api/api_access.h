// What a client's token lets it do. Watching sees the station's events and asks about its
// state; operating also changes the station and puts text on the air.
#pragma once

#include <string_view>

namespace dalmire::api {

enum class Access { kNone, kWatch, kOperate };

// "none", "watch", "operate": the names the hello message carries.
constexpr std::string_view AccessName(Access access) {
  switch (access) {
    case Access::kWatch:
      return "watch";
    case Access::kOperate:
      return "operate";
    case Access::kNone:
      break;
  }
  return "none";
}

}  // namespace dalmire::api
