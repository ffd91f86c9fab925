// The raw tone record of a transmission, for the emergency save and the companions of
// ".enc" files: one tone peak bin per analysis block while recording is on. The receive
// callback adds to it and the directed-messaging layer switches, discards and hands it to
// the record writer, all on the receive audio thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dalmire {

class ToneRecord {
 public:
  static constexpr int kSize = 400000;

  ToneRecord() : peaks_(kSize, 0) {}

  // A full record starts again at its first entry.
  void Add(int bin) {
    if (!recording_) return;
    peaks_[static_cast<std::size_t>(pos_)] = bin;
    if (++pos_ >= kSize) pos_ = 0;
  }
  void SetRecording(bool on) { recording_ = on; }
  bool Recording() const { return recording_; }
  int Pos() const { return pos_; }
  void SetPos(int pos) { pos_ = pos; }
  const std::vector<std::int32_t>& Peaks() const { return peaks_; }
  // Recording off, every entry 0, position 0.
  void Clear();
  // Entries 0 to Pos() - 1, each as a decimal number followed by ",".
  std::string Text() const;
  // Entries 0 to Pos() - 1, copied out and zeroed in the record; its position and
  // recording stay as they were.
  std::vector<std::int32_t> TakeEntries();

 private:
  std::vector<std::int32_t> peaks_;
  int pos_ = 0;
  bool recording_ = false;
};

// Each entry as a decimal number followed by ",".
std::string ToneRecordText(std::span<const std::int32_t> entries);

}  // namespace dalmire
