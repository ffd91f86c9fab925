/*
 * Carries the station's requests to the operator as Qt dialogs, viewers and outside programs, with
 * a fallback where the desktop offers none. Message boxes and EditField hold their caller in a
 * nested event loop, so timers and other events still run meanwhile. ShowAlert blocks its thread
 * instead: it files a number in openAlerts_, posts CreateAlertWindow to the GUI thread and sleeps
 * until AlertClosed or CloseAlerts takes the number out. alertMutex_ guards openAlerts_ and
 * nextAlert_, the state both threads touch.
 */
#include "app/qt_operator_ui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "app/cp1252_text.h"
#include "app/dialogs.h"
#include "plot/plot_window.h"
#include "station/settings_file.h"

namespace dalmire {

namespace {

// A received message or log is shown up to this size; the station stores far smaller ones.
constexpr std::size_t kViewerLimit = 1 << 20;

QMessageBox::Icon IconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::kInformation:
      return QMessageBox::Information;
    case MessageKind::kWarning:
      return QMessageBox::Warning;
    case MessageKind::kError:
      return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

QString Local(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

QtOperatorUi::QtOperatorUi(QObject* parent)
    : QObject(parent), openUrl(&QDesktopServices::openUrl) {}

// The plot window is made without a parent, so nothing else deletes it with this object. If the
// operator has closed it already, the QPointer is null and the delete does nothing.
QtOperatorUi::~QtOperatorUi() {
  CloseAlerts();
  delete plotWindow_;
}

void QtOperatorUi::ShowMessage(const std::string& text, const std::string& caption,
                               MessageKind kind) {
  if (onMessage) onMessage(caption, text);
  // Texts may carry names from the air: always plain text.
  QMessageBox box(IconOf(kind), PaneToQt(caption), PaneToQt(text), QMessageBox::Ok, window_);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void QtOperatorUi::ShowViewer(const QString& title, const QString& text) {
  auto* viewer = new TextViewer(title, text, window_);
  viewer->show();
}

void QtOperatorUi::ShowTextFile(const std::filesystem::path& file) {
  const auto text = ReadTextFile(file, kViewerLimit);
  if (!text) {
    ShowMessage("The message " + file.filename().string() + " cannot be read.", "MSG_RX",
                MessageKind::kWarning);
    return;
  }
  ShowViewer(PaneToQt(file.filename().string()), *text);
}

void QtOperatorUi::ShowFolder(const std::filesystem::path& folder) {
  if (openUrl(QUrl::fromLocalFile(Local(folder)))) return;
  // No file manager on this desktop: at least say where to look.
  ShowMessage("The station's files are in " + folder.string(), "MSG_RX", MessageKind::kInformation);
}

void QtOperatorUi::OpenDocument(const std::filesystem::path& file) {
  // Help pages are the program's own: the desktop's viewer shows them. Logs hold call
  // signs heard on the air, so they stay in the program's plain-text viewer.
  const std::string ext = file.extension().string();
  if (ext == ".htm" || ext == ".html") {
    if (openUrl(QUrl::fromLocalFile(Local(file)))) return;
    // No viewer on this desktop: the program shows its own page.
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) {
      (new HelpBrowser(file, window_))->show();
    } else {
      ShowMessage("The help page " + file.filename().string() + " is missing.", "Help",
                  MessageKind::kWarning);
    }
    return;
  }
  if (const auto text = ReadTextFile(file, kViewerLimit)) {
    ShowViewer(PaneToQt(file.filename().string()), *text);
  }
}

void QtOperatorUi::OpenAudioSettings() {
  const QString pavucontrol = QStandardPaths::findExecutable(QStringLiteral("pavucontrol"));
  if (!pavucontrol.isEmpty() && QProcess::startDetached(pavucontrol, {})) return;
  const QString gnome = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
  if (!gnome.isEmpty() && QProcess::startDetached(gnome, {QStringLiteral("sound")})) return;
  ShowMessage(
      "No audio settings program was found. Install pavucontrol (PulseAudio Volume Control) "
      "to choose and level the sound devices.",
      "Audio devices", MessageKind::kInformation);
}

// Tries three plotters in turn: the program as named, the same name with .exe under Wine, then the
// built-in window. A start that fails moves on to the next. For /st/plot the second try is
// /st/plot.exe, and both run with /st as their working folder.
void QtOperatorUi::LaunchPlotter(const std::filesystem::path& program) {
  std::error_code ec;
  const QString folder = Local(program.parent_path());
  if (std::filesystem::is_regular_file(program, ec) &&
      QProcess::startDetached(Local(program), {}, folder)) {
    return;
  }
  std::filesystem::path exe = program;
  exe += ".exe";
  const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
  if (std::filesystem::is_regular_file(exe, ec) && !wine.isEmpty() &&
      QProcess::startDetached(wine, {Local(exe)}, folder)) {
    return;
  }
  // No outside plotter here: the program's own plot window shows the station's logs.
  if (plotWindow_) {
    plotWindow_->raise();
    plotWindow_->activateWindow();
    return;
  }
  const std::filesystem::path logs = workingFolder.empty() ? program.parent_path() : workingFolder;
  plot::PlotWindowOptions options;
  options.logs = {logs / "Spotlog.txt", logs / "Heardlog.txt"};
  if (ownLocator) {
    options.locator = ownLocator();
  } else {
    StationSettings settings;
    if (ReadSettings(logs / kSetupFileName, settings)) options.locator = settings.locatorPower;
  }
  // Keeps the first six characters: AB12cd30 becomes AB12cd. A shorter or empty text passes
  // unchanged.
  options.locator = options.locator.substr(0, 6);
  auto* plots = new plot::PlotWindow(options);
  plots->setAttribute(Qt::WA_DeleteOnClose);
  plotWindow_ = plots;
  plots->show();
}

std::optional<std::filesystem::path> QtOperatorUi::ChooseFileToSend() {
  const QString chosen = QFileDialog::getOpenFileName(
      window_, QStringLiteral("Select SMALL text file to send"), Local(workingFolder),
      QStringLiteral("Text Files (*.TXT *.txt);;HTM Files (*.htm);;All Files (*.*) (*)"));
  if (chosen.isEmpty()) return std::nullopt;
  return std::filesystem::path(chosen.toStdString());
}

std::optional<std::string> QtOperatorUi::EditField(const FieldDialog& field,
                                                   const std::function<void(bool)>& onProp) {
  // No owner: the main window, its timers and the audio go on while the dialog is open,
  // and only the command that opened it waits.
  IdentityDialog dialog(field, onProp);
  // Listed while it lives in this stack frame, so that CancelDialogs can reach it. It must come
  // out again before the function returns, or the set would keep a dangling pointer.
  dialogs_.insert(&dialog);
  QEventLoop loop;
  // Accepting and rejecting both emit finished, so OK, Cancel and CancelDialogs all end the loop;
  // result() then tells them apart.
  connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
  loop.exec();
  dialogs_.erase(&dialog);
  if (dialog.result() != QDialog::Accepted) return std::nullopt;
  return QtToPane(dialog.Text());
}

void QtOperatorUi::CancelDialogs() {
  // Works on a copy, so a handler that changes dialogs_ during reject() cannot upset the loop.
  const auto open = dialogs_;
  for (QDialog* d : open) d->reject();
}

void QtOperatorUi::ShowAbout(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Information, PaneToQt(caption), PaneToQt(text), QMessageBox::Ok,
                  window_);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void QtOperatorUi::SoundcardDialog() {
  if (onSoundcardDialog) onSoundcardDialog();
}

void QtOperatorUi::KeyingDialog() {
  if (onKeyingDialog) onKeyingDialog();
}

void QtOperatorUi::OpenPictureWindow(int command) {
  if (onPictureWindow) {
    onPictureWindow(command);
    return;
  }
  auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Pictures"),
                              QStringLiteral("The picture windows are not part of this build."),
                              QMessageBox::Ok, window_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

// Blocks the caller until its alert is gone, so it must run on a thread other than the GUI thread:
// there the wait would hold up the very call that shows the window.
void QtOperatorUi::ShowAlert(const std::string& text) {
  std::unique_lock lock(alertMutex_);
  const std::uint64_t id = nextAlert_++;
  // Filed before the window is asked for, because CreateAlertWindow drops a number it does not
  // find.
  openAlerts_.insert(id);
  const QString shown = PaneToQt(text);
  QMetaObject::invokeMethod(
      this, [this, id, shown, text] { CreateAlertWindow(id, shown, text); }, Qt::QueuedConnection);
  // Every waiter is woken by a closing, so each checks its own number: with alerts 0 and 1 open,
  // closing 1 wakes both and the caller of 0 sleeps again. The wait frees the mutex, which the GUI
  // thread needs to take a number out.
  alertClosed_.wait(lock, [&] { return openAlerts_.count(id) == 0; });
}

void QtOperatorUi::CreateAlertWindow(std::uint64_t id, const QString& text,
                                     const std::string& cp1252) {
  {
    // Held for the check alone: the mutex is not recursive, and an onAlertOpened handler calling
    // OpenAlertCount under it would deadlock.
    std::lock_guard lock(alertMutex_);
    if (openAlerts_.count(id) == 0) return;  // closed before it could be shown
  }
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("ALERT"), text, QMessageBox::Ok);
  box->setObjectName(QStringLiteral("AlertWindow"));
  box->setTextFormat(Qt::PlainText);
  box->setWindowFlag(Qt::WindowStaysOnTopHint);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  connect(box, &QMessageBox::finished, this, [this, id] { AlertClosed(id); });
  alertWindows_[id] = box;
  box->show();
  box->raise();
  // No sound of its own: the station asks for the alert's tone itself.
  if (onAlertOpened) onAlertOpened(id, cp1252);
}

void QtOperatorUi::AlertClosed(std::uint64_t id) {
  // Nothing is erased when CloseAlerts has already emptied the map; such a box is not reported
  // through onAlertClosed.
  const bool shown = alertWindows_.erase(id) > 0;
  {
    std::lock_guard lock(alertMutex_);
    openAlerts_.erase(id);
    alertClosed_.notify_all();
  }
  if (shown && onAlertClosed) onAlertClosed(id);
}

bool QtOperatorUi::CloseAlert(std::uint64_t id) {
  const auto it = alertWindows_.find(id);
  if (it == alertWindows_.end() || !it->second) return false;
  // As the OK button: the box finishes and AlertClosed follows.
  if (auto* box = qobject_cast<QMessageBox*>(it->second.data())) {
    // AlertClosed runs before done() returns and erases this entry, so the iterator must not be
    // used afterwards.
    box->done(QMessageBox::Ok);
  } else {
    it->second->close();
  }
  return true;
}

void QtOperatorUi::CloseAlerts() {
  {
    std::lock_guard lock(alertMutex_);
    // Frees every waiting ShowAlert, even one whose window is still queued; CreateAlertWindow then
    // finds the number gone and shows nothing.
    openAlerts_.clear();
    alertClosed_.notify_all();
  }
  // Closing a box runs AlertClosed, which erases from alertWindows_. Taking the map out first
  // keeps this loop's iterators valid.
  const auto windows = std::exchange(alertWindows_, {});
  for (const auto& [id, window] : windows) {
    if (window) window->close();
  }
}

std::size_t QtOperatorUi::OpenAlertCount() const {
  std::lock_guard lock(alertMutex_);
  return openAlerts_.size();
}

// Pitch and length are ignored: the handler or the desktop's bell decides the sound.
void QtOperatorUi::Tone(int, int) {
  if (onTone) {
    onTone();
    return;
  }
  QApplication::beep();
}

}  // namespace dalmire
