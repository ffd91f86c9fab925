// The operator's side of the station in the window: message boxes, the identity dialogs,
// the alert windows, viewers, the file chooser. The two hardware dialogs and the picture
// windows are the program's; it hands them in as functions.
#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "station/environment.h"

namespace dalmire {

class QtOperatorUi final : public QObject, public OperatorUi {
  Q_OBJECT

 public:
  explicit QtOperatorUi(QObject* parent = nullptr);
  ~QtOperatorUi() override;

  // The main window owns message boxes; null before it exists.
  void SetWindow(QWidget* window) { window_ = window; }

  void ShowMessage(const std::string& text, const std::string& caption, MessageKind kind) override;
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
  void ShowAlert(const std::string& text) override;
  void CloseAlerts() override;
  void Tone(int hz, int ms) override;
  void OpenPictureWindow(int command) override;

  // Closes every identity dialog still open as if Cancel was pressed (shutdown).
  void CancelDialogs();
  std::size_t OpenAlertCount() const;
  // GUI thread: closes the alert of that number as the operator's OK does; false when it is
  // not open.
  bool CloseAlert(std::uint64_t id);
  // GUI thread: told of each message box before it shows (caption and text, Windows-1252).
  std::function<void(const std::string& caption, const std::string& text)> onMessage;
  // GUI thread: told of each alert window opened and closed, with its number.
  std::function<void(std::uint64_t id, const std::string& text)> onAlertOpened;
  std::function<void(std::uint64_t id)> onAlertClosed;

  std::function<void()> onSoundcardDialog;
  std::function<void()> onKeyingDialog;
  std::function<void(int)> onPictureWindow;
  // Plays the tone in place of the desktop's bell (tests count the sounds).
  std::function<void()> onTone;
  std::filesystem::path workingFolder;
  // The own locator for the plot window; the setup file's when unset.
  std::function<std::string()> ownLocator;
  // Hands a file or folder to the desktop's viewer; false where the desktop has none.
  std::function<bool(const QUrl&)> openUrl;

 private:
  void CreateAlertWindow(std::uint64_t id, const QString& text, const std::string& cp1252);
  void AlertClosed(std::uint64_t id);
  void ShowViewer(const QString& title, const QString& text);

  QPointer<QWidget> window_;
  QPointer<QWidget> plotWindow_;
  std::set<QDialog*> dialogs_;

  mutable std::mutex alertMutex_;
  std::condition_variable alertClosed_;
  std::set<std::uint64_t> openAlerts_;
  std::uint64_t nextAlert_ = 0;
  std::map<std::uint64_t, QPointer<QWidget>> alertWindows_;  // GUI thread only
};

}  // namespace dalmire
