#include "messaging/tone_record.h"

#include <algorithm>

namespace dalmire {

void ToneRecord::Clear() {
  recording_ = false;
  std::fill(peaks_.begin(), peaks_.end(), 0);
  pos_ = 0;
}

std::string ToneRecord::Text() const {
  return ToneRecordText(std::span(peaks_).first(static_cast<std::size_t>(pos_)));
}

std::vector<std::int32_t> ToneRecord::TakeEntries() {
  // Only the entries in use are copied and zeroed: a fresh full-size buffer would cost
  // the audio thread 1.6 MB of allocation and zeroing for a record of a few thousand.
  const auto used = peaks_.begin() + pos_;
  std::vector<std::int32_t> taken(peaks_.begin(), used);
  std::fill(peaks_.begin(), used, 0);
  return taken;
}

std::string ToneRecordText(std::span<const std::int32_t> entries) {
  std::string text;
  for (const std::int32_t entry : entries) {
    text += std::to_string(entry);
    text += ',';
  }
  return text;
}

}  // namespace dalmire
