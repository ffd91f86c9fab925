// The picture modes, shared by the image transmitter and receiver and by the messaging
// layer, which names them in picture requests.
#pragma once

#include <cstdint>

namespace dalmire {

enum class ImageMode : std::uint8_t { kNone, kLoRes, kHiRes, kHD, kFax };

}  // namespace dalmire
