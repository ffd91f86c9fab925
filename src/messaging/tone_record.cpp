#include "messaging/tone_record.h"

#include <algorithm>

namespace dalmire {

void ToneRecord::Clear() {
  recording_ = false;
  std::fill(peaks_.begin(), peaks_.end(), 0);
  pos_ = 0;
}

std::string ToneRecord::Text() const {
  std::string text;
  for (int i = 0; i < pos_; ++i) {
    text += std::to_string(peaks_[static_cast<std::size_t>(i)]);
    text += ',';
  }
  return text;
}

}  // namespace dalmire
