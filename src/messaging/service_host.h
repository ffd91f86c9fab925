// What the directed-messaging services need from the station. Every call is made on the
// receive audio thread (or an alert window's thread) and returns without waiting for the
// GUI thread: writes to panes and timers are queued and carried out there in order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "messaging/record_writer.h"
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

// The transmit box, the receive pane and the reply timer, with the station's time and
// chance: what every reply needs.
class ReplyHost {
 public:
  virtual ~ReplyHost() = default;

  virtual std::size_t TxLength() const = 0;
  virtual void AppendDirected(std::string_view text) = 0;  // RxScreen, directed colour
  virtual void InsertTx(std::string_view text) = 0;        // TxBox, at the caret
  virtual void TxCaretToEnd() = 0;
  virtual void FocusTx() = 0;
  virtual void ArmSendWhenClear(int periodMs) = 0;
  virtual void StopSendWhenClear() = 0;
  virtual LocalTime Now() const = 0;
  virtual int RandomDelay() = 0;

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

// The heard list and the receive logs.
class LogHost : public virtual ReplyHost {
 public:
  virtual const std::filesystem::path& HeardLogPath() const = 0;
  virtual const std::filesystem::path& MessageLogPath() const = 0;
  virtual const std::filesystem::path& SpotLogPath() const = 0;
  virtual void OfferHeard(std::string_view call) = 0;  // the heard list's add-or-keep rule
  // A frame ended: its sender, the S/N figure at its header and its text as received (for
  // whoever watches the station from outside; nothing by default).
  virtual void FrameEnded(std::string_view /*senderCall*/, int /*snrFigure*/,
                          std::string_view /*text*/) {}
};

// The shared folders and what storing and serving files asks of the station.
class FileHost : public virtual ReplyHost {
 public:
  virtual const std::filesystem::path& SharedDir() const = 0;
  virtual const std::filesystem::path& ImagesDir() const = 0;
  virtual void WriteListings() = 0;
  // Files in SharedDir the station writes or acts on itself (the telemetry file, the
  // listings): never stored to over the air.
  virtual bool KeptByStation(std::string_view name) const = 0;
  virtual bool TelemetryTimeStamp() const = 0;
  // The file behind the MSG_RX lamp; lights it.
  virtual void MessageWaiting(const std::filesystem::path& file) = 0;
  // Pictures requested over the air.
  virtual void RequestImageSend(ImageMode mode, std::string_view name) = 0;
  virtual void SendCommand(int command) = 0;  // 311, 3200, 3214
  // Tone records of ".enc" files and the emergency save go to files through this.
  virtual RecordWriter& Records() = 0;
};

// The station controls the commands and alerts work.
class CommandHost : public virtual ReplyHost {
 public:
  virtual void SwitchSelcalOn() = 0;
  virtual void SetSpeedStep(int index) = 0;  // index into kSpeeds
  virtual int SpeedStep() const = 0;
  virtual std::size_t HeardCount() const = 0;
  virtual std::string HeardEntry(std::size_t index) const = 0;
  virtual void AnnouncePicture(ImageMode mode) = 0;  // opens the receiver
  virtual bool WebcamSendAllowed() const = 0;
  virtual void RequestWebcam(ImageMode mode) = 0;  // remote webcam picture
  virtual void Tone(int hz, int ms) = 0;
  // Opens an alert window on a thread of its own; when the operator closes it, the host
  // queues " Alert ack" to `call` with the alert acknowledgement delay.
  virtual void OpenAlert(std::string_view call, std::string_view windowText) = 0;
};

// Everything the frame receiver hands a finished frame to, and its own lamps.
class ServiceHost : public LogHost, public FileHost, public CommandHost {
 public:
  virtual void SetActiveLamp(bool incoming) = 0;  // green, or light blue
  virtual void EmergencySaveOff() = 0;
};

}  // namespace dalmire
