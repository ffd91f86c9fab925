// Transmit and receive control: the link state, framing, listen-before-transmit, the
// picture controls of the button row and the window timers.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "messaging/crc8.h"
#include "station/station.h"

namespace dalmire {

namespace {
// Time the QTC or QTH picture stays lit after InsertStored; the first kLamp tick puts it out.
constexpr int kLampPeriodMs = 100;
// Most bytes TelemetryTick takes from one file; the file is then removed, so anything beyond this
// goes with it.
constexpr std::size_t kTelemetryLimit = 20000;
constexpr Colour kStampGrey{128, 128, 128};
}  // namespace

// A lower level figure counts as the stronger signal here: with the squelch at 50, a level of 40
// makes this true and 60 makes ChannelClear true. At exactly 50 both are false, so TransmitCommand
// goes ahead while SendWhenClearTick still counts the channel as busy.
bool Station::SignalAboveSquelch() const {
  return receiver_->Decoder().SignalLevel() < receiver_->Decoder().SquelchLevel();
}

bool Station::ChannelClear() const {
  return receiver_->Decoder().SignalLevel() > receiver_->Decoder().SquelchLevel();
}

void Station::ShowLinkPictures(PictureState tx, PictureState rx, PictureState pause) {
  panes_.ShowPicture(kIdTx, tx);
  panes_.ShowPicture(kIdRx, rx);
  panes_.ShowPicture(kIdPause, pause);
}

void Station::KeyRadio() { env_.radio.KeyRadio(); }
void Station::UnkeyRadio() { env_.radio.UnkeyRadio(); }

// Does nothing when already transmitting or when the channel is in use, so a refused request
// leaves the typed text without a header. Otherwise it frames the text in the box, then switches
// the audio and keys the radio.
void Station::TransmitCommand() {
  if (State() == LinkState::kTransmitting || SignalAboveSquelch()) return;
  ShowLinkPictures(PictureState::kOn, PictureState::kOff, PictureState::kOff);
  linkState_ = LinkState::kTransmitting;

  const bool selcal = ActiveMode();
  // Each call puts its text in front of what is there, so the header is built back to front.
  // Checksum, ":", call sign and " \n" inserted in that order read " \nCALL:" followed by the
  // checksum and the typed text. Without selcal the checksum is left out.
  auto insertAtStart = [&](std::string_view text) {
    panes_.SetSelection(PaneId::kTxBox, 0, 0);
    panes_.InsertAtCaret(PaneId::kTxBox, text);
  };
  if (selcal) {
    callsignCrc_ = Crc8(settings_.callsign);
    insertAtStart(Crc8Hex(settings_.callsign));
  }
  insertAtStart(":");
  insertAtStart(settings_.callsign);
  panes_.SetTxText(panes_.Tx().Text());
  insertAtStart(" \n");
  panes_.CaretToEnd(PaneId::kTxBox);
  panes_.InsertAtCaret(PaneId::kTxBox, selcal ? std::string_view("  \b  ") : "\n ");
  panes_.ScrollCaretIntoView(PaneId::kTxBox);
  panes_.FocusTxBox();

  env_.audio.AudioToTransmit();
  KeyRadio();
  env_.scheduler.StopTimer(TimerId::kDisplay);
  // An unattended station must never stay on the air: text fed in without end, a sounding
  // loop or a picture that never finishes all end here.
  if (options_.txLimitMs > 0) {
    // A limit of zero or less means no limit. ReceiveCommand and PauseCommand stop this timer, so
    // the time counts for one transmission only.
    env_.scheduler.StartTimer(TimerId::kTxLimit, options_.txLimitMs, *this);
  }
}

// The early return keeps a repeated command from clearing an armed emergency save or restarting
// the display timer. The display timer stops while transmitting or paused, so it has to be started
// again here.
void Station::ReceiveCommand() {
  if (State() == LinkState::kReceiving) return;
  ShowLinkPictures(PictureState::kOff, PictureState::kOn, PictureState::kOff);
  panes_.ShowPicture(kIdSave, PictureState::kOff);
  linkState_ = LinkState::kReceiving;
  emergencySave_ = false;
  panes_.FocusTxBox();
  env_.audio.AudioToReceive();
  UnkeyRadio();
  env_.scheduler.StopTimer(TimerId::kTxLimit);
  env_.scheduler.StartTimer(TimerId::kDisplay, options_.displayPeriodMs, *this);
}

// Unlike ReceiveCommand this stops all audio and leaves the display timer off; a later
// ReceiveCommand brings both back.
void Station::PauseCommand() {
  if (State() == LinkState::kPaused) return;
  ShowLinkPictures(PictureState::kOff, PictureState::kOff, PictureState::kOn);
  panes_.ShowPicture(kIdSave, PictureState::kOff);
  linkState_ = LinkState::kPaused;
  emergencySave_ = false;
  panes_.FocusTxBox();
  env_.audio.AudioStopAll();
  UnkeyRadio();
  env_.scheduler.StopTimer(TimerId::kTxLimit);
  env_.scheduler.StopTimer(TimerId::kDisplay);
}

// The period is the time between tries, not one delay: SendWhenClearTick runs on each tick until
// it sends, gives up or the timer is stopped. Arming does not reset busyCount_.
void Station::ArmSendWhenClear(int periodMs) {
  env_.scheduler.StartTimer(TimerId::kSendWhenClear, periodMs, *this);
}

// The draw takes bits 16 to 30, because the low bits of such a generator repeat quickly. Started
// at 1 ms, the state becomes 1103527590, r is 16838, the remainder 1838 and the delay 2338 ms. The
// unsigned arithmetic wraps by design.
int Station::RandomDelay() {
  // Reseeded from the milliseconds since start, then one draw (a small LCG is enough:
  // only the spread of 500 to 3499 ms matters).
  std::uint32_t state = static_cast<std::uint32_t>(env_.scheduler.MillisecondsSinceStart());
  state = state * 1103515245u + 12345u;
  const std::uint32_t r = (state >> 16) & 0x7FFF;
  return 500 + static_cast<int>(r % 3000);
}

// Ends the wait with the same timer, count and text steps as the give-up branch of
// SendWhenClearTick, but does not move the focus or scroll.
void Station::CancelSendWhenClear() {
  env_.scheduler.StopTimer(TimerId::kSendWhenClear);
  busyCount_ = 0;
  panes_.SetSelection(PaneId::kTxBox, 0, panes_.PaneLength(PaneId::kTxBox));
  panes_.InsertAtCaret(PaneId::kTxBox, "");
}

void Station::SendWhenClearTick() {
  if (ChannelClear()) {
    panes_.Requests().PostClick(kIdTx);
    env_.scheduler.StopTimer(TimerId::kSendWhenClear);
    // The next request waits through busy ticks of its own, not what is left of these.
    busyCount_ = 0;
    return;
  }
  // The old count is compared, so the station gives up on busy tick replyRetries + 1: with 3
  // retries, ticks one to three see 0, 1 and 2, and the fourth sees 3.
  const int old = busyCount_++;
  if (old == options_.replyRetries) {
    // Give up: the queued text goes, together with anything typed since.
    busyCount_ = 0;
    env_.scheduler.StopTimer(TimerId::kSendWhenClear);
    panes_.FocusTxBox();
    panes_.SetSelection(PaneId::kTxBox, 0, panes_.PaneLength(PaneId::kTxBox));
    panes_.InsertAtCaret(PaneId::kTxBox, "");
    panes_.ScrollCaretIntoView(PaneId::kTxBox);
  }
}

// A missing or unopenable file just waits for the next tick. The text goes in at the caret and the
// send is armed with a random delay, so stations fed at the same moment do not all answer
// together.
void Station::TelemetryTick() {
  std::error_code ec;
  // Only a plain file: opening a pipe left at this name would hang the GUI thread.
  if (!std::filesystem::is_regular_file(paths_.telemetryPath, ec)) return;
  std::ifstream file(paths_.telemetryPath, std::ios::binary);
  if (!file) return;
  std::string text(kTelemetryLimit, '\0');
  file.read(text.data(), static_cast<std::streamsize>(kTelemetryLimit));
  // gcount is what was really read, so a short file leaves no padding of NULs in the text.
  text.resize(static_cast<std::size_t>(file.gcount()));
  file.close();
  panes_.InsertAtCaret(PaneId::kTxBox, text);
  // Removed once its text is in the box, or the next telemetry tick would insert it again.
  std::filesystem::remove(paths_.telemetryPath, ec);
  ArmSendWhenClear(RandomDelay());
}

// Stamps the receive pane at second 0 of minutes 0, 10, 20 and so on. Start runs this timer at 970
// ms, under a second, so that second 0 is not stepped over.
void Station::ClockTick() {
  const LocalTime now = env_.clock.Now();
  if (!options_.timeStamp || now.minute % 10 != 0 || now.second != 0) return;
  panes_.CaretToEnd(PaneId::kRxScreen);
  panes_.InsertAtCaret(PaneId::kRxScreen, "\n");
  panes_.CaretToEnd(PaneId::kRxScreen);
  const bool coloured = switches_.textColour.load(std::memory_order_relaxed);
  panes_.SetInsertColour(PaneId::kRxScreen, coloured ? kStampGrey : kBlack);
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "[Local time %02d:%02d]\n", now.hour, now.minute);
  panes_.InsertAtCaret(PaneId::kRxScreen, stamp);
  panes_.ScrollCaretIntoView(PaneId::kRxScreen);
}

// The space keeps the text apart from what stands before the caret. Start builds propText_ with
// its checksum already attached.
void Station::InsertSoundingText() {
  panes_.InsertAtCaret(PaneId::kTxBox, " ");
  panes_.InsertAtCaret(PaneId::kTxBox, propOn_ ? propText_ : settings_.soundingMessage);
}

// A busy channel skips this sounding altogether; the next try comes a full interval later. With
// the sounding text off, the click is posted with whatever the box holds.
void Station::SoundingTick() {
  if (!ChannelClear()) return;
  if (options_.soundingTextOn) InsertSoundingText();
  panes_.Requests().PostClick(kIdTx);
  panes_.FocusTxBox();
}

void Station::OnTimer(TimerId id) {
  switch (id) {
    case TimerId::kClock:
      ClockTick();
      return;
    case TimerId::kSendWhenClear:
      SendWhenClearTick();
      return;
    case TimerId::kSounding:
      SoundingTick();
      return;
    case TimerId::kDisplay:
      // The display update belongs to the front end's waterfall; it reads the receiver.
      return;
    case TimerId::kLamp:
      // The lamp is a single flash, so the timer stops itself. Both pictures go off because the
      // tick does not know which one InsertStored lit.
      env_.scheduler.StopTimer(TimerId::kLamp);
      panes_.ShowPicture(kIdQtc, PictureState::kOff);
      panes_.ShowPicture(kIdQth, PictureState::kOff);
      return;
    case TimerId::kTelemetry:
      TelemetryTick();
      return;
    case TimerId::kTxLimit:
      TxLimitTick();
      return;
    default:
      // Not a timer the station starts.
      return;
  }
}

void Station::TxLimitTick() {
  env_.scheduler.StopTimer(TimerId::kTxLimit);
  // A tick arriving after the transmission has ended must not turn a pause into receive.
  if (State() != LinkState::kTransmitting) return;
  ReceiveCommand();
  const int minutes = options_.txLimitMs / 60000;
  // Whole minutes are named as such, everything else in seconds: 60000 gives "1 minute", 300000
  // gives "5 minutes" and 90000 gives "90 s".
  const std::string limit = minutes * 60000 == options_.txLimitMs
                                ? std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes")
                                : std::to_string(options_.txLimitMs / 1000) + " s";
  env_.ui.ShowMessage("The transmission was stopped after " + limit +
                          ", the transmit limit set in Options. The radio is unkeyed.",
                      kTxLimitCaption, MessageKind::kWarning);
}

// The kLamp tick puts out only kIdQtc and kIdQth, so any other lampControl would stay lit.
void Station::InsertStored(int lampControl, const std::string& text) {
  panes_.ShowPicture(lampControl, PictureState::kOn);
  env_.scheduler.StartTimer(TimerId::kLamp, kLampPeriodMs, *this);
  panes_.InsertAtCaret(PaneId::kTxBox, " ");
  panes_.InsertAtCaret(PaneId::kTxBox, text);
  panes_.FocusTxBox();
}

// Switching off also clears save, sounding and the message flag, because their own toggles return
// at once while selcal is off and could not do it afterwards. Switching on restores none of them.
void Station::ToggleSelcal() {
  if (ActiveMode()) {
    SetActiveMode(false);
    panes_.ShowPicture(kIdActive, PictureState::kOff);
    panes_.ShowPicture(kIdSave, PictureState::kOff);
    panes_.ShowPicture(kIdSound, PictureState::kOff);
    panes_.ShowPicture(kIdMsgRx, PictureState::kOff);
    env_.scheduler.StopTimer(TimerId::kSounding);
    soundingOn_ = false;
    emergencySave_ = false;
    messageFlag_ = 0;
    directed_->AbandonFrame();
    if (onSelcalOff_) onSelcalOff_();
  } else {
    SwitchSelcalOn();
  }
}

// Touches no pane, so StationMessaging can call it directly. The two switches are separate relaxed
// stores: another thread may briefly see one changed and not the other.
void Station::SetActiveMode(bool on) {
  switches_.activeMode.store(on, std::memory_order_relaxed);
  flags_.averagedLevel.store(on, std::memory_order_relaxed);
}

// Safe to repeat: the queued SelcalOn runs it after the mode has already been set.
void Station::SwitchSelcalOn() {
  SetActiveMode(true);
  panes_.ShowPicture(kIdActive, PictureState::kOn);
}

void Station::ClearEmergencySave() {
  emergencySave_ = false;
  panes_.ShowPicture(kIdSave, PictureState::kOff);
}

void Station::ToggleSave() {
  if (!ActiveMode()) return;
  // Read once, so the flag and the picture agree. The directed receiver holds a reference to the
  // same flag.
  const bool armed = !emergencySave_.load(std::memory_order_relaxed);
  emergencySave_ = armed;
  panes_.ShowPicture(kIdSave, armed ? PictureState::kOn : PictureState::kOff);
}

void Station::ToggleSound() {
  if (!ActiveMode()) return;
  if (soundingOn_) {
    soundingOn_ = false;
    panes_.ShowPicture(kIdSound, PictureState::kOff);
    env_.scheduler.StopTimer(TimerId::kSounding);
    return;
  }
  // The first sounding is posted at once without asking ChannelClear; the later ones come from
  // SoundingTick, one interval apart.
  soundingOn_ = true;
  if (options_.soundingTextOn) InsertSoundingText();
  panes_.FocusTxBox();
  panes_.ShowPicture(kIdSound, PictureState::kOn);
  panes_.Requests().PostClick(kIdTx);
  env_.scheduler.StartTimer(TimerId::kSounding, options_.soundingIntervalMs, *this);
}

// Flag 1 means the next command lights the lamp, 0 that it opens the message and puts the lamp
// out. OnStationOp therefore sets 1 before it issues kIdMsgRx for a new message. With no file
// known yet, the working folder is shown instead.
void Station::ToggleMessage() {
  if (!ActiveMode()) return;
  if (messageFlag_ == 0) {
    messageFlag_ = 1;
    panes_.ShowPicture(kIdMsgRx, PictureState::kOff);
    if (messageFile_.empty()) {
      env_.ui.ShowFolder(workingFolder_);
    } else {
      env_.ui.ShowTextFile(messageFile_);
    }
  } else {
    messageFlag_ = 0;
    panes_.ShowPicture(kIdMsgRx, PictureState::kOn);
  }
}

}  // namespace dalmire
