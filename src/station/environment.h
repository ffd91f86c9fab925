// Everything the station needs from the world outside its own state. Each interface has
// a real implementation in a front end (PortAudio and serial port, Qt or terminal) and a
// test double; the station logic sees only these.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/local_time.h"

namespace dalmire {

// The two audio streams. All calls come from the GUI thread.
class AudioIo {
 public:
  virtual ~AudioIo() = default;
  // Opens both streams and leaves the station receiving; false when audio cannot start
  // (the implementation has told the operator why).
  virtual bool BringUp() = 0;
  virtual void AudioToTransmit() = 0;  // start transmit, then stop receive
  virtual void AudioToReceive() = 0;   // stop transmit, wait 50 ms, start receive
  virtual void AudioStopAll() = 0;     // stop receive, then transmit
  virtual void ShutDown() = 0;         // stop and close everything
};

// Keys the transmitter through the serial port (DTR/RTS or CAT commands).
// Sees each receive buffer exactly as the receiver is given it, for a recording of the
// receive audio. Called on the receive audio thread: must not block or allocate.
class ReceiveTap {
 public:
  virtual ~ReceiveTap() = default;
  virtual void OnReceiveAudio(const float* interleavedStereo, int frames) noexcept = 0;
};

class RadioKeyer {
 public:
  virtual ~RadioKeyer() = default;
  virtual void KeyRadio() = 0;
  virtual void UnkeyRadio() = 0;
  virtual void Close() = 0;
};

enum class TimerId : int {
  kClock = 0,
  kSendWhenClear = 1,
  kSounding = 2,
  kDisplay = 3,
  kLamp = 4,
  kTelemetry = 5,
  // The picture windows' own timers.
  kPicturePoll = 6,     // send windows: end of the picture, progress strip
  kPictureDelay = 7,    // remote picture and webcam requests
  kPictureRefresh = 8,  // receive window display
  kTxLimit = 9,         // the transmit watchdog
};
inline constexpr int kTimerCount = 10;

// Whoever starts a timer receives its ticks, on the GUI thread.
class TimerTarget {
 public:
  virtual ~TimerTarget() = default;
  virtual void OnTimer(TimerId id) = 0;
};

// Window timers. Each tick goes to the target that started the timer; a target stops its
// timers before it is destroyed.
class Scheduler {
 public:
  virtual ~Scheduler() = default;
  // Starts the timer for `target`, or restarts it with the new period and target (the next
  // tick comes one new period from now).
  virtual void StartTimer(TimerId id, int periodMs, TimerTarget& target) = 0;
  virtual void StopTimer(TimerId id) = 0;
  virtual bool TimerRunning(TimerId id) const = 0;
  virtual std::int64_t MillisecondsSinceStart() const = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() const = 0;
  virtual std::int64_t CalendarSeconds() const = 0;  // seconds since 1970 UTC
};

enum class MessageKind { kInformation, kWarning, kError };

// The operator's side: messages, dialogs, viewers. All calls come from the GUI thread.
class OperatorUi {
 public:
  virtual ~OperatorUi() = default;
  virtual void ShowMessage(const std::string& text, const std::string& caption,
                           MessageKind kind) = 0;
  // Shows a received file as plain text in the program's own viewer; never opens it with
  // another program, since its name and contents came over the air.
  virtual void ShowTextFile(const std::filesystem::path& file) = 0;
  virtual void ShowFolder(const std::filesystem::path& folder) = 0;
  // Opens one of the station's own documents (help pages, heard log) for reading.
  virtual void OpenDocument(const std::filesystem::path& file) = 0;
  virtual void OpenAudioSettings() = 0;
  virtual void LaunchPlotter(const std::filesystem::path& program) = 0;
  // "File to send": the chosen file, or nothing when cancelled.
  virtual std::optional<std::filesystem::path> ChooseFileToSend() = 0;
  // An identity dialog: the edited text on OK, nothing on Cancel. `onProp` is called at
  // once whenever the operator ticks or clears the "PROP" box (sounding dialog only).
  struct FieldDialog {
    int resource;
    std::string caption;
    std::string prompt;
    std::string value;
    bool multiLine = false;
    bool hasProp = false;
    bool prop = false;
  };
  virtual std::optional<std::string> EditField(const FieldDialog& dialog,
                                               const std::function<void(bool)>& onProp) = 0;
  virtual void ShowAbout(const std::string& text, const std::string& caption) = 0;
  // Sound-card and serial-port dialogs belong to the front end's hardware layer.
  virtual void SoundcardDialog() = 0;
  virtual void KeyingDialog() = 0;
  // An alert window: shows `text` on top of everything and returns when the operator
  // closes it. Called on a thread of the alert's own, never the GUI thread.
  virtual void ShowAlert(const std::string& text) = 0;
  // Closes every open alert window as if the operator pressed OK (shutdown).
  virtual void CloseAlerts() = 0;
  // A short tone on the computer's own speaker, not through the radio; returns at once.
  virtual void Tone(int hz, int ms) = 0;
  // Picture windows by command identifier (310, 311, 3200, 3214).
  virtual void OpenPictureWindow(int command) = 0;
};

}  // namespace dalmire
