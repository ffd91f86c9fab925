// Watches the decoded character stream for call-sign headers, collects directed frames,
// ends them, finds their address and dispatches them to the services. Runs on the
// receive audio thread, one character at a time.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "messaging/file_service.h"
#include "messaging/identity.h"
#include "messaging/receive_logs.h"
#include "messaging/service_host.h"
#include "messaging/tone_record.h"
#include "modem/modem_host.h"
#include "modem/receiver.h"

namespace dalmire {

inline constexpr std::size_t kHeaderWindowSize = 23;
inline constexpr std::size_t kFrameBufferSize = 32000;
inline constexpr char kEmergencyFileName[] = "emergency.enc.RS";
// Shown after the text of a frame whose signal went before its end mark.
inline constexpr char kCutFrameNote[] = " [cut off: not stored or answered]";

// True for the characters a call field may hold.
bool IsCallCharacter(char c);

enum class HeaderResult { kNone, kRejected, kRecognised };
// The header test on the last kHeaderWindowSize characters, ":" at position 20: rejected
// when the call field holds a character no call has, recognised (and `call` set) when the
// two characters after the colon are the call's CRC-8 digits.
HeaderResult CheckHeader(const std::array<char, kHeaderWindowSize>& window, std::string_view* call);

static_assert(kHeaderWindowSize == kHeaderTextWindow);

class DirectedReceiver : public CharacterSink, public HeaderRepairSink {
 public:
  // `activeMode` is Active mode, written by the GUI thread. Judges headers for the deep
  // receiver's repair while it lives.
  DirectedReceiver(ServiceHost& host, Receiver& receiver, const std::atomic<bool>& activeMode,
                   std::atomic<bool>& emergencySave, const SharedIdentity& identity);
  ~DirectedReceiver() override;
  DirectedReceiver(const DirectedReceiver&) = delete;
  DirectedReceiver& operator=(const DirectedReceiver&) = delete;

  void OnCharacter(std::uint8_t c) override;
  // Wanted only while no frame is being collected.
  bool HeaderWanted() const override { return !inFrame_; }
  std::size_t HeaderCall(std::string_view window) const override;
  // The repaired header goes into the header window alone, never into a frame's text.
  void RepairedHeader(std::string_view header) override;
  // The signal went before the frame's end mark: the frame is dropped, its text shown.
  void EndOfSignal();
  // Each analysis block's tone peak, before the character of that block.
  void TonePeak(int bin) { record_.Add(bin); }

  // Active mode switched off by the operator: a frame being collected is dropped.
  void AbandonFrame() { abandon_.store(true, std::memory_order_relaxed); }

  bool InFrame() const { return inFrame_; }
  const std::string& SenderCall() const { return senderCall_; }
  std::uint8_t SenderChecksum() const { return senderChecksum_; }
  void ClearToneRecord() { record_.Clear(); }
  const ToneRecord& Record() const { return record_; }

 private:
  HeaderResult TestHeader();
  void PushWindow(char c);
  void Append(char c);
  void EmergencySaveNow();
  void EndOfFrame();
  // Backspaces become NUL: the frame text ends before its end mark.
  void EndTextAtEndMark();
  // Empties the frame buffer and returns to looking for headers.
  void CloseFrame();
  void Dispatch(const FrameView& frame, const IdentityTexts& identity);

  ServiceHost& host_;
  Receiver& receiver_;
  const std::atomic<bool>& activeMode_;
  std::atomic<bool>& emergencySave_;
  const SharedIdentity& identity_;
  ToneRecord record_;
  FileService files_;

  std::array<char, kHeaderWindowSize> window_;
  std::array<char, kFrameBufferSize> frame_{};
  std::size_t length_ = 0;
  bool inFrame_ = false;
  bool endMark_ = false;
  std::atomic<bool> abandon_{false};
  std::string senderCall_;
  std::uint8_t senderChecksum_ = 0;
  std::string heardRecord_;
  LogFailures logFailures_;
  int snrFigure_ = 0;
};

}  // namespace dalmire
