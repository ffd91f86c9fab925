// What the directed-messaging services need from the station. Every call is made on the
// receive audio thread (or an alert window's thread) and returns without waiting for the
// GUI thread: writes to panes and timers are queued and carried out there in order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "modem/image_mode.h"

namespace dalmire {

struct LocalTime;

// A finished frame as the dispatch leaves it: the frame text (backspaces already NUL, so
// the text ends before the end mark) and the header facts.
struct FrameView {
  const char* buffer = nullptr;  // NUL-terminated; position 0 is the last checksum digit
  std::size_t capacity = 0;
  std::string_view senderCall;
  std::uint8_t senderChecksum = 0;
  std::uint8_t bodyChecksum = 0;
  std::size_t addressPos = 0;
  std::size_t ownCallLength = 0;
  int snrFigure = 0;  // S/N in dB, truncated toward zero

  char At(std::size_t p) const { return p < capacity ? buffer[p] : '\0'; }
  // The frame text from position p to its end.
  std::string_view TextFrom(std::size_t p) const;
};

class ServiceHost {
 public:
  virtual ~ServiceHost() = default;

  // Panes and controls (queued to the GUI thread).
  virtual std::size_t TxLength() const = 0;
  virtual void AppendDirected(std::string_view text) = 0;  // RxScreen, directed colour
  virtual void InsertTx(std::string_view text) = 0;        // TxBox, at the caret
  virtual void TxCaretToEnd() = 0;
  virtual void FocusTx() = 0;
  virtual void ArmSendWhenClear(int periodMs) = 0;
  virtual void StopSendWhenClear() = 0;
  virtual void SendCommand(int command) = 0;  // 311, 3200, 3214
  // The file behind the MSG_RX lamp; lights it.
  virtual void MessageWaiting(const std::filesystem::path& file) = 0;
  virtual void OfferHeard(std::string_view call) = 0;  // the heard list's add-or-keep rule

  // Time and chance.
  virtual LocalTime Now() const = 0;
  virtual int RandomDelay() = 0;

  // Files of the station.
  virtual const std::filesystem::path& SharedDir() const = 0;
  virtual const std::filesystem::path& ImagesDir() const = 0;
  virtual const std::filesystem::path& HeardLogPath() const = 0;
  virtual const std::filesystem::path& MessageLogPath() const = 0;
  virtual const std::filesystem::path& SpotLogPath() const = 0;
  virtual void WriteListings() = 0;
  virtual bool TelemetryTimeStamp() const = 0;

  // The tone-peak record of the frame (written beside ".enc" files).
  virtual std::string ToneRecordText() const = 0;
  virtual void ClearToneRecord() = 0;  // recording off, all entries 0, position 0

  // Pictures requested over the air.
  virtual void RequestImageSend(ImageMode mode, std::string_view name) = 0;

  // Operations of the dispatcher, the commands and the alerts. Defaults do nothing, for
  // hosts that only serve files.
  virtual void SetActiveLamp(bool incoming) { (void)incoming; }  // green, or light blue
  virtual void SwitchSelcalOn() {}
  virtual void EmergencySaveOff() {}
  virtual void SetSpeedStep(int index) { (void)index; }  // index into kSpeeds
  virtual int SpeedStep() const { return 1; }
  virtual std::size_t HeardCount() const { return 1; }
  virtual std::string HeardEntry(std::size_t index) const {
    (void)index;
    return {};
  }
  virtual void AnnouncePicture(ImageMode mode) { (void)mode; }  // opens the receiver
  virtual bool WebcamSendAllowed() const { return false; }
  virtual void RequestWebcam(ImageMode mode) { (void)mode; }  // remote webcam picture
  virtual void Tone(int hz, int ms) {
    (void)hz;
    (void)ms;
  }
  // Opens an alert window on a thread of its own; when the operator closes it, the host
  // queues " Alert ack" to `call` with the alert acknowledgement delay.
  virtual void OpenAlert(std::string_view call, std::string_view windowText) {
    (void)call;
    (void)windowText;
  }

  // SendReply: stop the reply timer, focus TxBox, insert `call` then `text`, arm the
  // timer with `delay`.
  void SendReply(std::string_view call, std::string_view text, int delayMs) {
    StopSendWhenClear();
    FocusTx();
    InsertTx(call);
    InsertTx(text);
    ArmSendWhenClear(delayMs);
  }
};

}  // namespace dalmire
