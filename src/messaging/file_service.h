// Files over the air: other stations store lines in the shared folder, fetch its files, pick
// up the messages left for them and ask for pictures from the images folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "messaging/service_host.h"
#include "messaging/tone_record.h"

namespace dalmire {

// "error writing file 'NAME'.": after " nak: " to the sender, and to the operator.
std::string WriteErrorText(std::string_view name);

class FileService {
 public:
  // Longest name a request may carry; one file name can be no longer on the file system.
  static constexpr std::size_t kMaxNameLength = 255;
  // How far after its "[" the "]" of a stored name may lie.
  static constexpr std::size_t kStoreNameReach = 255;
  // Most bytes of a file sent in one reply.
  static constexpr std::size_t kMaxReplyBytes = 4000;

  // `record` is the tone record of the frame being stored, kept beside ".enc" files (the
  // host's record writer writes it).
  FileService(FileHost& host, ToneRecord& record);

  // A store frame, "[" name "]" text from position p: appends text as a line of the shared
  // file name, acknowledges, shows the frame and lights the message lamp. A line that
  // cannot be written is answered with a nak and shown to the operator as not stored.
  void StoreFile(const FrameView& frame, std::size_t p);

  // A request frame; `text` is the frame text after the "+". Answers with the file, a
  // pickup of the requester's messages, a picture, or the reason it cannot.
  void ServeRequest(const FrameView& frame, std::string_view text, std::string_view requester);

 private:
  FileHost& host_;
  ToneRecord& record_;
};

}  // namespace dalmire
