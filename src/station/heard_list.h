// The list of stations heard, with one current selection. Entry 0 is always "allcall".
//
// The list itself belongs to the GUI thread. The messaging layer reads it from an audio
// thread, so every change also republishes a copy under a short lock for SharedCount and
// SharedEntry; changes from other threads go through the request queue.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace dalmire {

class HeardList {
 public:
  static constexpr std::string_view kAllCall = "allcall";

  HeardList();

  // GUI thread.
  std::size_t Count() const { return entries_.size(); }
  std::string_view Entry(std::size_t index) const;  // empty when out of range
  void Append(std::string_view entry);
  // False for entry 0 and out-of-range positions.
  bool Remove(std::size_t index);
  void Select(std::size_t index);  // clamped to the last entry
  std::size_t Selected() const { return selected_; }

  // Any thread.
  std::size_t SharedCount() const;
  std::string SharedEntry(std::size_t index) const;  // empty when out of range

 private:
  void Publish();

  std::vector<std::string> entries_;
  std::size_t selected_ = 0;

  mutable std::mutex sharedMutex_;
  std::vector<std::string> shared_;
};

}  // namespace dalmire
