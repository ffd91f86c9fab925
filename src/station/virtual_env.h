// Stand-ins for the station's environment: virtual time, a settable clock, and recorders
// of what the station asked of its sound card, radio and operator. Tests and the
// multi-station simulation run whole stations on them.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/timer_table.h"
#include "station/environment.h"

namespace dalmire {

class VirtualScheduler : public Scheduler {
 public:
  void StartTimer(TimerId id, int periodMs, TimerTarget& target) override;
  void StopTimer(TimerId id) override;
  bool TimerRunning(TimerId id) const override;
  std::int64_t MillisecondsSinceStart() const override { return now_; }

  int Period(TimerId id) const { return timers_.Period(Index(id)); }
  // Advances time to `ms`, handing every due tick in time order to its timer's target;
  // `afterTick` (the rest of the GUI thread's work, such as draining requests) runs after
  // each, at that tick's time.
  void AdvanceTo(std::int64_t ms, const std::function<void(TimerId)>& afterTick = {});
  void Advance(std::int64_t ms, const std::function<void(TimerId)>& afterTick = {}) {
    AdvanceTo(now_ + ms, afterTick);
  }

 private:
  static std::size_t Index(TimerId id) { return static_cast<std::size_t>(id); }
  TimerTable<kTimerCount, TimerTarget> timers_;
  std::int64_t now_ = 0;
};

class SettableClock : public Clock {
 public:
  LocalTime Now() const override { return now_; }
  std::int64_t CalendarSeconds() const override { return seconds_; }
  void Set(const LocalTime& t, std::int64_t calendarSeconds = 0) {
    now_ = t;
    seconds_ = calendarSeconds;
  }

 private:
  LocalTime now_{2026, 12, 15, 12, 0, 0};
  std::int64_t seconds_ = 0;
};

// Everything the station did to the outside world, in order, as short words.
class EventLog {
 public:
  void Add(std::string event) { events_.push_back(std::move(event)); }
  const std::vector<std::string>& Events() const { return events_; }
  void Clear() { events_.clear(); }

 private:
  std::vector<std::string> events_;
};

class RecordingAudio : public AudioIo {
 public:
  explicit RecordingAudio(EventLog& log) : log_(log) {}
  bool BringUp() override;
  void AudioToTransmit() override;
  void AudioToReceive() override;
  void AudioStopAll() override;
  void ShutDown() override;
  bool transmitting = false;
  bool receiving = false;
  bool failBringUp = false;

 private:
  EventLog& log_;
};

class RecordingRadio : public RadioKeyer {
 public:
  explicit RecordingRadio(EventLog& log) : log_(log) {}
  void KeyRadio() override;
  void UnkeyRadio() override;
  void Close() override;
  bool keyed = false;

 private:
  EventLog& log_;
};

class RecordingUi : public OperatorUi {
 public:
  explicit RecordingUi(EventLog& log) : log_(log) {}
  void ShowMessage(const std::string& text, const std::string& caption, MessageKind) override;
  void ShowTextFile(const std::filesystem::path& file) override;
  void ShowFolder(const std::filesystem::path& folder) override;
  void OpenDocument(const std::filesystem::path& file) override;
  void OpenAudioSettings() override;
  void LaunchPlotter(const std::filesystem::path& program) override;
  std::optional<std::filesystem::path> ChooseFileToSend() override;
  std::optional<std::string> EditField(const FieldDialog& dialog,
                                       const std::function<void(bool)>& onProp) override;
  void ShowAbout(const std::string& text, const std::string& caption) override;
  void SoundcardDialog() override;
  void KeyingDialog() override;
  void OpenPictureWindow(int command) override;
  void ShowAlert(const std::string& text) override;
  void CloseAlerts() override;
  void Tone(int hz, int ms) override;

  // Alert windows now open, oldest first.
  std::vector<std::string> OpenAlertTexts() const;
  std::size_t AlertsShown() const;

  // Scripted answers.
  std::optional<std::filesystem::path> fileToSend;
  std::optional<std::string> dialogAnswer;  // nullopt: Cancel
  std::optional<bool> propClick;            // the operator ticks or clears PROP
  OperatorUi::FieldDialog lastDialog{};
  std::string aboutText;
  // Picture windows, when a stand-in for them is attached.
  std::function<void(int)> onPictureWindow;

 private:
  EventLog& log_;
  mutable std::mutex alertMutex_;
  std::condition_variable alertClosed_;
  std::vector<std::string> openAlerts_;
  std::uint64_t closeGeneration_ = 0;
  std::size_t alertsShown_ = 0;
};

}  // namespace dalmire
