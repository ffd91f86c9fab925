/*
 * Writes a tone record as text, replacing the file's old contents, with the name resolved against
 * the opened folder's descriptor.
 */
#include "messaging/record_writer.h"

#include <fcntl.h>

#include "base/file_io.h"
#include "messaging/tone_record.h"

namespace dalmire {

bool WriteRecordFile(const RecordFile& file) {
  const FileDescriptor folder = OpenFolder(file.folder.c_str());
  return WriteFileAt(folder.get(), file.name.c_str(), ToneRecordText(file.entries), O_TRUNC);
}

}  // namespace dalmire
