/*
 * Turns the calls of the directed-messaging layer into requests on the station's queue, and
 * answers its questions from the station's shared state. What changes a pane or a timer is posted
 * and takes effect later, in Station::OnStationOp or the panes, so a caller cannot count on seeing
 * the result when the call returns. Questions such as the time, the paths or the speed are
 * answered at once on the caller's thread. Where a command needs values with it, those are stored
 * first and the command is sent last.
 */
#include "station/station_messaging.h"

#include "station/station.h"

namespace dalmire {

namespace {
constexpr Colour kDirectedBlue{0, 0, 255};
}

std::size_t StationMessaging::TxLength() const { return station_.Panes().Tx().Length(); }

// The colour is chosen when the text is posted, so a later change of the switch does not affect
// text already queued.
void StationMessaging::AppendDirected(std::string_view text) {
  const bool coloured = station_.Switches().textColour.load(std::memory_order_relaxed);
  station_.Panes().Requests().PostAppendToPane(PaneId::kRxScreen, text,
                                               coloured ? kDirectedBlue : kBlack);
}

void StationMessaging::InsertTx(std::string_view text) {
  station_.Panes().Requests().PostInsertAtCaret(PaneId::kTxBox, text);
}

void StationMessaging::TxCaretToEnd() {
  station_.Panes().Requests().PostStationOp(ops::TxCaretToEnd{});
}

void StationMessaging::FocusTx() { station_.Panes().Requests().PostFocusTxBox(); }

void StationMessaging::ArmSendWhenClear(int periodMs) {
  station_.Panes().Requests().PostStationOp(ops::ArmSendWhenClear{periodMs});
}

void StationMessaging::StopSendWhenClear() {
  station_.Panes().Requests().PostStationOp(ops::StopSendWhenClear{});
}

void StationMessaging::SendCommand(int command) {
  station_.Panes().Requests().SendCommand(command);
}

// The path travels as its native text and OnStationOp builds a path from it again.
void StationMessaging::MessageWaiting(const std::filesystem::path& file) {
  station_.Panes().Requests().PostStationOp(ops::MessageWaiting{}, file.native());
}

// OnStationOp splits at the first line feed, so the call must not hold one while the text may:
// "CALL" and "a\nb" travel as "CALL\na\nb" and come apart unchanged. An empty call leaves a
// leading line feed and still splits correctly.
void StationMessaging::FrameEnded(std::string_view senderCall, int snrFigure,
                                  std::string_view text) {
  std::string posted(senderCall);
  posted += '\n';
  posted += text;
  station_.Panes().Requests().PostStationOp(ops::FrameEnded{snrFigure}, posted);
}

// A call already in the list is dropped later, in Station::OfferHeard, so repeats may be offered
// freely.
void StationMessaging::OfferHeard(std::string_view call) {
  station_.Panes().Requests().PostStationOp(ops::OfferHeard{}, call);
}

LocalTime StationMessaging::Now() const { return station_.Env().clock.Now(); }

int StationMessaging::RandomDelay() { return station_.RandomDelay(); }

const std::filesystem::path& StationMessaging::SharedDir() const {
  return station_.Paths().sharedDir;
}
const std::filesystem::path& StationMessaging::ImagesDir() const {
  return station_.Paths().imagesDir;
}
const std::filesystem::path& StationMessaging::HeardLogPath() const {
  return station_.Paths().heardLogPath;
}
const std::filesystem::path& StationMessaging::MessageLogPath() const {
  return station_.Paths().messageLogPath;
}
const std::filesystem::path& StationMessaging::SpotLogPath() const {
  return station_.Paths().spotLogPath;
}

// The names are copied under the lock and the writing is handed to the record writer, so the
// caller does not wait for the disk. Nothing is written while the call sign contains "nocall".
void StationMessaging::WriteListings() { station_.PostListingsIfCalled(); }

bool StationMessaging::KeptByStation(std::string_view name) const {
  return station_.KeptByStation(name);
}

bool StationMessaging::TelemetryTimeStamp() const {
  return station_.Opts().telemetryTimeStamp.load(std::memory_order_relaxed);
}

// Only leaves the request with the image state; unlike RequestWebcam it sends no command. The mode
// goes in first so that it is in place once the name is.
void StationMessaging::RequestImageSend(ImageMode mode, std::string_view name) {
  station_.Images().mode = mode;
  station_.Images().SetRemoteName(std::string(name));
}

RecordWriter& StationMessaging::Records() { return station_.Records(); }

// Chooses between two lit pictures; ToggleSelcal is what shows the lamp as off.
void StationMessaging::SetActiveLamp(bool incoming) {
  station_.Panes().Requests().PostShowPicture(kIdActive,
                                              incoming ? PictureState::kGreen : PictureState::kOn);
}

void StationMessaging::SwitchSelcalOn() {
  // On at once, so the reply already goes out with a checksum header.
  station_.SetActiveMode(true);
  // The lamp belongs to the GUI thread, so it follows through the queue; setting the mode a second
  // time there changes nothing.
  station_.Panes().Requests().PostStationOp(ops::SelcalOn{});
}

// Posts the picture only and does not write emergencySave_, unlike Station::ClearEmergencySave.
void StationMessaging::EmergencySaveOff() {
  station_.Panes().Requests().PostShowPicture(kIdSave, PictureState::kOff);
}

// The index is used unchecked, so it must be a valid one; SpeedStep searches 0 to 3.
void StationMessaging::SetSpeedStep(int index) {
  station_.Modem().speedFactor = kSpeeds[index].factor;
}

int StationMessaging::SpeedStep() const {
  const float factor = station_.Modem().speedFactor.load(std::memory_order_relaxed);
  for (int i = 0; i < 4; ++i) {
    // Exact comparison of floats works because SetSpeedStep copies the factor from this same table
    // without arithmetic. A factor not found there is reported as step 1.
    if (kSpeeds[i].factor == factor) return i;
  }
  return 1;
}

// The count and each entry are separate reads, so the list may change between them.
std::size_t StationMessaging::HeardCount() const { return station_.Panes().Heard().SharedCount(); }

std::string StationMessaging::HeardEntry(std::size_t index) const {
  return station_.Panes().Heard().SharedEntry(index);
}

void StationMessaging::AnnouncePicture(ImageMode mode) {
  station_.Images().mode = mode;
  station_.Panes().Requests().SendCommand(kCmdReceivePic);
}

bool StationMessaging::WebcamSendAllowed() const {
  return station_.Images().webcamSendAllowed.load(std::memory_order_relaxed);
}

// Mode and remote flag are set before the command, so its handler finds both. Permission is a
// separate question, WebcamSendAllowed, not asked here.
void StationMessaging::RequestWebcam(ImageMode mode) {
  station_.Images().mode = mode;
  station_.Images().remoteWebcamRequest = true;
  station_.Panes().Requests().SendCommand(kCmdSendWebcamPic);
}

void StationMessaging::Tone(int hz, int ms) {
  station_.Panes().Requests().PostStationOp(ops::Tone{hz, ms});
}

// Runs on the caller's thread, not through the queue. The strings are copied because the alert's
// own thread outlives the views. If no window can be opened, the text comes back through
// AppendDirected.
void StationMessaging::OpenAlert(std::string_view call, std::string_view windowText) {
  station_.OpenAlertWindow(std::string(call), std::string(windowText));
}

}  // namespace dalmire
