// The station's own texts that replies carry. The GUI thread changes them from the
// dialogs; the receive thread reads a copy under a short lock.
#pragma once

#include <mutex>
#include <string>

namespace dalmire {

struct IdentityTexts {
  std::string callsign;
  std::string qthText;
  std::string qtcMessage;
};

class SharedIdentity {
 public:
  void Set(IdentityTexts texts) {
    std::lock_guard lock(mutex_);
    texts_ = std::move(texts);
  }
  IdentityTexts Get() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  mutable std::mutex mutex_;
  IdentityTexts texts_;
};

}  // namespace dalmire
