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
  std::vector<std::int32_t> taken;
  taken.swap(peaks_);
  taken.resize(static_cast<std::size_t>(pos_));
  peaks_.assign(kSize, 0);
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
