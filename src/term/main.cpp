// dalmire-station: the whole station in a terminal, for headless and unattended use. The
// main loop here is the station's GUI thread: timers, queued requests, typed lines and
// signals all meet in it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "api/api_server.h"
#include "audio/audio_engine.h"
#include "audio/receive_recorder.h"
#include "audio/station_audio.h"
#include "base/file_io.h"
#include "dalmire/version.h"
#include "modem/cp1252.h"
#include "rig/keying_setup.h"
#include "rig/radio_keying.h"
#include "rig/serial_port.h"
#include "station/control_ids.h"
#include "station/settings_file.h"
#include "station/station.h"
#include "term/pane_printer.h"
#include "term/term_commands.h"
#include "term/term_radio.h"
#include "term/terminal_text.h"
#include "term/terminal_ui.h"
#include "term/typed_lines.h"
#include "wiring/api_start.h"
#include "wiring/help_files.h"
#include "wiring/shutdown_watchdog.h"
#include "wiring/station_api.h"
#include "wiring/station_wiring.h"

namespace dalmire {
namespace {

constexpr int kDrainPeriodMs = 10;
constexpr std::int64_t kAudioWatchPeriodMs = 250;
constexpr std::size_t kLongestLine = 65536;

// Standard output and standard error reach the same terminal or file.
bool OneScreen() {
  struct stat out {};
  struct stat err {};
  return fstat(1, &out) == 0 && fstat(2, &err) == 0 && out.st_dev == err.st_dev &&
         out.st_ino == err.st_ino;
}

int TerminalColumns() {
  winsize size{};
  return ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

int ListDevices() {
  const StationDeviceList list = ListStationDevices();
  if (!list.libraryError.empty()) {
    std::cerr << kProgramName << ": no sound card devices: " << list.libraryError << '\n';
  }
  for (const auto& d : list.devices) {
    std::cout << d.index << '\t' << d.name << "\tin=" << d.maxInputChannels
              << " out=" << d.maxOutputChannels << '\n';
  }
  return 0;
}

void ShowDevices(StatusWriter& status, const StationSettings& settings) {
  const StationDeviceList list = ListStationDevices();
  std::string text = "[Sound devices] input " + std::to_string(settings.soundcardIn) + ", output " +
                     std::to_string(settings.soundcardOut) +
                     " (SoundcardIn and SoundcardOut in the setup file)\n";
  for (const auto& d : list.devices) {
    text += std::to_string(d.index) + '\t' + TerminalText(d.name) + '\n';
  }
  status.Block(text);
}

void ShowHeard(Station& station, StatusWriter& status) {
  const HeardList& heard = station.Panes().Heard();
  std::string text;
  for (std::size_t i = 0; i < heard.Count(); ++i) {
    if (!text.empty()) text += ", ";
    text += heard.Entry(i);
  }
  status.Message("Heard", text.empty() ? "nobody yet" : text);
}

const std::string& IdentityField(Station& station, int command) {
  const StationSettings& s = station.Settings();
  return command == kCmdCallsign  ? s.callsign
         : command == kCmdLocator ? s.locatorPower
                                  : s.qtcMessage;
}

const char* IdentityName(int command) {
  return command == kCmdCallsign  ? "call sign"
         : command == kCmdLocator ? "locator and power"
                                  : "station message";
}

// As the identity dialog's OK, then saved at once: an unattended station may never be shut
// down in order.
void SetIdentity(Station& station, StatusWriter& status, int command, std::string_view cp1252) {
  station.SetIdentityField(command, cp1252);
  const bool saved = station.SaveSetup(FrameOfSettings(station.Settings()));
  status.Note(std::string(IdentityName(command)) + " now \"" +
              TerminalText(IdentityField(station, command)) + "\"" +
              (saved ? ", saved in " + std::string(kSetupFileName)
                     : "; the setup file is not written, so only for this run"));
}

class MainLoop {
 public:
  MainLoop(Station& station, StationAudio& engine, SteadyScheduler& scheduler, TerminalUi& ui,
           PanePrinter& printer, StatusWriter& status, int signalFd, TermRadio& radio)
      : lines_(station, status),
        radio_(radio),
        station_(station),
        engine_(engine),
        scheduler_(scheduler),
        ui_(ui),
        printer_(printer),
        status_(status),
        signalFd_(signalFd) {}

  // A network client's lines join the operator's, in one queue.
  TypedLines& Lines() { return lines_; }
  void SetApi(StationApi* api) { api_ = api; }

  // Runs until a signal, "/quit" or a fatal audio failure of `wiring`.
  void Run(const StationWiring& wiring) {
    while (!quit_ && !wiring.Fatal()) {
      int timeout = kDrainPeriodMs;
      if (const auto next = scheduler_.UntilNextTick()) {
        timeout = static_cast<int>(std::min<std::int64_t>(timeout, *next));
      }
      pollfd fds[2] = {{signalFd_, POLLIN, 0}, {stdinOpen_ ? 0 : -1, POLLIN, 0}};
      const int ready = poll(fds, 2, timeout);
      if (ready < 0 && errno != EINTR) break;
      if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
        signalfd_siginfo info{};
        if (read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
          status_.Note(std::string("shutting down on ") + sigabbrev(info.ssi_signo));
        }
        ArmShutdownWatchdog(kShutdownLimitMs, "dalmire-station");
        quit_ = true;
      }
      if (ready > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
        ReadInput();
      }
      scheduler_.FireDue();
      station_.DrainRequests();
      lines_.Poll();
      if (api_ != nullptr) api_->Poll(MonotonicMs());
      radio_.Poll(MonotonicMs());
      printer_.Flush();
      if (const std::int64_t now = MonotonicMs(); now - lastWatch_ >= kAudioWatchPeriodMs) {
        lastWatch_ = now;
        if (const std::string note = engine_.Watch(); !note.empty()) status_.Note(note);
      }
    }
    if (const std::size_t waiting = lines_.Waiting(); waiting > 0) {
      status_.Note(std::to_string(waiting) + " typed line" + (waiting == 1 ? "" : "s") +
                   " not sent");
    }
  }

 private:
  static const char* sigabbrev(unsigned signal) {
    switch (signal) {
      case SIGINT:
        return "SIGINT";
      case SIGTERM:
        return "SIGTERM";
      case SIGHUP:
        return "SIGHUP";
      default:
        return "a signal";
    }
  }

  void ReadInput() {
    char chunk[4096];
    const ssize_t n = read(0, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      if (!pending_.empty()) Line(std::exchange(pending_, {}));
      stdinOpen_ = false;
      status_.Note("end of input; the station runs on until SIGINT or SIGTERM");
      return;
    }
    pending_.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
      Line(pending_.substr(start, nl - start));
      if (quit_) return;
    }
    pending_.erase(0, start);
    // A line without end is taken in pieces rather than held without bound.
    if (pending_.size() >= kLongestLine) Line(std::exchange(pending_, {}));
  }

  void Line(const std::string& line) {
    const LineAction action = ParseLine(line);
    switch (action.kind) {
      case LineAction::Kind::kType:
        // Each line its own transmission, after those typed before it.
        lines_.Add(action.text);
        return;
      case LineAction::Kind::kClear: {
        const std::size_t dropped = lines_.Clear();
        status_.Note(dropped == 0 ? "/clear: no typed line waits"
                                  : "/clear: " + std::to_string(dropped) + " typed line" +
                                        (dropped == 1 ? "" : "s") + " dropped");
        return;
      }
      case LineAction::Kind::kCommand:
        station_.Command(action.id);
        return;
      case LineAction::Kind::kHeard:
        ShowHeard(station_, status_);
        return;
      case LineAction::Kind::kOk:
        if (!ui_.CloseOldestAlert()) status_.Note("no alert is open");
        return;
      case LineAction::Kind::kQuit:
        quit_ = true;
        return;
      case LineAction::Kind::kHelp:
        status_.Block(LineHelp());
        return;
      case LineAction::Kind::kTestPtt:
        radio_.TestPtt(MonotonicMs());
        return;
      case LineAction::Kind::kFreq:
        radio_.ShowDial();
        return;
      case LineAction::Kind::kIdentity:
        if (action.text.empty()) {
          status_.Note(std::string(IdentityName(action.id)) + " \"" +
                       TerminalText(IdentityField(station_, action.id)) + "\"");
        } else {
          SetIdentity(station_, status_, action.id, action.text);
        }
        return;
      case LineAction::Kind::kError:
        status_.Note(action.text);
        return;
    }
  }

  TypedLines lines_;
  TermRadio& radio_;
  Station& station_;
  StationAudio& engine_;
  SteadyScheduler& scheduler_;
  TerminalUi& ui_;
  PanePrinter& printer_;
  StatusWriter& status_;
  int signalFd_;
  bool stdinOpen_ = true;
  bool quit_ = false;
  StationApi* api_ = nullptr;
  std::int64_t lastWatch_ = 0;
  std::string pending_;
};

// The device named on the command line, or none when none is named; false when there is no
// such device.
bool ChooseDevice(const TermOptions& options, const StationDeviceList& devices,
                  StatusWriter& status, std::optional<int>& device) {
  if (!options.device) return true;
  device = *options.device == "practice" ? devices.practiceIndex
                                         : FindAudioDevice(devices.devices, *options.device);
  if (!device) {
    status.Note("no sound device " + TerminalText(*options.device) + "; --list-devices shows them");
    return false;
  }
  return true;
}

// False when the recording asked for cannot begin.
bool StartRecording(const TermOptions& options, ReceiveRecorder& recorder, Station& station,
                    StatusWriter& status) {
  if (!options.recordRx) return true;
  recorder.SetOnFailure([&status](const std::string& why) { status.Note(why); });
  std::string error;
  if (!recorder.Start(*options.recordRx, &error)) {
    status.Note("cannot record to " + TerminalText(*options.recordRx) + ": " + error);
    return false;
  }
  station.SetReceiveTap(&recorder);
  return true;
}

// What the command line sets once the station has started, and the first notes.
void ApplyStartOptions(const TermOptions& options, Station& station, StationAudio& engine,
                       StatusWriter& status) {
  if (options.speedCommand) station.Command(*options.speedCommand);
  if (options.call) SetIdentity(station, status, kCmdCallsign, Utf8ToCp1252(*options.call));
  if (options.locator) SetIdentity(station, status, kCmdLocator, Utf8ToCp1252(*options.locator));
  if (options.cq) SetIdentity(station, status, kCmdEditQtcMessage, Utf8ToCp1252(*options.cq));
  station.Modem().deepReceiver = options.deepReceiver;
  status.Note("receiving as " + TerminalText(station.Settings().callsign) + " in " +
              TerminalText(std::filesystem::current_path().string()) +
              "; /help lists the commands");
  if (station.Settings().callsign == StationSettings{}.callsign) {
    status.Note("no call sign yet: start with --call CALL --locator LOC, or type /call CALL");
  }

  if (engine.OnPracticeBand()) {
    status.Note("on the practice band (simulated): the robot Q0BOT answers; try typing Q0BOT?");
  }
}

void EndStation(StationWiring& wiring, StatusWriter& status) {
  if (wiring.Fatal()) {
    // The sound card is gone: end at once, as after the message box.
    wiring.Abandon();
  } else {
    const StationSettings& s = wiring.station().Settings();
    wiring.ShutDown(FrameOfSettings(s));
  }
  ReceiveRecorder& recorder = wiring.recorder();
  wiring.Finish([&] {
    if (recorder.Dropped() > 0) {
      status.Note("the receive recording misses " + std::to_string(recorder.Dropped()) +
                  " samples the disk could not take in time");
    }
  });
}

// The network interface on the address the operator named, with TLS where files are given.
std::optional<std::string> StartApi(const TermOptions& options, api::ApiServer& server,
                                    StatusWriter& status) {
  std::string url;
  std::string warning;
  const std::optional<std::string> failed = StartApiServer(
      server, {*options.api, options.apiCertificate, options.apiKey, options.apiInsecure},
      std::filesystem::current_path(), &url, &warning);
  if (failed) return "--api: " + *failed;
  if (!warning.empty()) status.Note(warning);
  status.Note("network interface on " + url +
              " (the tokens are in api-watch.token and api-operate.token)");
  return std::nullopt;
}

int Run(const TermOptions& options, int signalFd) {
  StatusWriter status(std::cerr);

  const StationDeviceList devices = ListStationDevices();
  std::optional<int> device;
  if (!ChooseDevice(options, devices, status, device)) return 2;

  TerminalUi ui(status, isatty(2) == 1);
  SteadyScheduler scheduler;
  StationWiring::Config wiringConfig;
  wiringConfig.folder = std::filesystem::current_path();
  wiringConfig.device = device;
  if (const AudioDevice* chosen = device ? devices.At(*device) : nullptr) {
    wiringConfig.deviceKey = chosen->Key();
  }
  wiringConfig.practiceIndex = devices.practiceIndex;
  if (options.practiceFallback) {
    wiringConfig.onPracticeFallback = [&](const std::string& why) { status.Note(why); };
  }
  StationWiring wiring(ui, scheduler, std::move(wiringConfig));
  Station& station = wiring.station();
  StationAudio& engine = wiring.audio();
  InstallHelpPages(std::filesystem::current_path() / "Help");
  if (!StartRecording(options, wiring.recorder(), station, status)) return 2;
  PanePrinter printer(std::cout, isatty(1) == 1, status, TerminalColumns);
  station.Panes().SetView(&printer);
  // The network interface, when asked for: before the sound starts, so that a port taken
  // or a key missing ends the start with its reason.
  api::ApiServer apiServer;
  MainLoop* loopForApi = nullptr;
  StationApi stationApi(
      station, apiServer,
      {.send = [&](std::string line) { loopForApi->Lines().Add(std::move(line)); },
       .acknowledge = [&](std::uint64_t alert) { return ui.CloseAlert(alert); },
       .setIdentity =
           [&](int command, const std::string& cp1252) {
             SetIdentity(station, status, command, cp1252);
           },
       .note =
           [&](const std::string& line) {
             status.Note(line);
             NoteInMessageLog(station, line);
           }});
  TeeView printerAndApi(printer, stationApi);
  // However Run ends, no alert or note tells the interface after it is gone.
  struct HooksCleared {
    TerminalUi& ui;
    StatusWriter& status;
    ~HooksCleared() {
      ui.SetAlertHooks({}, {});
      status.SetObserver({});
    }
  } hooksCleared{ui, status};
  if (options.api) {
    ui.SetAlertHooks(
        [&](std::uint64_t id, const std::string& text) { stationApi.AlertOpened(id, text); },
        [&](std::uint64_t id) { stationApi.AlertClosed(id); });
    if (const std::optional<std::string> error = StartApi(options, apiServer, status)) {
      status.Note(*error);
      station.Panes().SetView(nullptr);
      return 2;
    }
    apiServer.SetHello(stationApi.Hello());
    station.Panes().SetView(&printerAndApi);
    status.SetObserver(
        [&](std::string_view caption, std::string_view line) { stationApi.Note(caption, line); });
  }
  if (OneScreen()) status.ShareScreen(&printer);
  TermRadio radio(station, wiring.keyer(), ui, status, options);
  station.Opts().txLimitMs = radio.TxLimitMinutes() * 60000;
  ui.onKeyingDialog = [&] { radio.OpenKeying(); };
  ui.onSoundcardDialog = [&] { ShowDevices(status, station.Settings()); };

  if (!wiring.Start([&](const std::string& error) { status.Note(error); })) {
    status.ShareScreen(nullptr);
    station.Panes().SetView(nullptr);
    return 1;
  }
  ApplyStartOptions(options, station, engine, status);
  apiServer.SetHello(stationApi.Hello());  // the call and locator the options set

  MainLoop loop(station, engine, scheduler, ui, printer, status, signalFd, radio);
  loopForApi = &loop;
  if (options.api) loop.SetApi(&stationApi);
  loop.Run(wiring);
  loop.SetApi(nullptr);
  ui.SetAlertHooks({}, {});  // an alert still open closes after the interface is gone
  status.SetObserver({});
  apiServer.Stop();

  EndStation(wiring, status);
  printer.Finish();
  status.ShareScreen(nullptr);
  station.Panes().SetView(nullptr);
  // A recording asked for and lost is a failure, told above.
  return wiring.Fatal() || wiring.recorder().Failed() ? 1 : 0;
}

}  // namespace
}  // namespace dalmire

int main(int argc, char** argv) {
  using namespace dalmire;
  if (AnswerVersion(argc, argv, kProgramName)) return 0;
  std::string error;
  const auto options = ParseArguments(argc - 1, argv + 1, &error);
  if (!options) {
    std::cerr << kProgramName << ": " << error << "\n\n" << Usage();
    return 2;
  }
  if (options->help) {
    std::cout << Usage();
    return 0;
  }
  if (options->version) {
    std::cout << kProgramName << ' ' << kVersion << '\n';
    return 0;
  }
  if (options->listDevices) return ListDevices();
  if (options->adif) return WriteAdif(*options);

  // Signals arrive through a descriptor in the main loop; blocked here, before any audio or
  // alert thread exists, so that no other thread takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  if (signalFd < 0) {
    std::cerr << kProgramName << ": cannot watch for signals\n";
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  // The watchdog starts the moment a stop signal arrives, even while the main loop is held
  // up by the sound system; the loop still reads the signal and shuts down in order.
  std::thread([signalFd] {
    pollfd fd{signalFd, POLLIN, 0};
    while (poll(&fd, 1, -1) < 0 && errno == EINTR) {
    }
    if ((fd.revents & POLLIN) != 0) ArmShutdownWatchdog(kShutdownLimitMs, "dalmire-station");
  }).detach();

  // The station never uses a JACK server; probing for one must not start it.
  setenv("JACK_NO_START_SERVER", "1", 0);
  // Qt Serial Port wants an event dispatcher on the thread that owns the port.
  QCoreApplication app(argc, argv);
  const int code = Run(*options, signalFd);
  close(signalFd);
  return code;
}
