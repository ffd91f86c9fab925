#include "app/station_app.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/picture_window_factory.h"
#include "app/qt_operator_ui.h"
#include "app/qt_scheduler.h"
#include "app/window_api.h"
#include "audio/receive_recorder.h"
#include "audio/station_audio.h"
#include "base/file_replace.h"
#include "messaging/heard_adif.h"
#include "plot/screen_fit.h"
#include "rig/keying_setup.h"
#include "rig/radio_keying.h"
#include "rig/rig_settings.h"
#include "rig/serial_port.h"
#include "station/station.h"
#include "wiring/help_files.h"
#include "wiring/shutdown_watchdog.h"
#include "wiring/station_wiring.h"

namespace dalmire {

namespace {

constexpr int kAudioWatchPeriodMs = 250;
constexpr int kRigWatchPeriodMs = 500;
// The setup file keeps the outer frame of a window with a caption and a menu bar; these
// are what the frame adds to the client area at the default size (943 by 575 for 927 by
// 518).
constexpr int kFrameExtraWidth = 943 - 927;
constexpr int kFrameExtraHeight = 575 - 518;
// The smallest client area the window opens with.
constexpr int kSmallestClientWidth = 200;
constexpr int kSmallestClientHeight = 150;
// Farther than any desktop reaches, and small enough that no sum of the frame overflows.
constexpr std::int32_t kFarOff = 1 << 24;

int signalPipe[2] = {-1, -1};

void OnStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(signalPipe[1], &byte, 1);
}

WindowRect FrameOf(const MainWindow& window) {
  const QPoint at = window.frameGeometry().topLeft();
  const QSize client = window.Client()->size();
  return {at.x(), at.y(), at.x() + client.width() + kFrameExtraWidth,
          at.y() + client.height() + kFrameExtraHeight};
}

}  // namespace

void PlaceWindow(MainWindow& window, const StationSettings& s) {
  const int menu = window.menuBar()->sizeHint().height();
  const QSize smallest(kSmallestClientWidth + kFrameExtraWidth,
                       kSmallestClientHeight + kFrameExtraHeight);
  // The frame saved on a larger screen, or on one no longer there, would open the window
  // partly or wholly out of sight.
  const QRect saved(std::clamp(s.windowX, -kFarOff, kFarOff),
                    std::clamp(s.windowY, -kFarOff, kFarOff),
                    std::clamp(s.windowWidth, smallest.width(), kFarOff),
                    std::clamp(s.windowHeight, smallest.height(), kFarOff));
  const QRect frame = FitInside(AvailableAround(saved), saved, smallest);
  window.resize(frame.width() - kFrameExtraWidth, frame.height() - kFrameExtraHeight + menu);
  window.move(frame.topLeft());
}

namespace {

// The station window's program: its parts live as long as the window, and each concern
// (setup, dialogs, signals, start, menus, watches, shutdown) is one method.
class StationWindowApp {
 public:
  explicit StationWindowApp(const WindowOptions& options);
  StationWindowApp(const StationWindowApp&) = delete;
  StationWindowApp& operator=(const StationWindowApp&) = delete;

  int Run();

 private:
  StationWiring::Config WiringConfig(const WindowOptions& options);
  void ConfigureKeyer();
  void WireWindow();
  void TellRigNotes();
  void OpenKeyingDialog();
  void OpenSoundcardDialog();
  void CatchStopSignals();
  void OnStopSignalByte();
  std::optional<int> StartStation();
  int EndBeforeWindow();
  void WireRecorder();
  bool RecordReceive(bool on);
  void ExportAdif();
  void AskTxLimit();
  std::optional<int> StartApi();
  void NetworkInterfaceDialog();
  void ShowWindow();
  void StartWatches();
  void WatchAudio();
  void WatchRig();
  bool Close();
  int Loop();

  Station& station() { return wiring_.station(); }
  StationAudio& engine() { return wiring_.audio(); }
  RadioKeying& keyer() { return wiring_.keyer(); }

  // Each part is made after the parts it uses (the window after the station it shows), and
  // undone before them.
  const std::filesystem::path folder_ = std::filesystem::current_path();
  QtOperatorUi ui_;
  QtScheduler scheduler_;
  // Hamlib and VOX are remembered in a file of our own beside the setup file.
  const std::filesystem::path rigFile_ = folder_ / kRigFileName;
  std::vector<std::string> rigNotes_;
  RigSettings rig_ = LoadRigSettings(rigFile_, &rigNotes_);
  StationWiring wiring_;
  MainWindow window_;
  QtPictureWindows pictures_;
  WindowApi api_;
  std::optional<ApiOptions> apiOptions_;
  // SIGTERM, SIGINT and SIGHUP close the window as the operator would, so the setup file
  // is written and the radio unkeyed. During the start-up dialogs (a Test PTT may be keying
  // the radio) they cancel the dialogs, and the start ends in the same shutdown.
  bool stopAtStart_ = false;
  std::function<void()> onStopSignal_;
  std::unique_ptr<QSocketNotifier> stopNotifier_;
  std::filesystem::path recording_;
  QTimer watch_;
  QTimer rigWatch_;
  bool telling_ = false;
  bool closed_ = false;
};

StationWindowApp::StationWindowApp(const WindowOptions& options)
    : wiring_(ui_, scheduler_, WiringConfig(options)),
      window_(station()),
      pictures_(station(), &window_, ui_),
      api_(station(), window_, ui_),
      apiOptions_(options.api) {
  ui_.workingFolder = folder_;
  ConfigureKeyer();
  WireWindow();
  TellRigNotes();
  ui_.onKeyingDialog = [this] { OpenKeyingDialog(); };
  ui_.onSoundcardDialog = [this] { OpenSoundcardDialog(); };
}

StationWiring::Config StationWindowApp::WiringConfig(const WindowOptions& options) {
  StationWiring::Config config;
  config.folder = folder_;
  config.onFatal = [] { QCoreApplication::exit(1); };
  if (options.practiceFallback) {
    config.onPracticeFallback = [this](const std::string& why) {
      std::string text = why;
      if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
      text += ".\n\nThe robot station Q0BOT answers there: type Q0BOT? and press Enter.";
      ui_.ShowMessage(text, kPracticeBandCaption, MessageKind::kInformation);
    };
  }
  return config;
}

void StationWindowApp::ConfigureKeyer() {
  keyer().way = rig_.way;
  if (rig_.way == KeyingWay::kHamlib && rig_.model > 0) {
    keyer().hamlib.Configure({rig_.model, rig_.port, rig_.speed});
  }
  station().Opts().txLimitMs = rig_.txLimitMinutes * 60000;
}

void StationWindowApp::WireWindow() {
  ui_.SetWindow(&window_);
  scheduler_.SetAfterTick([this](TimerId id) { window_.TimerTicked(id); });
  ui_.onPictureWindow = [this](int command) { pictures_.Open(command); };
  ui_.ownLocator = [this] { return station().Settings().locatorPower; };
}

void StationWindowApp::TellRigNotes() {
  for (const auto& note : rigNotes_) {
    std::fprintf(stderr, "dalmire: %s\n", note.c_str());
    ui_.ShowMessage(note, std::string(kRigFileName), MessageKind::kWarning);
  }
}

void StationWindowApp::OpenKeyingDialog() {
  KeyingSetup logic(station().Settings(), keyer(), rig_, ui_, ListSerialPorts(), OpenComPort);
  {
    PttCatDialog dialog(logic, window_.isVisible() ? &window_ : nullptr, &keyer(), &rig_);
    dialog.exec();
  }
  logic.Closed();
  if (!SaveRigSettings(rigFile_, rig_)) {
    std::fprintf(stderr, "dalmire: cannot write %s\n", rigFile_.c_str());
  }
  window_.OnFocusTxBox();
}

void StationWindowApp::OpenSoundcardDialog() {
  // Sources (and devices with inputs) for input, sinks (and devices with outputs) for
  // output, then the practice band in both.
  const StationDeviceList devices = ListStationDevices();
  std::vector<SoundcardDialog::Entry> inputs;
  std::vector<SoundcardDialog::Entry> outputs;
  for (const auto& d : devices.devices) {
    if (d.maxInputChannels > 0) inputs.push_back({d.index, d.name});
    if (d.maxOutputChannels > 0) outputs.push_back({d.index, d.name});
  }
  StationSettings& s = station().Settings();
  SoundcardDialog dialog(inputs, outputs, s.soundcardIn, s.soundcardOut, &window_);
  if (dialog.exec() != QDialog::Accepted) return;
  const int in = dialog.Input() >= 0 ? dialog.Input() : s.soundcardIn;
  const int out = dialog.Output() >= 0 ? dialog.Output() : s.soundcardOut;
  engine().SetPracticeIndex(devices.practiceIndex);
  if (ClassifyDevices(in, out, devices.practiceIndex) == DeviceChoice::kMixed) {
    // Refused here: at the next start it would end the program.
    ui_.ShowMessage(kMixedChoiceText, kPracticeBandCaption, MessageKind::kWarning);
    return;
  }
  std::string error;
  if (ClassifyDevices(in, out, devices.practiceIndex) == DeviceChoice::kSoundCard &&
      (in != s.soundcardIn || out != s.soundcardOut) && !ProbeSoundCard(devices, in, out, &error)) {
    // Tried before it is taken: a pair that fails leaves the station on the devices it has.
    ui_.ShowMessage("The sound device could not be opened (" + error +
                        "). The station stays on the devices it had.",
                    "SELECT SOUNDCARD", MessageKind::kWarning);
    return;
  }
  s.soundcardIn = in;
  s.soundcardOut = out;
  if (devices.At(in) != nullptr && devices.At(out) != nullptr) {
    engine().ChooseDevices({devices.At(in)->Key(), devices.At(out)->Key()});
  }
  // New devices always bring the station back to receiving, its radio unkeyed.
  if (station().State() != LinkState::kReceiving) station().Command(kIdRx);
  engine().BringUp();
  window_.OnFocusTxBox();
}

void StationWindowApp::CatchStopSignals() {
  onStopSignal_ = [this] {
    stopAtStart_ = true;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible()) d->reject();
    }
  };
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  stopNotifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(stopNotifier_.get(), &QSocketNotifier::activated,
                   [this] { OnStopSignalByte(); });
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
}

void StationWindowApp::OnStopSignalByte() {
  char byte = 0;
  [[maybe_unused]] const ssize_t n = read(signalPipe[0], &byte, 1);
  ArmShutdownWatchdog(kShutdownLimitMs, "dalmire");
  onStopSignal_();
}

// The exit code when the program ends before its window opens.
std::optional<int> StationWindowApp::StartStation() {
  InstallHelpPages(folder_ / "Help");
  if (!wiring_.Start([](const std::string& error) {
        QMessageBox::warning(nullptr, QStringLiteral("DALMIRE"), QString::fromStdString(error));
      })) {
    return 1;
  }
  if (wiring_.Fatal()) {
    wiring_.Abandon();
    return 1;
  }
  if (stopAtStart_) return EndBeforeWindow();
  return std::nullopt;
}

std::optional<int> StationWindowApp::StartApi() {
  if (!apiOptions_) return std::nullopt;
  if (const std::optional<std::string> failed = api_.Start(*apiOptions_, folder_)) {
    std::fprintf(stderr, "dalmire: --api: %s\n", failed->c_str());
    QMessageBox::warning(nullptr, QStringLiteral("DALMIRE"),
                         QString::fromStdString("--api: " + *failed));
    return 2;
  }
  if (!api_.Warning().empty()) std::fprintf(stderr, "dalmire: %s\n", api_.Warning().c_str());
  std::fprintf(stderr,
               "dalmire: network interface on %s (the tokens are in api-watch.token and "
               "api-operate.token)\n",
               api_.Url().c_str());
  return std::nullopt;
}

// Options > "Network interface…": where it serves, or an address to serve it on (this
// machine only unless TLS files were given on the command line).
void StationWindowApp::NetworkInterfaceDialog() {
  const QString tokens = QStringLiteral(
      "Open the console with ?token= and the text of api-operate.token (everything) or "
      "api-watch.token (watch only), in the station's folder.");
  if (api_.Running()) {
    QMessageBox box(
        QMessageBox::Information, QStringLiteral("Network interface"),
        QString::fromStdString("Serving on " + api_.Url()) + QStringLiteral("\n\n") + tokens,
        QMessageBox::Close, &window_);
    box.setTextFormat(Qt::PlainText);
    QPushButton* stop = box.addButton(QStringLiteral("Stop serving"), QMessageBox::DestructiveRole);
    box.exec();
    if (box.clickedButton() == stop) api_.Stop();
    return;
  }
  ApiOptions options = apiOptions_.value_or(ApiOptions{"127.0.0.1:8073", {}, {}, false});
  bool ok = false;
  const QString address = QInputDialog::getText(
      &window_, QStringLiteral("Network interface"),
      QStringLiteral("Serve the network interface and console on (address:port):"),
      QLineEdit::Normal, QString::fromStdString(options.address), &ok);
  if (!ok) return;
  options.address = address.trimmed().toStdString();
  if (const std::optional<std::string> failed = api_.Start(options, folder_)) {
    ui_.ShowMessage("The network interface cannot start: " + *failed + ".", "Network interface",
                    MessageKind::kWarning);
    return;
  }
  apiOptions_ = options;
  std::string text = "Serving on " + api_.Url() + "\n\n" + tokens.toStdString();
  if (!api_.Warning().empty()) text += "\n\n" + api_.Warning();
  ui_.ShowMessage(text, "Network interface", MessageKind::kInformation);
}

int StationWindowApp::EndBeforeWindow() {
  // The window was never placed: its frame is the setup file's own.
  const StationSettings& s = station().Settings();
  api_.Stop();
  wiring_.ShutDown({s.windowX, s.windowY, s.windowX + s.windowWidth, s.windowY + s.windowHeight});
  ui_.CloseAlerts();
  wiring_.Finish();
  return 0;
}

// File > "Record receive audio": exactly what the receiver is given, into the station's
// folder under the time it began.
void StationWindowApp::WireRecorder() {
  ReceiveRecorder& recorder = wiring_.recorder();
  recorder.SetOnFailure([this](const std::string& why) {
    // From the recorder's thread: the message box opens on the GUI thread.
    QMetaObject::invokeMethod(
        &window_,
        [this, why] { ui_.ShowMessage(why + ".", "Record receive audio", MessageKind::kWarning); },
        Qt::QueuedConnection);
  });
  station().SetReceiveTap(&recorder);
  window_.onRecordReceive = [this](bool on) { return RecordReceive(on); };
}

bool StationWindowApp::RecordReceive(bool on) {
  ReceiveRecorder& recorder = wiring_.recorder();
  if (!on) {
    recorder.Stop();
    ui_.ShowMessage("The receive audio is in " + recording_.string() + " (" +
                        std::to_string(recorder.Written() / 12000) + " s).",
                    "Record receive audio", MessageKind::kInformation);
    return false;
  }
  const LocalTime t = wiring_.clock().Now();
  char name[64];
  std::snprintf(name, sizeof name, "receive-%04d%02d%02d-%02d%02d%02d.wav", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  recording_ = folder_ / name;
  std::string error;
  if (!recorder.Start(recording_, &error)) {
    ui_.ShowMessage("Cannot record to " + recording_.string() + ": " + error,
                    "Record receive audio", MessageKind::kWarning);
    return false;
  }
  return true;
}

// File > "Export heard log as ADIF…": the records carry no frequency, since the log keeps
// none and today's dial says nothing of yesterday's stations.
void StationWindowApp::ExportAdif() {
  const QString chosen =
      QFileDialog::getSaveFileName(&window_, QStringLiteral("Export heard log as ADIF"),
                                   QString::fromStdString((folder_ / "heardlog.adi").string()),
                                   QStringLiteral("ADIF files (*.adi);;All files (*)"));
  if (chosen.isEmpty()) return;
  AdifOptions options;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  options.created = {now.date().year(), now.date().month(),  now.date().day(),
                     now.time().hour(), now.time().minute(), now.time().second()};
  options.stationCall = station().Settings().callsign;
  options.gridSquare = station().Settings().locatorPower.substr(0, 6);
  const std::filesystem::path target = chosen.toStdString();
  const std::filesystem::path& heardLog = station().Paths().heardLogPath;
  std::ostringstream out;
  AdifFileExport adif = ExportHeardLog(heardLog, out, options);
  // Written whole or not at all.
  if (adif.read && adif.written) adif.written = ReplaceFile(target, out.str());
  if (!adif.read || !adif.written) {
    const std::string why =
        !adif.read ? "Cannot read the heard log " + heardLog.string() + " (" + adif.error + ")."
                   : "Cannot write " + target.string() + ".";
    ui_.ShowMessage(why, "Export heard log as ADIF", MessageKind::kWarning);
    return;
  }
  std::ostringstream told;
  told << adif.records << " stations heard written to " << target.string() << '.';
  if (adif.skipped > 0) {
    told << ' ' << adif.skipped << " lines that are not heard records were skipped.";
  }
  ui_.ShowMessage(told.str(), "Export heard log as ADIF", MessageKind::kInformation);
}

void StationWindowApp::AskTxLimit() {
  bool ok = false;
  const int minutes =
      QInputDialog::getInt(&window_, QStringLiteral("Transmit limit"),
                           QStringLiteral("End any transmission that lasts longer than (minutes):"),
                           rig_.txLimitMinutes, 1, kLongestTxLimitMinutes, 1, &ok);
  if (!ok) return;
  rig_.txLimitMinutes = minutes;
  station().Opts().txLimitMs = minutes * 60000;
  SaveRigSettings(rigFile_, rig_);
}

void StationWindowApp::ShowWindow() {
  window_.UpdateTitle();
  window_.AttachMenuBar();
  PlaceWindow(window_, station().Settings());
  window_.show();
  window_.OnFocusTxBox();
}

void StationWindowApp::StartWatches() {
  QObject::connect(&watch_, &QTimer::timeout, [this] { WatchAudio(); });
  watch_.start(kAudioWatchPeriodMs);
  QObject::connect(&rigWatch_, &QTimer::timeout, [this] { WatchRig(); });
  rigWatch_.start(kRigWatchPeriodMs);
}

void StationWindowApp::WatchAudio() {
  const std::string note = engine().Watch();
  if (note.empty()) return;
  std::fprintf(stderr, "dalmire: %s\n", note.c_str());
  window_.setWindowTitle(QString::fromStdString(note));
  // The title says it while the outage lasts; the operator's own title comes back after.
  if (!engine().InOutage()) window_.UpdateTitle();
}

// What the Hamlib worker has to say, and the dial after the title.
void StationWindowApp::WatchRig() {
  if (!telling_) {
    telling_ = true;  // a message box runs its own loop, and this timer with it
    for (const auto& note : keyer().hamlib.TakeNotes()) {
      std::fprintf(stderr, "dalmire: %s\n", note.c_str());
      ui_.ShowMessage(note, "Hamlib", MessageKind::kWarning);
    }
    telling_ = false;
  }
  if (engine().InOutage()) return;
  const auto dial = keyer().way == KeyingWay::kHamlib ? keyer().hamlib.Dial() : std::nullopt;
  window_.SetDial(dial ? DialText(*dial) : std::string());
}

bool StationWindowApp::Close() {
  if (closed_) return true;
  closed_ = true;
  ui_.CancelDialogs();
  api_.Stop();  // no client acts on a station shutting down
  wiring_.ShutDown(FrameOf(window_));
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  return true;
}

int StationWindowApp::Loop() {
  const int code = QApplication::exec();
  // The sound card is gone: end at once, but never leave the transmitter keyed.
  if (wiring_.Fatal() || !closed_) wiring_.Abandon();
  ui_.CloseAlerts();
  wiring_.Finish();
  return wiring_.Fatal() ? 1 : code;
}

int StationWindowApp::Run() {
  CatchStopSignals();
  // Before the sound starts, so that a port taken or a key missing ends the start.
  if (const std::optional<int> code = StartApi()) return *code;
  if (const std::optional<int> code = StartStation()) return *code;
  api_.Greet();
  WireRecorder();
  window_.onExportAdif = [this] { ExportAdif(); };
  window_.onTxLimit = [this] { AskTxLimit(); };
  window_.onNetworkInterface = [this] { NetworkInterfaceDialog(); };
  ShowWindow();
  StartWatches();
  window_.onClose = [this] { return Close(); };
  onStopSignal_ = [this] { window_.close(); };
  return Loop();
}

}  // namespace

int RunStationWindow(const WindowOptions& options) {
  StationWindowApp app(options);
  return app.Run();
}

}  // namespace dalmire
