// Tone records on their way to files. The receive audio thread must never wait on a disk,
// so the directed-messaging layer only hands a record over; the station writes it on a
// thread of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dalmire {

// Entries 0 to Pos() - 1 of a tone record and where they go: `name` in `folder`.
struct RecordFile {
  std::filesystem::path folder;
  std::string name;
  std::vector<std::int32_t> entries;
};

class RecordWriter {
 public:
  virtual ~RecordWriter() = default;
  // Any thread; returns without waiting for the disk. The file is replaced by the entries,
  // each as a decimal number followed by ","; a file that cannot be written shows
  // "\n" + WriteErrorText(name) in the directed pane.
  virtual void Write(RecordFile file) = 0;
  // Returns once everything handed over before the call is on disk (or its failure told).
  virtual void Flush() {}
};

// Writes the record as Write describes, through the folder's own descriptor and never
// through a link at the name; true only when all of it reached the file.
[[nodiscard]] bool WriteRecordFile(const RecordFile& file);

}  // namespace dalmire
