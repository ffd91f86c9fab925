#include "app/station_app.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <cctype>
#include <csignal>
#include <cstdio>

#include "app/dialogs.h"
#include "app/help_pages.h"
#include "app/main_window.h"
#include "app/picture_window_factory.h"
#include "app/qt_operator_ui.h"
#include "app/qt_scheduler.h"
#include "radio/keying_dialog.h"
#include "radio/receive_recorder.h"
#include "radio/serial_keyer.h"
#include "radio/serial_port.h"
#include "radio/shutdown_watchdog.h"
#include "radio/station_audio.h"
#include "station/station.h"
#include "term/steady_scheduler.h"

namespace dalmire {

namespace {

constexpr int kAudioWatchPeriodMs = 250;
// The setup file keeps the outer frame of a window with a caption and a menu bar; these
// are what the frame adds to the client area at the default size (943 by 575 for 927 by
// 518).
constexpr int kFrameExtraWidth = 943 - 927;
constexpr int kFrameExtraHeight = 575 - 518;

int signalPipe[2] = {-1, -1};

void OnStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(signalPipe[1], &byte, 1);
}

void PlaceWindow(MainWindow& window, const StationSettings& s) {
  const int menu = window.menuBar()->sizeHint().height();
  const int width = std::max(s.windowWidth - kFrameExtraWidth, 200);
  const int height = std::max(s.windowHeight - kFrameExtraHeight, 150);
  window.resize(width, height + menu);
  window.move(s.windowX, s.windowY);
}

WindowRect FrameOf(const MainWindow& window) {
  const QPoint at = window.frameGeometry().topLeft();
  const QSize client = window.Client()->size();
  return {at.x(), at.y(), at.x() + client.width() + kFrameExtraWidth,
          at.y() + client.height() + kFrameExtraHeight};
}

}  // namespace

int RunStationWindow(const WindowOptions& options) {
  const std::filesystem::path folder = std::filesystem::current_path();
  QtOperatorUi ui;
  ui.workingFolder = folder;
  QtScheduler scheduler;
  SystemClock clock;
  SerialKeyer keyer;
  Station* stationRef = nullptr;
  bool fatal = false;
  StationAudio::Config audioConfig;
  audioConfig.workingFolder = folder;
  audioConfig.rememberDevices = true;
  audioConfig.devices = [&]() -> AudioDevicePair {
    return {stationRef->Settings().soundcardIn, stationRef->Settings().soundcardOut};
  };
  audioConfig.onFatal = [&] {
    fatal = true;
    QCoreApplication::exit(1);
  };
  if (options.practiceFallback) {
    audioConfig.onPracticeFallback = [&](const std::string& why) {
      std::string text = why;
      if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
      text += ".\n\nThe robot station Q0BOT answers there: type Q0BOT? and press Enter.";
      ui.ShowMessage(text, kPracticeBandCaption, MessageKind::kInformation);
    };
  }
  StationAudio engine(ui, std::move(audioConfig));

  Station station({engine, keyer, scheduler, clock, ui}, folder);
  stationRef = &station;
  engine.Attach(station);
  MainWindow window(station);
  ui.SetWindow(&window);
  scheduler.SetHandler([&](TimerId id) { window.OnTimer(id); });
  QtPictureWindows pictures(station, &window, ui);
  ui.onPictureWindow = [&](int command) { pictures.Open(command); };
  ui.ownLocator = [&] { return station.Settings().locatorPower; };

  ui.onKeyingDialog = [&] {
    KeyingDialog logic(station.Settings(), keyer, ui, ListSerialPorts(), OpenComPort);
    PttCatDialog dialog(logic, window.isVisible() ? &window : nullptr);
    dialog.exec();
    logic.Closed();
    window.OnFocusTxBox();
  };
  ui.onSoundcardDialog = [&] {
    // Every device of the audio library, then the practice band.
    const StationDeviceList devices = ListStationDevices();
    std::vector<std::string> names;
    for (const auto& d : devices.devices) names.push_back(d.name);
    StationSettings& s = station.Settings();
    SoundcardDialog dialog(names, s.soundcardIn, s.soundcardOut, &window);
    if (dialog.exec() != QDialog::Accepted) return;
    const int in = dialog.Input() >= 0 ? dialog.Input() : s.soundcardIn;
    const int out = dialog.Output() >= 0 ? dialog.Output() : s.soundcardOut;
    engine.SetPracticeIndex(devices.practiceIndex);
    if (ClassifyDevices(in, out, devices.practiceIndex) == DeviceChoice::kMixed) {
      // Refused here: at the next start it would end the program.
      ui.ShowMessage(kMixedChoiceText, kPracticeBandCaption, MessageKind::kWarning);
      return;
    }
    s.soundcardIn = in;
    s.soundcardOut = out;
    // New devices always bring the station back to receiving, its radio unkeyed.
    if (station.State() != LinkState::kReceiving) station.Command(kIdRx);
    engine.BringUp();
    window.OnFocusTxBox();
  };

  InstallHelpPages(folder / "Help");
  if (!station.Start()) {
    if (!engine.Failed()) {
      QMessageBox::warning(nullptr, QStringLiteral("DALMIRE"),
                           QString::fromStdString(station.StartError()));
    }
    engine.ShutDown();
    return 1;
  }
  if (fatal) {
    keyer.UnkeyRadio();
    keyer.Close();
    engine.ShutDown();
    return 1;
  }

  // File > "Record receive audio": exactly what the receiver is given, into the station's
  // folder under the time it began.
  ReceiveRecorder recorder;
  std::filesystem::path recording;
  station.SetReceiveTap(&recorder);
  window.onRecordReceive = [&](bool on) {
    if (!on) {
      recorder.Stop();
      ui.ShowMessage("The receive audio is in " + recording.string() + " (" +
                         std::to_string(recorder.Written() / 12000) + " s).",
                     "Record receive audio", MessageKind::kInformation);
      return false;
    }
    const LocalTime t = clock.Now();
    char name[64];
    std::snprintf(name, sizeof name, "receive-%04d%02d%02d-%02d%02d%02d.wav", t.year, t.month,
                  t.day, t.hour, t.minute, t.second);
    recording = folder / name;
    std::string error;
    if (!recorder.Start(recording, &error)) {
      ui.ShowMessage("Cannot record to " + recording.string() + ": " + error,
                     "Record receive audio", MessageKind::kWarning);
      return false;
    }
    return true;
  };

  window.UpdateTitle();
  window.AttachMenuBar();
  PlaceWindow(window, station.Settings());
  window.show();
  window.OnFocusTxBox();

  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const std::string note = engine.Watch();
    if (note.empty()) return;
    std::fprintf(stderr, "dalmire: %s\n", note.c_str());
    window.setWindowTitle(QString::fromStdString(note));
    // The title says it while the outage lasts; the operator's own title comes back after.
    if (!engine.InOutage()) window.UpdateTitle();
  });
  watch.start(kAudioWatchPeriodMs);

  bool closed = false;
  window.onClose = [&] {
    if (closed) return true;
    closed = true;
    ui.CancelDialogs();
    station.Shutdown(FrameOf(window));
    engine.ShutDown();
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
  };

  // SIGTERM, SIGINT and SIGHUP close the window as the operator would, so the setup file
  // is written and the radio unkeyed.
  std::unique_ptr<QSocketNotifier> stopNotifier;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
    stopNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, [&] {
      char byte = 0;
      [[maybe_unused]] const ssize_t n = read(signalPipe[0], &byte, 1);
      ArmShutdownWatchdog(1800,
                          "dalmire: the sound system did not let go in time; ended without it\n");
      window.close();
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
  }

  const int code = QApplication::exec();
  if (fatal || !closed) {
    // The sound card is gone: end at once, but never leave the transmitter keyed.
    keyer.UnkeyRadio();
    keyer.Close();
    engine.ShutDown();
  }
  ui.CloseAlerts();
  station.SetReceiveTap(nullptr);
  recorder.Stop();
  station.DrainRequests();
  return fatal ? 1 : code;
}

}  // namespace dalmire
