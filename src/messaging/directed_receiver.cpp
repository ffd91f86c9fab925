#include "messaging/directed_receiver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/local_time.h"
#include "messaging/commands.h"
#include "messaging/crc8.h"
#include "messaging/receive_logs.h"
#include "modem/symbol_decoder.h"

namespace dalmire {

bool IsCallCharacter(char c) {
  return c == '\n' || c == '\b' || c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         c == '_' || c == '`' || (c >= 'a' && c <= 'z');
}

DirectedReceiver::DirectedReceiver(ServiceHost& host, Receiver& receiver,
                                   const std::atomic<bool>& activeMode,
                                   std::atomic<bool>& emergencySave, const SharedIdentity& identity)
    : host_(host),
      receiver_(receiver),
      activeMode_(activeMode),
      emergencySave_(emergencySave),
      identity_(identity),
      files_(host, record_) {
  window_.fill('(');
  senderCall_.reserve(32);
  heardRecord_.reserve(256);
  receiver_.SetHeaderRepair(this);
}

DirectedReceiver::~DirectedReceiver() { receiver_.SetHeaderRepair(nullptr); }

std::size_t DirectedReceiver::HeaderCall(std::string_view window) const {
  if (window.size() != kHeaderWindowSize || window[20] != ':') return 0;
  std::array<char, kHeaderWindowSize> w{};
  std::copy(window.begin(), window.end(), w.begin());
  std::string_view call;
  return CheckHeader(w, &call) == HeaderResult::kRecognised ? call.size() : 0;
}

void DirectedReceiver::RepairedHeader(std::string_view header) {
  if (inFrame_ || header.size() > kHeaderWindowSize) return;
  for (const char c : header) PushWindow(c);
  if (window_[20] != ':' || TestHeader() != HeaderResult::kRecognised) return;
  // As for a header heard whole: its last check digit opens the frame's text.
  const auto& decoder = receiver_.Decoder();
  if (decoder.CharacterLevel() < decoder.SquelchLevel()) Append(window_[22]);
}

HeaderResult CheckHeader(const std::array<char, kHeaderWindowSize>& window,
                         std::string_view* call) {
  // The nearest line feed before the colon separates the call field; without one the
  // oldest position serves, whatever it holds.
  std::size_t separator = 0;
  for (std::size_t k = 19; k >= 1; --k) {
    if (window[k] == '\n') {
      separator = k;
      break;
    }
  }
  for (std::size_t k = separator; k <= 19; ++k) {
    if (!IsCallCharacter(window[k])) return HeaderResult::kRejected;
  }
  const std::string_view field(window.data() + separator + 1, 19 - separator);
  const std::string digits = Crc8Hex(field);
  if (digits[0] != window[21] || digits[1] != window[22]) return HeaderResult::kNone;
  if (call != nullptr) *call = field;
  return HeaderResult::kRecognised;
}

HeaderResult DirectedReceiver::TestHeader() {
  std::string_view call;
  const HeaderResult result = CheckHeader(window_, &call);
  if (result != HeaderResult::kRecognised) return result;

  inFrame_ = true;
  senderChecksum_ = Crc8(call);
  senderCall_.assign(call);
  if (activeMode_.load(std::memory_order_relaxed)) {
    host_.SetActiveLamp(true);
    heardRecord_ = NoteHeard(host_, senderCall_, snrFigure_, logFailures_);
  }
  return HeaderResult::kRecognised;
}

void DirectedReceiver::PushWindow(char c) {
  std::copy(window_.begin() + 1, window_.end(), window_.begin());
  window_.back() = c;
}

void DirectedReceiver::Append(char c) {
  // The last byte stays NUL: a longer body drops its further characters.
  if (length_ + 1 < kFrameBufferSize) frame_[length_++] = c;
  record_.SetRecording(true);
}

void DirectedReceiver::OnCharacter(std::uint8_t byte) {
  const char c = static_cast<char>(byte);
  if (abandon_.exchange(false, std::memory_order_relaxed)) {
    inFrame_ = false;
    std::fill(frame_.begin(), frame_.begin() + static_cast<long>(length_), '\0');
    length_ = 0;
    heardRecord_.clear();
  }

  PushWindow(c);

  const auto& decoder = receiver_.Decoder();
  snrFigure_ = TruncToInt(static_cast<double>(decoder.CharacterSnr()) - 9.0);

  if (!inFrame_ && window_[20] == ':') {
    if (TestHeader() == HeaderResult::kRejected) return;
  }

  const int level = decoder.CharacterLevel();
  const int squelch = decoder.SquelchLevel();
  const bool open = level < squelch;
  const bool closed = level > squelch;
  const bool saving = emergencySave_.load(std::memory_order_relaxed);

  if ((open && inFrame_) || saving) Append(c);
  if (c == ' ') endMark_ = false;
  if (c == '\b') endMark_ = true;
  if (saving && (closed || endMark_)) EmergencySaveNow();
  if ((closed && inFrame_) || endMark_) EndOfFrame();
  if (closed) record_.SetPos(0);
}

void DirectedReceiver::EmergencySaveNow() {
  // The SAVE lamp goes dark at once; a record that cannot be written is told by the writer,
  // so the operator does not take the dark lamp for a saved record.
  host_.Records().Write({host_.SharedDir(), kEmergencyFileName, record_.TakeEntries()});
  ClearToneRecord();
  emergencySave_ = false;
  host_.EmergencySaveOff();
  std::fill(frame_.begin(), frame_.begin() + static_cast<long>(length_), '\0');
  length_ = 0;
}

// The sender stopped mid-frame (its operator clicked RX, or the band took it): the frame
// has no end mark, so nothing in it is stored, answered or acked. The operator sees what
// came, marked as cut, and the next header starts a frame of its own.
void DirectedReceiver::EndOfSignal() {
  if (!inFrame_) return;
  record_.SetRecording(false);
  record_.SetPos(0);
  endMark_ = false;
  EndTextAtEndMark();
  // Position 0 holds the header's last check digit.
  const std::size_t shown = length_ > 0 ? std::strlen(frame_.data() + 1) : 0;
  std::string text = "\n" + senderCall_ + ":";
  if (shown > 0) text.append(frame_.data() + 1, shown);
  text += kCutFrameNote;
  host_.AppendDirected(text);
  heardRecord_.clear();
  CloseFrame();
}

void DirectedReceiver::EndTextAtEndMark() {
  for (std::size_t i = 0; i < length_; ++i) {
    if (frame_[i] == '\b') frame_[i] = '\0';
  }
}

void DirectedReceiver::CloseFrame() {
  std::fill(frame_.begin(), frame_.begin() + static_cast<long>(std::max<std::size_t>(length_, 12)),
            '\0');
  length_ = 0;
  if (activeMode_.load(std::memory_order_relaxed)) host_.SetActiveLamp(false);
  inFrame_ = false;
}

void DirectedReceiver::EndOfFrame() {
  record_.SetRecording(false);
  endMark_ = false;

  // The frame text ends before the end mark.
  EndTextAtEndMark();
  const std::string_view text(frame_.data(), std::strlen(frame_.data()));
  const IdentityTexts identity = identity_.Get();
  const std::string& own = identity.callsign;

  std::size_t address = std::string_view::npos;
  auto consider = [&](std::string_view needle) {
    if (needle.empty()) return;
    const std::size_t at = text.rfind(needle);
    if (at != std::string_view::npos && (address == std::string_view::npos || at > address)) {
      address = at;
    }
  };
  consider(own);
  consider("cqcqcq");
  consider("allcall");

  const std::uint8_t bodyChecksum = Crc8(std::string_view(frame_.data() + 2, 8));
  // Position 0 holds the header's last check digit; the logs may cut the text below, and it
  // is told after what the frame shows.
  const std::string received = length_ > 0 ? std::string(frame_.data() + 1) : std::string();
  LogFrame(host_, frame_.data(), kFrameBufferSize, heardRecord_, bodyChecksum, logFailures_);

  if (address != std::string_view::npos) {
    FrameView view;
    view.buffer = frame_.data();
    view.capacity = kFrameBufferSize;
    view.senderCall = senderCall_;
    view.senderChecksum = senderChecksum_;
    view.bodyChecksum = bodyChecksum;
    view.addressPos = address;
    view.ownCallLength = own.size();
    view.snrFigure = snrFigure_;
    Dispatch(view, identity);
  }
  if (!received.empty()) host_.FrameEnded(senderCall_, snrFigure_, received);

  CloseFrame();
}

void DirectedReceiver::Dispatch(const FrameView& f, const IdentityTexts& identity) {
  const std::size_t a = f.addressPos;
  const std::size_t l = f.ownCallLength;
  const std::string_view text = f.TextFrom(0);
  const bool startsOwn = l > 0 && text.size() >= l + 1 && text.substr(1, l) == identity.callsign;
  const char command = f.At(a + l);
  auto occursFrom = [&](std::string_view needle, std::size_t from) {
    return from <= text.size() && text.find(needle, from) != std::string_view::npos;
  };

  if (command == '*') {  // row 2
    ActivateOnRequest(host_, f);
    return;
  }
  if (!activeMode_.load(std::memory_order_relaxed)) return;  // row 3
  if (startsOwn && f.At(l + 2) == 'H') {                     // row 4
    ShowFrom(host_, f, l + 2);
    return;
  }
  if (startsOwn && f.At(l + 1) == ' ') {  // row 5
    ShowFrom(host_, f, a + l + 1);
    return;
  }
  if (command == '|') {  // row 6
    Alert(host_, f, host_.Now());
    return;
  }
  if (occursFrom("allcall ", a)) {  // row 7
    ShowFrom(host_, f, a + 7);
    return;
  }
  if (occursFrom("cqcqcq ", a)) {  // row 8
    ShowFrom(host_, f, a);
    return;
  }
  if (HasPictureTag(f)) {  // row 9
    PictureTag(host_, f);
    return;
  }
  if (host_.TxLength() > 0) return;       // row 10
  if (startsOwn && f.At(l + 1) == '#') {  // row 11
    files_.StoreFile(f, l + 2);
    return;
  }
  if (startsOwn && f.At(l + 1) == '+') {  // row 12
    files_.ServeRequest(f, f.TextFrom(l + 2), f.senderCall);
    return;
  }
  switch (command) {  // row 13
    case '>':
    case '<':
    case '?':
    case '_':
    case '^':
    case '@':
    case '&':
    case '$':
      AnswerCommand(host_, f, command, identity, receiver_.Decoder().SquelchLevel());
      return;
    case '!':
    case '~':
      Relay(host_, f, command == '~');
      return;
    default:
      break;
  }
  if (occursFrom("allcall#", 1)) files_.StoreFile(f, 9);  // row 14
}

}  // namespace dalmire
