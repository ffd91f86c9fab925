#include "messaging/file_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "base/file_io.h"
#include "base/local_time.h"

namespace dalmire {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIllegalFilename = " Illegal filename";

// Separators would leave the folder; control characters have no place in a file name.
bool HasBadCharacter(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32;
  });
}

// The name dir/name comes to once every link is followed, when that lies directly in dir.
std::optional<std::string> ResolveInside(const fs::path& dir, std::string_view name) {
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(dir, ec);
  if (ec) return std::nullopt;
  const fs::path target = fs::weakly_canonical(folder / fs::path(name), ec);
  if (ec || target.parent_path() != folder) return std::nullopt;
  return target.filename().string();
}

bool IsSymlink(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

// "name.enc.RS" holds the tone record of "name.enc", written by the station.
bool IsToneRecordName(std::string_view name) {
  return name.ends_with(".RS") && name.find(".enc") != std::string_view::npos;
}

bool LegalStoreName(const fs::path& sharedDir, std::string_view name) {
  if (HasBadCharacter(name)) return false;
  // Writing never goes through a link, not even one that stays in the folder.
  if (!ResolveInside(sharedDir, name) || IsSymlink(sharedDir / fs::path(name))) return false;
  return true;
}

std::string TimeStamp(const LocalTime& now, int snrFigure) {
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d%3d", now.hour, now.minute, snrFigure);
  return stamp;
}

enum class ReadResult { kRead, kNotOpened, kFailed };

// Up to kMaxReplyBytes of the file, cut at its first NUL.
ReadResult ReadShared(const fs::path& sharedDir, const std::string& resolvedName,
                      std::string& content) {
  FileDescriptor folder = OpenFolder(sharedDir.c_str());
  FileDescriptor file(
      openat(folder.get(), resolvedName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.ok()) return ReadResult::kNotOpened;
  content.assign(FileService::kMaxReplyBytes, '\0');
  std::size_t got = 0;
  while (got < content.size()) {
    const ssize_t n = read(file.get(), content.data() + got, content.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadResult::kFailed;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  content.resize(std::min(got, content.find('\0')));
  return ReadResult::kRead;
}

enum class PictureStep { kNotAsked, kSent, kReplied };

// A name with "%" asks for ImagesDir/(name without its first two characters). A missing
// picture is answered in `reply`; a present one goes out at once, without the reply timer,
// when a mode letter follows the "%"; otherwise the name is served as a shared file.
PictureStep ServePicture(FileHost& host, std::string_view name, std::string_view requester,
                         std::string& reply) {
  const std::string_view picture = name.size() > 2 ? name.substr(2) : std::string_view();
  const fs::path& imagesDir = host.ImagesDir();
  const std::optional<std::string> resolved = ResolveInside(imagesDir, picture);
  if (!picture.empty() && !resolved) {
    reply = kIllegalFilename;
    return PictureStep::kReplied;
  }
  std::error_code ec;
  if (!resolved || !fs::is_regular_file(imagesDir / *resolved, ec)) {
    reply = " nak: file ";
    reply += picture;
    reply += " doesn't exist.";
    return PictureStep::kReplied;
  }
  struct Mode {
    std::string_view tag;
    ImageMode mode;
    std::string_view sent;
  };
  static constexpr Mode kModes[] = {{"%S", ImageMode::kLoRes, "% S"},
                                    {"%L", ImageMode::kHiRes, "% L"},
                                    {"%V", ImageMode::kHD, "% V"},
                                    {"%F", ImageMode::kFax, "% F"}};
  for (const Mode& m : kModes) {
    if (name.find(m.tag) == std::string_view::npos) continue;
    host.RequestImageSend(m.mode, picture);
    host.InsertTx(requester);
    host.TxCaretToEnd();
    host.InsertTx(m.sent);
    host.SendCommand(3214);
    return PictureStep::kSent;
  }
  return PictureStep::kNotAsked;
}

std::string SharedFileReply(const fs::path& sharedDir, std::string_view name, bool pickup) {
  const std::optional<std::string> resolved = ResolveInside(sharedDir, name);
  if (!resolved) return std::string(kIllegalFilename);
  std::string content;
  switch (ReadShared(sharedDir, *resolved, content)) {
    case ReadResult::kRead:
      return (pickup ? std::string(" [Msg Pickup] ") : "#[" + std::string(name) + "]") + content;
    case ReadResult::kFailed:
      return " nak: error reading file '" + std::string(name) + "'.";
    case ReadResult::kNotOpened:
      break;
  }
  if (pickup) return " No file for your station.";
  return " nak: file " + std::string(name) + " doesn't exist.";
}

}  // namespace

std::string WriteErrorText(std::string_view name) {
  return "error writing file '" + std::string(name) + "'.";
}

FileService::FileService(FileHost& host, ToneRecord& record) : host_(host), record_(record) {}

void FileService::StoreFile(const FrameView& frame, std::size_t p) {
  if (frame.At(p) != '[') return;
  const std::string_view text = frame.TextFrom(p);
  const std::size_t close = text.find(']', 1);
  // With no "]" in reach nothing is stored, but the sender still gets the ack it waits for.
  std::string_view name;
  std::optional<fs::path> stored;
  if (close != std::string_view::npos && close <= kStoreNameReach) {
    name = text.substr(1, close - 1);
    const fs::path& sharedDir = host_.SharedDir();
    if (!LegalStoreName(sharedDir, name)) {
      host_.SendReply(frame.senderCall, kIllegalFilename, host_.RandomDelay());
      return;
    }
    const bool telemetry = name.find('-') != std::string_view::npos;
    if (IsToneRecordName(name) || host_.KeptByStation(name)) {
      // The station's own files: a store there would send a stranger's words out as this
      // station's telemetry, or be acked and then overwritten by the next listing.
      const std::string error = WriteErrorText(name);
      if (!telemetry) host_.SendReply(frame.senderCall, " nak: " + error, host_.RandomDelay());
      host_.AppendDirected("\n" + std::string(frame.senderCall) + ":" +
                           std::string(text.substr(0, close + 1)) +
                           " not stored: the station keeps this file itself.");
      record_.Clear();
      return;
    }
    std::string line = telemetry && host_.TelemetryTimeStamp()
                           ? TimeStamp(host_.Now(), frame.snrFigure)
                           : std::string();
    line += text.substr(close + 1);
    line += '\n';

    const std::string fileName(name);
    const fs::path path = sharedDir / fileName;
    FileDescriptor folder = OpenFolder(sharedDir.c_str());
    const bool written = AppendFileAt(folder.get(), fileName.c_str(), line);
    if (written && path.string().find(".enc") != std::string::npos) {
      // Formatted and written off the receive audio thread.
      host_.Records().Write({sharedDir, fileName + ".RS", record_.TakeEntries()});
    }
    record_.Clear();
    if (!written) {
      // Nothing may look stored: no ack, no lamp, no tone record. The sender hears why,
      // the operator reads that the line was not stored.
      const std::string error = WriteErrorText(fileName);
      if (!telemetry) host_.SendReply(frame.senderCall, " nak: " + error, host_.RandomDelay());
      host_.AppendDirected("\n" + std::string(frame.senderCall) + ":" +
                           std::string(text.substr(0, close + 1)) + " not stored: " + error);
      host_.WriteListings();
      return;
    }
    stored = path;
  }
  if (name.find('-') == std::string_view::npos) {
    host_.SendReply(frame.senderCall, " ack", host_.RandomDelay());
  }
  std::string shown = "\n";
  shown += frame.senderCall;
  shown += ':';
  shown += text;
  host_.AppendDirected(shown);
  if (stored) host_.MessageWaiting(*stored);
  host_.WriteListings();
}

void FileService::ServeRequest(const FrameView& /*frame*/, std::string_view text,
                               std::string_view requester) {
  std::string reply;
  std::string_view name = requester;
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']', 1);
    if (close == std::string_view::npos) {
      name = {};
      reply = " nak: missing ]";
    } else {
      name = text.substr(1, close - 1);
    }
  }
  // Any part of one's own call, the empty name included, asks for one's messages.
  const bool pickup = requester.find(name) != std::string_view::npos;

  if (name.size() > kMaxNameLength || HasBadCharacter(name)) {
    reply = kIllegalFilename;
  } else {
    PictureStep step = PictureStep::kNotAsked;
    if (name.find('%') != std::string_view::npos) {
      step = ServePicture(host_, name, requester, reply);
    }
    if (step == PictureStep::kSent) return;
    // An empty name keeps the reply built so far: " nak: missing ]", or nothing for "[]",
    // in which case the requester's call goes out alone.
    if (step == PictureStep::kNotAsked && !name.empty()) {
      host_.Records().Flush();  // a listing or record queued just before is served whole
      reply = SharedFileReply(host_.SharedDir(), name, pickup);
    }
  }
  host_.SendReply(requester, reply, host_.RandomDelay());
}

}  // namespace dalmire
