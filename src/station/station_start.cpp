// The station's start-up and shutdown sequences, and the folder listings they write.
#include <chrono>
#include <system_error>

#include "base/shutdown_step.h"
#include "messaging/crc8.h"
#include "messaging/listings.h"
#include "messaging/receive_logs.h"
#include "station/station.h"

namespace dalmire {

Station::Station(StationEnvironment env, std::filesystem::path workingFolder)
    : env_(env),
      workingFolder_(std::move(workingFolder)),
      adapter_(panes_.Tx(), panes_.Requests(), switches_),
      modulator_(modem_, flags_, adapter_),
      receiver_(std::make_unique<Receiver>(modem_, flags_, &adapter_)),
      directed_(std::make_unique<DirectedReceiver>(messaging_, *receiver_, switches_.activeMode,
                                                   emergencySave_, identity_)) {
  adapter_.SetMessaging(directed_.get());
  modulator_.SetImageSource(&imageTx_);
  receiver_->SetImageSink(&imageRx_);
  panes_.SetHandler(this);
}

void Station::ImageHost::LineSent(int progressRow, bool /*lastLines*/) {
  station.panes_.Requests().PostStationOp(ops::PictureLine{progressRow});
}

void Station::ImageHost::PictureDone() {
  station.panes_.Requests().PostStationOp(ops::PictureDone{});
  station.panes_.Requests().PostClick(kIdRx);
}

Station::~Station() {
  JoinAlerts(true);
  panes_.SetHandler(nullptr);
  // The scheduler outlives the station: no tick may reach it once it is gone.
  for (TimerId id : {TimerId::kClock, TimerId::kSendWhenClear, TimerId::kSounding,
                     TimerId::kDisplay, TimerId::kLamp, TimerId::kTelemetry, TimerId::kTxLimit}) {
    env_.scheduler.StopTimer(id);
  }
}

void Station::UpdateIdentity() {
  identity_.Set({settings_.callsign, settings_.qthText, settings_.qtcMessage});
}

void Station::TransmitCallback(float* out, int frames) { modulator_.Fill(out, frames); }

void Station::ReceiveCallback(const float* in, int frames) {
  if (ReceiveTap* tap = receiveTap_.load(std::memory_order_acquire))
    tap->OnReceiveAudio(in, frames);
  receiver_->Process(in, frames);
}

namespace {

bool CallsignWantsListings(const std::string& callsign) {
  return callsign.find("nocall") == std::string::npos;
}

ListingTargets TargetsOf(const StationPaths& paths) {
  return {paths.sharedDir, paths.imagesDir, paths.shortListPath, paths.longListPath,
          paths.imagesListPath};
}

}  // namespace

bool Station::Start() {
  // Working folder and every path; a folder whose paths are too long cannot hold a station.
  const LocalTime now = env_.clock.Now();
  auto paths = BuildStationPaths(workingFolder_, now, &startError_);
  if (!paths) return false;
  paths_ = std::move(*paths);
  if (!folderLock_.Held()) {
    auto lock = FolderLock::Take(workingFolder_, &startError_);
    if (!lock) return false;
    folderLock_ = std::move(*lock);
  }
  CreateSharedFolders(paths_);

  LoadSettings(paths_.setupPath, settings_, &setupProblem_);
  if (!setupProblem_.empty()) {
    // Never written over: it may be another user's file, or one the operator linked here.
    env_.ui.ShowMessage(
        setupProblem_ + ". This run uses the defaults and leaves the file as it is.", "Setup file",
        MessageKind::kWarning);
  }
  UpdateIdentity();

  // Listing names, and the listings themselves once the station has a call sign.
  const bool withCall =
      CallsignWantsListings(settings_.callsign) && ListingNamesFit(paths_, settings_.callsign);
  SetListingNames(paths_, settings_.callsign, withCall);
  if (withCall) WriteListings(TargetsOf(paths_));

  receiver_->Decoder().SetSquelchLevel(kSquelchDefault);
  modem_.hitParade = 3;
  // The standard receiver copies any speed untold and ends frames on noise; the deep one,
  // deeper in white noise, stays a mark away in Options until it does all of that too.
  modem_.deepReceiver = false;

  linkState_ = LinkState::kReceiving;
  if (!env_.audio.BringUp()) {
    startError_ = "the sound card could not be started";
    return false;
  }

  Crc8Table();
  propText_ = settings_.locatorPower + Crc8Hex(settings_.locatorPower);
  callsignCrc_ = Crc8(settings_.callsign);

  env_.scheduler.StartTimer(TimerId::kClock, 970, *this);
  env_.scheduler.StartTimer(TimerId::kDisplay, options_.displayPeriodMs, *this);
  env_.scheduler.StartTimer(TimerId::kTelemetry, 5000, *this);

  env_.ui.KeyingDialog();

  UpdateTitle();
  started_ = true;
  return true;
}

void Station::Shutdown(const WindowRect& frame) {
  if (!started_) return;
  started_ = false;
  SetShutdownStep("saving the setup file");
  SaveSetup(frame);
  // Never leave the transmitter keyed, whatever state the link was in; before the sound
  // system is let go, since that may hang on a device that went away.
  SetShutdownStep("unkeying the radio");
  env_.radio.UnkeyRadio();
  env_.scheduler.StopTimer(TimerId::kClock);
  env_.scheduler.StopTimer(TimerId::kTelemetry);
  // Every tone record the receiver handed over reaches its file: those queued so far before
  // the sound system is let go (that may hang), the last ones after it.
  SetShutdownStep("writing tone records");
  records_.Flush();
  SetShutdownStep("stopping the sound system");
  env_.audio.ShutDown();
  SetShutdownStep("writing tone records");
  records_.Flush();
  SetShutdownStep("closing alert windows");
  JoinAlerts(true);
  SetShutdownStep("closing the keying port");
  env_.radio.Close();
  SetShutdownStep("shutting down");
}

bool Station::SaveSetup(const WindowRect& frame) {
  return setupProblem_.empty() && SaveSettings(paths_.setupPath, settings_, frame);
}

void Station::RebuildListings() {
  ListingTargets targets;
  {
    std::lock_guard lock(listingMutex_);
    if (!ListingNamesFit(paths_, settings_.callsign)) return;
    SetListingNames(paths_, settings_.callsign, true);
    targets = TargetsOf(paths_);
  }
  WriteListings(targets);
}

void Station::WriteListingsIfCalled() {
  ListingTargets targets;
  {
    std::lock_guard lock(listingMutex_);
    if (!CallsignWantsListings(identity_.Get().callsign)) return;
    targets = TargetsOf(paths_);
  }
  WriteListings(targets);
}

void Station::PostListingsIfCalled() {
  ListingTargets targets;
  {
    std::lock_guard lock(listingMutex_);  // held for the names only, never across the disk
    if (!CallsignWantsListings(identity_.Get().callsign)) return;
    targets = TargetsOf(paths_);
  }
  records_.Post([targets = std::move(targets)] { WriteListings(targets); });
}

bool Station::KeptByStation(std::string_view name) const {
  if (name == paths_.telemetryPath.filename().native()) return true;
  std::lock_guard lock(listingMutex_);
  StationPaths names = paths_;
  for (const bool withCall : {false, true}) {
    SetListingNames(names, identity_.Get().callsign, withCall);
    for (const auto* path : {&names.shortListPath, &names.longListPath, &names.imagesListPath}) {
      if (name == path->filename().native()) return true;
    }
  }
  return false;
}

void Station::OpenAlertWindow(std::string call, std::string windowText) {
  JoinAlerts(false);
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::unique_lock lock(alertMutex_);
  // An unattended station may gather alerts for days; past the cap (or when the system has
  // no thread to spare) the alert stays a line in the receive pane and the message log.
  const char* why = nullptr;
  if (alerts_.size() >= kMaxOpenAlerts) {
    why = "too many alert windows are open";
  } else {
    try {
      alerts_.push_back({std::thread([this, call, text = windowText, done] {
                           env_.ui.ShowAlert(text);
                           // Acknowledge to the alert's own sender, whoever spoke since.
                           panes_.Requests().PostStationOp(ops::AlertAck{AlertAckDelay()}, call);
                           *done = true;
                         }),
                         done});
    } catch (const std::system_error&) {
      why = "no thread for its window";
    }
  }
  lock.unlock();
  if (why != nullptr) {
    messaging_.AppendDirected("\n[alert not shown, " + std::string(why) + "; not acknowledged] " +
                              windowText);
  }
}

std::size_t Station::OpenAlerts() const {
  std::lock_guard lock(alertMutex_);
  std::size_t open = 0;
  for (const auto& a : alerts_) open += a.done->load() ? 0 : 1;
  return open;
}

void Station::JoinAlerts(bool all) {
  if (all) {
    // Close the windows, also one whose thread has not shown it yet.
    while (OpenAlerts() > 0) {
      env_.ui.CloseAlerts();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::vector<AlertThread> finished;
  {
    std::lock_guard lock(alertMutex_);
    for (auto it = alerts_.begin(); it != alerts_.end();) {
      if (all || it->done->load()) {
        finished.push_back(std::move(*it));
        it = alerts_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& a : finished) {
    if (a.thread.joinable()) a.thread.join();
  }
}

int Station::AlertAckDelay() const {
  // Reseeded from the calendar time in whole seconds, then one draw.
  std::uint32_t state = static_cast<std::uint32_t>(env_.clock.CalendarSeconds());
  state = state * 1103515245u + 12345u;
  return 1000 + static_cast<int>(((state >> 16) & 0x7FFF) % 1000);
}

void Station::OfferHeard(std::string_view call) {
  auto& heard = panes_.Heard();
  for (std::size_t i = 0; i < heard.Count(); ++i) {
    if (heard.Entry(i) == call) return;
  }
  panes_.AppendHeard(call);
  if (heard.Count() == 18) panes_.RemoveHeard(1);
}

namespace {

template <typename... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
// Spelled out: clang before 17 does not deduce an aggregate's arguments by itself.
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

void Station::OnStationOp(const StationOp& op, std::string_view text) {
  std::visit(
      Overloaded{
          [&](const ops::ArmSendWhenClear& o) { ArmSendWhenClear(o.periodMs); },
          [&](const ops::StopSendWhenClear&) { env_.scheduler.StopTimer(TimerId::kSendWhenClear); },
          [&](const ops::TxCaretToEnd&) { panes_.CaretToEnd(PaneId::kTxBox); },
          [&](const ops::SelcalOn&) { SwitchSelcalOn(); },
          [&](const ops::MessageWaiting&) {
            messageFile_ = std::filesystem::path(std::string(text));
            messageFlag_ = 1;
            Command(kIdMsgRx);
          },
          [&](const ops::OfferHeard&) { OfferHeard(text); },
          [&](const ops::Tone& o) { env_.ui.Tone(o.hz, o.ms); },
          [&](const ops::PictureLine& o) { pictureProgress_ = o.row; },
          [&](const ops::PictureDone&) { pictureProgress_ = -1; },
          [&](const ops::FrameEnded& o) {
            if (!frameObserver_) return;
            const std::size_t split = text.find('\n');
            frameObserver_(
                text.substr(0, split), o.snrFigure,
                split == std::string_view::npos ? std::string_view() : text.substr(split + 1));
          },
          [&](const ops::AlertAck& o) {
            env_.scheduler.StopTimer(TimerId::kSendWhenClear);
            panes_.FocusTxBox();
            panes_.InsertAtCaret(PaneId::kTxBox, text);
            panes_.InsertAtCaret(PaneId::kTxBox, " Alert ack");
            ArmSendWhenClear(o.delayMs);
            JoinAlerts(false);
          },
      },
      op);
}

}  // namespace dalmire
