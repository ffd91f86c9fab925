#include "station/heard_list.h"

#include <algorithm>
#include <utility>

namespace dalmire {

HeardList::HeardList() : entries_{std::string(kAllCall)}, shared_{entries_} {}

std::string_view HeardList::Entry(std::size_t index) const {
  return index < entries_.size() ? std::string_view(entries_[index]) : std::string_view();
}

void HeardList::Append(std::string_view entry) {
  entries_.emplace_back(entry);
  Publish();
}

bool HeardList::Remove(std::size_t index) {
  if (index == 0 || index >= entries_.size()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  // Losing the addressed station falls back to everyone rather than to a neighbour.
  if (selected_ == index) {
    selected_ = 0;
  } else if (selected_ > index) {
    --selected_;
  }
  Publish();
  return true;
}

void HeardList::Select(std::size_t index) { selected_ = std::min(index, entries_.size() - 1); }

std::size_t HeardList::SharedCount() const {
  std::lock_guard lock(sharedMutex_);
  return shared_.size();
}

std::string HeardList::SharedEntry(std::size_t index) const {
  std::lock_guard lock(sharedMutex_);
  return index < shared_.size() ? shared_[index] : std::string();
}

void HeardList::Publish() {
  // Copy outside the lock and free the old copy after it, so readers only wait for a swap.
  std::vector<std::string> copy = entries_;
  {
    std::lock_guard lock(sharedMutex_);
    std::swap(shared_, copy);
  }
}

}  // namespace dalmire
