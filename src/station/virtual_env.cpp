/*
 * Runs timers on a clock that moves only when told to, and imitates the sound card, radio and
 * operator by logging requests, setting plain flags and returning preset answers. The scheduler
 * calls handlers directly from its advance loop. Alerts work differently: they skip the log and
 * block the calling thread until another thread closes them, with their state under a separate
 * mutex.
 */
#include "station/virtual_env.h"

#include <optional>

namespace dalmire {

void VirtualScheduler::StartTimer(TimerId id, int periodMs, TimerTarget& target) {
  timers_.Start(Index(id), periodMs, now_, &target);
}

void VirtualScheduler::StopTimer(TimerId id) { timers_.Stop(Index(id)); }

bool VirtualScheduler::TimerRunning(TimerId id) const { return timers_.Running(Index(id)); }

void VirtualScheduler::AdvanceTo(std::int64_t ms, const std::function<void(TimerId)>& afterTick) {
  for (;;) {
    // The earliest due tick; ties go to the lower timer id.
    const std::optional<std::size_t> which = timers_.Earliest();
    // A timer may tick several times in one call, since the search starts afresh each round and
    // takes in timers that handlers have just started or stopped.
    if (!which || timers_.Due(*which) > ms) break;
    // Time steps to the tick before its handler runs, so a timer started there counts from the
    // tick and not from the end of the advance.
    now_ = timers_.Due(*which);
    timers_.Ticked(*which);
    const auto id = static_cast<TimerId>(*which);
    timers_.TargetOf(*which)->OnTimer(id);
    if (afterTick) afterTick(id);
  }
  now_ = ms;
}

bool RecordingAudio::BringUp() {
  log_.Add("audio up");
  // The attempt is already logged; a scripted failure leaves the flags as they were.
  if (failBringUp) return false;
  receiving = true;
  return true;
}
void RecordingAudio::AudioToTransmit() {
  log_.Add("audio transmit");
  transmitting = true;
  receiving = false;
}
void RecordingAudio::AudioToReceive() {
  log_.Add("audio receive");
  transmitting = false;
  receiving = true;
}
void RecordingAudio::AudioStopAll() {
  log_.Add("audio stop");
  transmitting = receiving = false;
}
void RecordingAudio::ShutDown() {
  log_.Add("audio down");
  transmitting = receiving = false;
}

void RecordingRadio::KeyRadio() {
  log_.Add("key");
  keyed = true;
}
void RecordingRadio::UnkeyRadio() {
  log_.Add("unkey");
  keyed = false;
}
void RecordingRadio::Close() { log_.Add("port closed"); }

void RecordingUi::ShowMessage(const std::string& text, const std::string& caption, MessageKind) {
  log_.Add("message " + caption + ": " + text);
}
void RecordingUi::ShowTextFile(const std::filesystem::path& file) {
  log_.Add("show text " + file.string());
}
void RecordingUi::ShowFolder(const std::filesystem::path& folder) {
  log_.Add("show folder " + folder.string());
}
void RecordingUi::OpenDocument(const std::filesystem::path& file) {
  log_.Add("open " + file.string());
}
void RecordingUi::OpenAudioSettings() { log_.Add("audio settings"); }
void RecordingUi::LaunchPlotter(const std::filesystem::path& program) {
  log_.Add("plotter " + program.string());
}
std::optional<std::filesystem::path> RecordingUi::ChooseFileToSend() {
  log_.Add("choose file");
  return fileToSend;
}
std::optional<std::string> RecordingUi::EditField(const FieldDialog& dialog,
                                                  const std::function<void(bool)>& onProp) {
  log_.Add("dialog " + dialog.caption);
  lastDialog = dialog;
  // The scripted PROP click reaches the callback before the answer is returned, like a click made
  // while the dialog is open.
  if (propClick && dialog.hasProp) onProp(*propClick);
  return dialogAnswer;
}
void RecordingUi::ShowAbout(const std::string& text, const std::string& caption) {
  log_.Add("about " + caption);
  aboutText = text;
}
void RecordingUi::SoundcardDialog() { log_.Add("soundcard dialog"); }
void RecordingUi::KeyingDialog() { log_.Add("keying dialog"); }
void RecordingUi::OpenPictureWindow(int command) {
  log_.Add("picture window " + std::to_string(command));
  if (onPictureWindow) onPictureWindow(command);
}

}  // namespace dalmire

namespace dalmire {

void RecordingUi::ShowAlert(const std::string& text) {
  std::unique_lock lock(alertMutex_);
  openAlerts_.push_back(text);
  ++alertsShown_;
  const std::uint64_t generation = closeGeneration_;
  // Waits for a change of generation, not for an empty list: two alerts opened at generation 0
  // both wake when a close makes it 1, even if a third has opened by then, which itself waits for
  // 2.
  alertClosed_.wait(lock, [&] { return closeGeneration_ != generation; });
}

void RecordingUi::CloseAlerts() {
  std::lock_guard lock(alertMutex_);
  openAlerts_.clear();
  ++closeGeneration_;
  alertClosed_.notify_all();
}

std::vector<std::string> RecordingUi::OpenAlertTexts() const {
  std::lock_guard lock(alertMutex_);
  return openAlerts_;
}

std::size_t RecordingUi::AlertsShown() const {
  std::lock_guard lock(alertMutex_);
  // Closing alerts does not lower this count.
  return alertsShown_;
}

void RecordingUi::Tone(int hz, int ms) {
  log_.Add("tone " + std::to_string(hz) + " Hz " + std::to_string(ms) + " ms");
}

}  // namespace dalmire
