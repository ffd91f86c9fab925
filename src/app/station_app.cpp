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
#include <QSocketNotifier>
#include <QTimer>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/picture_window_factory.h"
#include "app/qt_operator_ui.h"
#include "app/qt_scheduler.h"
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

int RunStationWindow(const WindowOptions& options) {
  const std::filesystem::path folder = std::filesystem::current_path();
  QtOperatorUi ui;
  ui.workingFolder = folder;
  QtScheduler scheduler;
  // Hamlib and VOX are remembered in a file of our own beside the setup file.
  const std::filesystem::path rigFile = folder / kRigFileName;
  std::vector<std::string> rigNotes;
  RigSettings rig = LoadRigSettings(rigFile, &rigNotes);
  StationWiring::Config wiringConfig;
  wiringConfig.folder = folder;
  wiringConfig.onFatal = [] { QCoreApplication::exit(1); };
  if (options.practiceFallback) {
    wiringConfig.onPracticeFallback = [&](const std::string& why) {
      std::string text = why;
      if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
      text += ".\n\nThe robot station Q0BOT answers there: type Q0BOT? and press Enter.";
      ui.ShowMessage(text, kPracticeBandCaption, MessageKind::kInformation);
    };
  }
  StationWiring wiring(ui, scheduler, std::move(wiringConfig));
  Station& station = wiring.station();
  StationAudio& engine = wiring.audio();
  RadioKeying& keyer = wiring.keyer();
  keyer.way = rig.way;
  if (rig.way == KeyingWay::kHamlib && rig.model > 0) {
    keyer.hamlib.Configure({rig.model, rig.port, rig.speed});
  }

  MainWindow window(station);
  ui.SetWindow(&window);
  scheduler.SetAfterTick([&](TimerId id) { window.TimerTicked(id); });
  QtPictureWindows pictures(station, &window, ui);
  ui.onPictureWindow = [&](int command) { pictures.Open(command); };
  ui.ownLocator = [&] { return station.Settings().locatorPower; };

  station.Opts().txLimitMs = rig.txLimitMinutes * 60000;
  for (const auto& note : rigNotes) {
    std::fprintf(stderr, "dalmire: %s\n", note.c_str());
    ui.ShowMessage(note, std::string(kRigFileName), MessageKind::kWarning);
  }
  ui.onKeyingDialog = [&] {
    KeyingSetup logic(station.Settings(), keyer, rig, ui, ListSerialPorts(), OpenComPort);
    {
      PttCatDialog dialog(logic, window.isVisible() ? &window : nullptr, &keyer, &rig);
      dialog.exec();
    }
    logic.Closed();
    if (!SaveRigSettings(rigFile, rig)) {
      std::fprintf(stderr, "dalmire: cannot write %s\n", rigFile.c_str());
    }
    window.OnFocusTxBox();
  };
  ui.onSoundcardDialog = [&] {
    // Sources (and devices with inputs) for input, sinks (and devices with outputs) for
    // output, then the practice band in both.
    const StationDeviceList devices = ListStationDevices();
    std::vector<SoundcardDialog::Entry> inputs;
    std::vector<SoundcardDialog::Entry> outputs;
    for (const auto& d : devices.devices) {
      if (d.maxInputChannels > 0) inputs.push_back({d.index, d.name});
      if (d.maxOutputChannels > 0) outputs.push_back({d.index, d.name});
    }
    StationSettings& s = station.Settings();
    SoundcardDialog dialog(inputs, outputs, s.soundcardIn, s.soundcardOut, &window);
    if (dialog.exec() != QDialog::Accepted) return;
    const int in = dialog.Input() >= 0 ? dialog.Input() : s.soundcardIn;
    const int out = dialog.Output() >= 0 ? dialog.Output() : s.soundcardOut;
    engine.SetPracticeIndex(devices.practiceIndex);
    if (ClassifyDevices(in, out, devices.practiceIndex) == DeviceChoice::kMixed) {
      // Refused here: at the next start it would end the program.
      ui.ShowMessage(kMixedChoiceText, kPracticeBandCaption, MessageKind::kWarning);
      return;
    }
    std::string error;
    if (ClassifyDevices(in, out, devices.practiceIndex) == DeviceChoice::kSoundCard &&
        (in != s.soundcardIn || out != s.soundcardOut) &&
        !ProbeSoundCard(devices, in, out, &error)) {
      // Tried before it is taken: a pair that fails leaves the station on the devices it has.
      ui.ShowMessage("The sound device could not be opened (" + error +
                         "). The station stays on the devices it had.",
                     "SELECT SOUNDCARD", MessageKind::kWarning);
      return;
    }
    s.soundcardIn = in;
    s.soundcardOut = out;
    // New devices always bring the station back to receiving, its radio unkeyed.
    if (station.State() != LinkState::kReceiving) station.Command(kIdRx);
    engine.BringUp();
    window.OnFocusTxBox();
  };

  // SIGTERM, SIGINT and SIGHUP close the window as the operator would, so the setup file
  // is written and the radio unkeyed. During the start-up dialogs (a Test PTT may be keying
  // the radio) they cancel the dialogs, and the start ends in the same shutdown.
  bool stopAtStart = false;
  std::function<void()> onStopSignal = [&] {
    stopAtStart = true;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible()) d->reject();
    }
  };
  std::unique_ptr<QSocketNotifier> stopNotifier;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
    stopNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, [&] {
      char byte = 0;
      [[maybe_unused]] const ssize_t n = read(signalPipe[0], &byte, 1);
      ArmShutdownWatchdog(kShutdownLimitMs, "dalmire");
      onStopSignal();
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
  }

  InstallHelpPages(folder / "Help");
  if (!wiring.Start([](const std::string& error) {
        QMessageBox::warning(nullptr, QStringLiteral("DALMIRE"), QString::fromStdString(error));
      })) {
    return 1;
  }
  if (wiring.Fatal()) {
    wiring.Abandon();
    return 1;
  }
  if (stopAtStart) {
    // The window was never placed: its frame is the setup file's own.
    const StationSettings& s = station.Settings();
    wiring.ShutDown({s.windowX, s.windowY, s.windowX + s.windowWidth, s.windowY + s.windowHeight});
    ui.CloseAlerts();
    wiring.Finish();
    return 0;
  }

  // File > "Record receive audio": exactly what the receiver is given, into the station's
  // folder under the time it began.
  ReceiveRecorder& recorder = wiring.recorder();
  std::filesystem::path recording;
  recorder.SetOnFailure([&window, &ui](const std::string& why) {
    // From the recorder's thread: the message box opens on the GUI thread.
    QMetaObject::invokeMethod(
        &window,
        [&ui, why] { ui.ShowMessage(why + ".", "Record receive audio", MessageKind::kWarning); },
        Qt::QueuedConnection);
  });
  station.SetReceiveTap(&recorder);
  window.onRecordReceive = [&](bool on) {
    if (!on) {
      recorder.Stop();
      ui.ShowMessage("The receive audio is in " + recording.string() + " (" +
                         std::to_string(recorder.Written() / 12000) + " s).",
                     "Record receive audio", MessageKind::kInformation);
      return false;
    }
    const LocalTime t = wiring.clock().Now();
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

  // File > "Export heard log as ADIF…": the records carry no frequency, since the log keeps
  // none and today's dial says nothing of yesterday's stations.
  window.onExportAdif = [&] {
    const QString chosen =
        QFileDialog::getSaveFileName(&window, QStringLiteral("Export heard log as ADIF"),
                                     QString::fromStdString((folder / "heardlog.adi").string()),
                                     QStringLiteral("ADIF files (*.adi);;All files (*)"));
    if (chosen.isEmpty()) return;
    AdifOptions options;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    options.created = {now.date().year(), now.date().month(),  now.date().day(),
                       now.time().hour(), now.time().minute(), now.time().second()};
    options.stationCall = station.Settings().callsign;
    options.gridSquare = station.Settings().locatorPower.substr(0, 6);
    const std::filesystem::path target = chosen.toStdString();
    std::ostringstream out;
    AdifFileExport adif = ExportHeardLog(station.Paths().heardLogPath, out, options);
    // Written whole or not at all.
    if (adif.read && adif.written) adif.written = ReplaceFile(target, out.str());
    if (!adif.read || !adif.written) {
      const std::string why = !adif.read ? "Cannot read the heard log " +
                                               station.Paths().heardLogPath.string() + " (" +
                                               adif.error + ")."
                                         : "Cannot write " + target.string() + ".";
      ui.ShowMessage(why, "Export heard log as ADIF", MessageKind::kWarning);
      return;
    }
    std::ostringstream told;
    told << adif.records << " stations heard written to " << target.string() << '.';
    if (adif.skipped > 0) {
      told << ' ' << adif.skipped << " lines that are not heard records were skipped.";
    }
    ui.ShowMessage(told.str(), "Export heard log as ADIF", MessageKind::kInformation);
  };
  window.onTxLimit = [&] {
    bool ok = false;
    const int minutes = QInputDialog::getInt(
        &window, QStringLiteral("Transmit limit"),
        QStringLiteral("End any transmission that lasts longer than (minutes):"),
        rig.txLimitMinutes, 1, kLongestTxLimitMinutes, 1, &ok);
    if (!ok) return;
    rig.txLimitMinutes = minutes;
    station.Opts().txLimitMs = minutes * 60000;
    SaveRigSettings(rigFile, rig);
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

  // What the Hamlib worker has to say, and the dial after the title.
  QTimer rigWatch;
  bool telling = false;
  QObject::connect(&rigWatch, &QTimer::timeout, [&] {
    if (!telling) {
      telling = true;  // a message box runs its own loop, and this timer with it
      for (const auto& note : keyer.hamlib.TakeNotes()) {
        std::fprintf(stderr, "dalmire: %s\n", note.c_str());
        ui.ShowMessage(note, "Hamlib", MessageKind::kWarning);
      }
      telling = false;
    }
    if (engine.InOutage()) return;
    const auto dial = keyer.way == KeyingWay::kHamlib ? keyer.hamlib.Dial() : std::nullopt;
    window.SetDial(dial ? DialText(*dial) : std::string());
  });
  rigWatch.start(500);

  bool closed = false;
  window.onClose = [&] {
    if (closed) return true;
    closed = true;
    ui.CancelDialogs();
    wiring.ShutDown(FrameOf(window));
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
  };

  onStopSignal = [&] { window.close(); };

  const int code = QApplication::exec();
  // The sound card is gone: end at once, but never leave the transmitter keyed.
  if (wiring.Fatal() || !closed) wiring.Abandon();
  ui.CloseAlerts();
  wiring.Finish();
  return wiring.Fatal() ? 1 : code;
}

}  // namespace dalmire
