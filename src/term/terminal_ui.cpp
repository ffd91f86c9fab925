/*
 * Passes what the station wants to show on to the status writer, and holds each alert's thread
 * until its id leaves openAlerts_. The closing calls remove ids under alertMutex_ and wake the
 * waiting threads, which then tell the close hook themselves.
 */
#include "term/terminal_ui.h"

#include <algorithm>
#include <fstream>

namespace dalmire {

namespace {
// As much of a received file as the window's viewer would show at once.
constexpr std::size_t kViewLimit = 20000;
}  // namespace

void TerminalUi::ShowMessage(const std::string& text, const std::string& caption, MessageKind) {
  status_.Message(caption, text);
}

void TerminalUi::ShowTextFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text(kViewLimit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(kViewLimit));
  // A file that cannot be opened gives a count of 0, so only the two bracketed lines appear. The
  // limit counts bytes of the file, before the conversion to UTF-8.
  text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  const std::string name = TerminalText(file.filename().string());
  std::string shown = TerminalText(text);
  if (!shown.empty() && shown.back() != '\n') shown += '\n';
  status_.Block("[" + name + "]\n" + shown + "[end of " + name + "]");
}

void TerminalUi::ShowFolder(const std::filesystem::path& folder) {
  status_.Message("Folder", folder.string());
}

void TerminalUi::OpenDocument(const std::filesystem::path& file) {
  status_.Message("Document", file.string());
}

void TerminalUi::OpenAudioSettings() {
  status_.Message("Audio settings",
                  "not opened from the terminal; use pavucontrol or the desktop's sound settings");
}

void TerminalUi::LaunchPlotter(const std::filesystem::path& program) {
  status_.Message("Plotter", "not started from the terminal: " + program.string());
}

void TerminalUi::ShowAbout(const std::string& text, const std::string& caption) {
  status_.Block("[" + TerminalText(caption) + "]\n" + TerminalText(text));
}

void TerminalUi::SoundcardDialog() {
  if (onSoundcardDialog) onSoundcardDialog();
}

void TerminalUi::KeyingDialog() {
  if (onKeyingDialog) onKeyingDialog();
}

// The lock is held from taking the id until the wait releases it, so an alert cannot be closed
// before its opening has been told. The hooks, and the status observer called by Message, run with
// alertMutex_ held: calling back into the alert methods from them would deadlock. The lock order
// is alertMutex_ first, then the status writer's.
void TerminalUi::ShowAlert(const std::string& text) {
  std::unique_lock lock(alertMutex_);
  const std::uint64_t id = nextAlert_++;
  openAlerts_.push_back(id);
  status_.Message("ALERT", text + "  (type /ok to close)");
  if (bell_) status_.Bell();
  if (onAlertOpened_) onAlertOpened_(id, text);
  // Each thread looks for its own id, so a wake-up meant for another alert, or a spurious one,
  // sends it back to waiting.
  alertClosed_.wait(lock, [&] {
    return std::find(openAlerts_.begin(), openAlerts_.end(), id) == openAlerts_.end();
  });
  if (onAlertClosed_) onAlertClosed_(id);
}

void TerminalUi::CloseAlerts() {
  std::lock_guard lock(alertMutex_);
  openAlerts_.clear();
  // All threads share one condition variable, so notify_one could wake one whose alert is still
  // open.
  alertClosed_.notify_all();
}

bool TerminalUi::CloseOldestAlert() {
  std::lock_guard lock(alertMutex_);
  if (openAlerts_.empty()) return false;
  openAlerts_.pop_front();
  alertClosed_.notify_all();
  return true;
}

// Taking the mutex that the hooks are called under means no old hook is running when this returns.
// An alert already open at that moment tells its close to the new hook.
void TerminalUi::SetAlertHooks(AlertOpened opened, AlertClosed closed) {
  std::lock_guard lock(alertMutex_);
  onAlertOpened_ = std::move(opened);
  onAlertClosed_ = std::move(closed);
}

// Ids come from a counter and are not handed out twice, so a late request for a closed alert
// returns false and leaves newer ones open.
bool TerminalUi::CloseAlert(std::uint64_t id) {
  std::lock_guard lock(alertMutex_);
  const auto open = std::find(openAlerts_.begin(), openAlerts_.end(), id);
  if (open == openAlerts_.end()) return false;
  openAlerts_.erase(open);
  alertClosed_.notify_all();
  return true;
}

std::size_t TerminalUi::OpenAlertCount() const {
  std::lock_guard lock(alertMutex_);
  return openAlerts_.size();
}

void TerminalUi::Tone(int, int) {
  if (bell_) status_.Bell();
}

void TerminalUi::OpenPictureWindow(int) {
  status_.Message("Pictures", "picture windows are not available in the terminal");
}

}  // namespace dalmire
