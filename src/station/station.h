// One run of the station: every piece of state, the two audio callbacks, and everything
// the station window's controls, menus and timers do. Front ends (the Qt window, the
// terminal) provide the environment and show the panes; they hold no station logic.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/program_title.h"
#include "image/image_receiver.h"
#include "image/image_transmitter.h"
#include "messaging/directed_receiver.h"
#include "messaging/identity.h"
#include "messaging/service_host.h"
#include "modem/modem_settings.h"
#include "modem/receiver.h"
#include "modem/transmit_modulator.h"
#include "station/control_ids.h"
#include "station/environment.h"
#include "station/folder_lock.h"
#include "station/modem_pane_adapter.h"
#include "station/options.h"
#include "station/panes.h"
#include "station/record_thread.h"
#include "station/settings_file.h"
#include "station/station_messaging.h"
#include "station/station_paths.h"

namespace dalmire {

enum class LinkState { kReceiving, kTransmitting, kPaused };

inline constexpr const char* kTitleBase = kBlankProgramTitle;
inline constexpr char kVersionDate[] = "15 December 2026";
inline constexpr char kTxLimitCaption[] = "Transmit limit";

// Pictures asked for over the air; the picture windows read them.
struct ImageRequests {
  std::atomic<ImageMode> mode{ImageMode::kNone};
  std::atomic<bool> webcamSendAllowed{false};
  std::atomic<bool> remoteWebcamRequest{false};
  void SetRemoteName(std::string name) {
    std::lock_guard lock(mutex);
    remoteName = std::move(name);
  }
  std::string RemoteName() const {
    std::lock_guard lock(mutex);
    return remoteName;
  }

 private:
  mutable std::mutex mutex;
  std::string remoteName;
};

struct StationEnvironment {
  AudioIo& audio;
  RadioKeyer& radio;
  Scheduler& scheduler;
  Clock& clock;
  OperatorUi& ui;
};

class Station : public RequestHandler, public TimerTarget {
 public:
  Station(StationEnvironment env, std::filesystem::path workingFolder);
  ~Station() override;
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // The start-up sequence. False when the station cannot run here (the reason is in
  // StartError(): a folder whose paths are too long, or audio that would not start).
  bool Start();
  const std::string& StartError() const { return startError_; }
  // The shutdown sequence; `frame` is the window's outer rectangle to remember.
  void Shutdown(const WindowRect& frame);

  // Audio callbacks (audio threads).
  void TransmitCallback(float* interleavedStereo, int frames);
  void ReceiveCallback(const float* interleavedStereo, int frames);
  // GUI thread; the tap must outlive its setting (set nullptr before destroying it).
  void SetReceiveTap(ReceiveTap* tap) { receiveTap_.store(tap, std::memory_order_release); }

  // GUI thread: the ticks of the station's own timers.
  void OnTimer(TimerId id) override;
  // Every command of the controls, menus and pop-ups, by identifier.
  void Command(int id);
  // Applies what other threads asked of the panes and controls.
  std::size_t DrainRequests() { return panes_.Drain(); }

  // RequestHandler: posted clicks and commands arrive here.
  void OnClick(int control) override { Command(control); }
  void OnCommand(int command) override { Command(command); }
  void OnStationOp(const StationOp& op, std::string_view text) override;

  // The identity dialogs' OK without the dialog (the call sign 4050, the locator 4053, the
  // QTC message): `text` cut to the field's size, without line breaks, and all that follows
  // from it at once (addressing, the locator's PROP text, the title and the listings).
  // False for any other command.
  bool SetIdentityField(int commandId, std::string_view text);
  // Writes the setup file now, unless it is not the station's to write (see Start);
  // false when it was not written.
  bool SaveSetup(const WindowRect& frame);

  // Transmit and receive control.
  void TransmitCommand();
  void ReceiveCommand();
  void PauseCommand();
  void ArmSendWhenClear(int periodMs);
  // Drops the transmit text that waits for a clear channel, as giving up does.
  void CancelSendWhenClear();
  int RandomDelay();

  // State, for the front ends and tests.
  LinkState State() const { return linkState_.load(std::memory_order_relaxed); }
  StationPanes& Panes() { return panes_; }
  StationSettings& Settings() { return settings_; }
  const StationPaths& Paths() const { return paths_; }
  Options& Opts() { return options_; }
  ModemSettings& Modem() { return modem_; }
  ModemFlags& Flags() { return flags_; }
  // Active mode and the text colour option, read on the audio threads.
  const StationFlags& Switches() const { return switches_; }
  bool ActiveMode() const { return switches_.activeMode.load(std::memory_order_relaxed); }
  // Active mode also chooses how the receiver averages its level.
  void SetActiveMode(bool on);
  Receiver& Rx() { return *receiver_; }
  std::string WindowTitle() const;
  std::string TitleFor(const std::string& callsign) const;
  bool IsChecked(int commandId) const;  // menu marks
  int BusyCount() const { return busyCount_; }
  bool SoundingOn() const { return soundingOn_; }
  bool PropOn() const { return propOn_; }
  const std::string& PropText() const { return propText_; }
  std::uint8_t CallsignCrc() const { return callsignCrc_; }
  bool EmergencySave() const { return emergencySave_.load(std::memory_order_relaxed); }
  int MessageFlag() const { return messageFlag_.load(std::memory_order_relaxed); }
  // Set by the file service when it has stored a message (it then posts a click of
  // MSG_RX).
  void SetMessageFlag(int value) { messageFlag_.store(value, std::memory_order_relaxed); }
  void SetMessageFile(std::filesystem::path file) { messageFile_ = std::move(file); }

  const StationEnvironment& Env() const { return env_; }
  DirectedReceiver& Directed() { return *directed_; }
  // Writes tone records off the receive audio thread; Flush() waits for those queued.
  RecordThread& Records() { return records_; }
  ImageRequests& Images() { return images_; }
  ImageTransmitter& PictureTransmitter() { return imageTx_; }
  ImageReceiver& PictureReceiver() { return imageRx_; }
  // Rows sent of the picture on the air (for the send window's progress strip); -1 idle.
  int PictureProgress() const { return pictureProgress_.load(std::memory_order_relaxed); }
  // Opens an alert window on a thread of its own; its acknowledgement is queued when the
  // operator closes it.
  void OpenAlertWindow(std::string call, std::string windowText);
  int AlertAckDelay() const;
  // Alert windows still open or being acknowledged.
  std::size_t OpenAlerts() const;

  // Operations offered to the messaging layer.
  void SwitchSelcalOn();
  void ClearEmergencySave();
  void RebuildListings();
  void WriteListingsIfCalled();
  // The same from the receive path: the rewrite is queued to the file writer's thread.
  void PostListingsIfCalled();
  // The telemetry file and the listings under their names with and without the call sign.
  bool KeptByStation(std::string_view name) const;
  // Called when the operator switches Active mode off (a frame being collected is dropped).
  void SetSelcalOffHook(std::function<void()> hook) { onSelcalOff_ = std::move(hook); }
  // Every frame received, on this thread once its requests are drained: the sender, the
  // S/N figure at its header and the frame's text (Windows-1252).
  using FrameObserver =
      std::function<void(std::string_view sender, int snrFigure, std::string_view text)>;
  void SetFrameObserver(FrameObserver observer) { frameObserver_ = std::move(observer); }

 private:
  bool ChannelClear() const;
  bool SignalAboveSquelch() const;
  void ShowLinkPictures(PictureState tx, PictureState rx, PictureState pause);
  void KeyRadio();
  void UnkeyRadio();
  void SendWhenClearTick();
  void TelemetryTick();
  void TxLimitTick();
  void ClockTick();
  void SoundingTick();
  void InsertSoundingText();
  void ToggleSelcal();
  void ToggleSave();
  void ToggleSound();
  void ToggleMessage();
  void InsertStored(int lampControl, const std::string& text);
  bool MenuCommand(int id);
  struct MenuAction;
  static const MenuAction* FindMenuAction(int id);
  void SetDisplayPeriod(int ms);
  void EditDialog(int id);
  // What an identity dialog edits, and how many bytes the field holds.
  struct IdentityField {
    std::string* value;
    std::size_t limit;
  };
  IdentityField IdentityFieldOf(int id);
  void StoreIdentityField(int id, std::string_view text);
  void ClearHeardLog();
  void FileToSend();
  void InsertCommandCharacter(char c);
  void SelectAll(PaneId pane);
  void UpdateTitle();
  void UpdateIdentity();
  void OfferHeard(std::string_view call);
  void JoinAlerts(bool all);

  StationEnvironment env_;
  std::filesystem::path workingFolder_;
  std::string startError_;
  std::string setupProblem_;  // why the setup file is not ours to write, if it is not
  FolderLock folderLock_;     // held from Start to the end of the station

  ModemSettings modem_;
  ModemFlags flags_;
  StationFlags switches_;
  StationPanes panes_;
  ModemPaneAdapter adapter_;
  TransmitModulator modulator_;
  std::unique_ptr<Receiver> receiver_;
  SharedIdentity identity_;
  StationMessaging messaging_{*this};
  // A record that cannot be written is told in the directed pane, through the request queue.
  RecordThread records_{[this](std::string_view text) { messaging_.AppendDirected(text); }};
  std::unique_ptr<DirectedReceiver> directed_;
  ImageRequests images_;
  // The picture transmitter's notices, carried to the GUI thread without waiting.
  struct ImageHost final : ImageTransmitHost {
    explicit ImageHost(Station& s) : station(s) {}
    bool StationReceiving() override { return station.State() == LinkState::kReceiving; }
    void LineSent(int progressRow, bool lastLines) override;
    void PictureDone() override;
    Station& station;
  };
  ImageHost imageHost_{*this};
  ImageTransmitter imageTx_{modem_, flags_, images_.mode, imageHost_};
  ImageReceiver imageRx_{modem_, flags_};
  struct AlertThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  static constexpr std::size_t kMaxOpenAlerts = 8;
  mutable std::mutex alertMutex_;
  std::vector<AlertThread> alerts_;

  StationSettings settings_;
  StationPaths paths_;
  Options options_;
  std::string title_;

  std::atomic<LinkState> linkState_{LinkState::kReceiving};
  std::atomic<bool> emergencySave_{false};
  std::atomic<ReceiveTap*> receiveTap_{nullptr};
  std::uint8_t callsignCrc_ = 0;
  std::string propText_;
  bool propOn_ = false;
  bool soundingOn_ = false;
  int busyCount_ = 0;
  std::atomic<int> messageFlag_{0};
  std::atomic<int> pictureProgress_{-1};
  std::function<void()> onSelcalOff_;
  FrameObserver frameObserver_;
  mutable std::mutex listingMutex_;  // listing names change on the GUI thread
  std::filesystem::path messageFile_;
  bool started_ = false;
};

}  // namespace dalmire
