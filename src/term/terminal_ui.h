// The operator's side of the station in a terminal: message boxes and viewers become lines
// on standard error, alerts wait for "/ok", dialogs the terminal cannot show are answered
// as Cancel.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "station/environment.h"
#include "term/terminal_text.h"

namespace dalmire {

class TerminalUi final : public OperatorUi {
 public:
  TerminalUi(StatusWriter& status, bool bell) : status_(status), bell_(bell) {}

  void ShowMessage(const std::string& text, const std::string& caption, MessageKind) override;
  void ShowTextFile(const std::filesystem::path& file) override;
  void ShowFolder(const std::filesystem::path& folder) override;
  void OpenDocument(const std::filesystem::path& file) override;
  void OpenAudioSettings() override;
  void LaunchPlotter(const std::filesystem::path& program) override;
  std::optional<std::filesystem::path> ChooseFileToSend() override { return std::nullopt; }
  std::optional<std::string> EditField(const FieldDialog&,
                                       const std::function<void(bool)>&) override {
    return std::nullopt;
  }
  void ShowAbout(const std::string& text, const std::string& caption) override;
  void SoundcardDialog() override;
  void KeyingDialog() override;
  // Alert thread: the alert goes to standard error and stays open until "/ok" or shutdown.
  void ShowAlert(const std::string& text) override;
  void CloseAlerts() override;
  void Tone(int hz, int ms) override;
  void OpenPictureWindow(int command) override;

  // "/ok": closes the oldest open alert; false when none is open.
  bool CloseOldestAlert();
  // Closes the alert of that number (as told to onAlertOpened); false when it is not open.
  bool CloseAlert(std::uint64_t id);
  std::size_t OpenAlertCount() const;

  // The two hardware dialogs are the front end's; it sets these before the station starts.
  std::function<void()> onKeyingDialog;
  std::function<void()> onSoundcardDialog;
  // Told on the alert's own thread when an alert opens and when it closes, however it
  // closes. Set and cleared from any thread: once cleared, neither is called again.
  using AlertOpened = std::function<void(std::uint64_t id, const std::string& text)>;
  using AlertClosed = std::function<void(std::uint64_t id)>;
  void SetAlertHooks(AlertOpened opened, AlertClosed closed);

 private:
  StatusWriter& status_;
  bool bell_;
  mutable std::mutex alertMutex_;
  std::condition_variable alertClosed_;
  std::deque<std::uint64_t> openAlerts_;  // ids, oldest first
  std::uint64_t nextAlert_ = 0;
  // With alertMutex_ held, set and called.
  AlertOpened onAlertOpened_;
  AlertClosed onAlertClosed_;
};

}  // namespace dalmire
